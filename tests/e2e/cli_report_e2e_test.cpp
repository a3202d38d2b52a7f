// kt750 export, datalog and errors as a script runs them: the bytes on
// standard output are the report's bytes, whatever the locale; the error log
// read from kt750-sim lists the same as the image read from it.
#include <gtest/gtest.h>

#include "E2eProcesses.h"

#include <QProcess>
#include <QTemporaryDir>

#include "editing/ConfigExport.h"
#include "image/Cp1252.h"
#include "image/ImageFile.h"
#include "logs/DataLogExport.h"
#include "logs/DataLogSums.h"
#include "logs/PeriodYears.h"
#include "sim/lib/MainUnit.h"

namespace {
using namespace e2e;

// kt750 in a comma locale (where one is installed): reports must not follow it.
Kt750Run Report(const QStringList &args, const QString &dir) {
  QProcessEnvironment env;
  env.insert("LC_ALL", "de_DE.UTF-8");
  env.insert("LANG", "de_DE.UTF-8");
  return Kt750(args, dir, env);
}
}  // namespace

TEST(ReportsEndToEnd, ExportAndDataLogBytesOnStandardOutput) {
  QTemporaryDir dir;
  ControllerImage image;
  MainUnit::FillDefaultMemory(image, QDate(2026, 2, 10));
  FixPeriodYears(image, 2026);  // as a read from the controller does
  image.SetText(Region::kPumpNameBlock, 20, FromCp1252("Kul\xF8r \x80.1"), 16);
  const QString path = dir.filePath("plant.kt7");
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));

  Kt750Run r = Report({"export", path, "--date", "2026-02-10"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.bytes, ConfigurationExport(image, QDate(2026, 2, 10)));
  EXPECT_TRUE(r.bytes.contains("Kul\xF8r \x80.1;")) << "the name's bytes as stored";

  const DataLogPeriods p = ScanDataLogPeriods(image);
  ASSERT_EQ(p.items.size(), 24);
  r = Report({"datalog", path, "--from", "2025-12", "--to", "2026-01", "--date", "2026-02-10"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  DataLogExportRange range;
  range.oldest = p.oldest;
  range.fromPosition = p.PositionOf(25, 12);
  range.toPosition = p.PositionOf(26, 1);
  range.fromText = "Dec - 2025";
  range.toText = "Jan - 2026";
  EXPECT_EQ(r.bytes, DataLogExport(image, range, QDate(2026, 2, 10), StoredPumpNames(image)));
  EXPECT_TRUE(r.bytes.contains("Kul\xF8r \x80,1;")) << "points become commas, the name's included";
}

TEST(ReportsEndToEnd, ErrorLogReadFromTheSimulator) {
  QTemporaryDir dir;
  QProcess sim;
  sim.start(KT750_SIM_PATH, {});
  ASSERT_TRUE(sim.waitForReadyRead(5000));
  const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
  const QString path = dir.filePath("read.kt7");
  Kt750Run r = Report({"read", "--port", device, "-o", path}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  for (const QStringList &extra : {QStringList(), QStringList{"--state"}}) {
    const Kt750Run fromImage = Report(QStringList{"errors", path} + extra, dir.path());
    const Kt750Run fromPort = Report(QStringList{"errors", "--port", device} + extra, dir.path());
    EXPECT_EQ(fromPort.code, 0) << fromPort.err.toStdString();
    EXPECT_EQ(fromPort.bytes, fromImage.bytes);
    EXPECT_GT(fromPort.bytes.count('\n'), 1);
  }
  const Kt750Run builtIn = Report({"errors", "--port", "sim"}, dir.path());
  EXPECT_EQ(builtIn.code, 0);
  EXPECT_TRUE(builtIn.bytes.startsWith("Total number of errors:  ")) << builtIn.bytes.constData();
  sim.terminate();
  sim.waitForFinished(3000);
}
