// kt750 export, datalog and errors as a script runs them: the bytes on
// standard output are the report's bytes, whatever the locale; the error log
// read from kt750-sim lists the same as the image read from it.
#include <gtest/gtest.h>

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
struct ReportRun {
  int code = -1;
  QByteArray out;
  QString err;
};

ReportRun Kt750(const QStringList &args, const QString &dir) {
  QProcess p;
  p.setWorkingDirectory(dir);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LC_ALL", "de_DE.UTF-8");  // a comma locale, where one is installed
  env.insert("LANG", "de_DE.UTF-8");
  p.setProcessEnvironment(env);
  p.start(KT750_CLI_PATH, args);
  ReportRun r;
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.code = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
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

  ReportRun r = Kt750({"export", path, "--date", "2026-02-10"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, ConfigurationExport(image, QDate(2026, 2, 10)));
  EXPECT_TRUE(r.out.contains("Kul\xF8r \x80.1;")) << "the name's bytes as stored";

  const DataLogPeriods p = ScanDataLogPeriods(image);
  ASSERT_EQ(p.items.size(), 24);
  r = Kt750({"datalog", path, "--from", "2025-12", "--to", "2026-01", "--date", "2026-02-10"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  DataLogExportRange range;
  range.oldest = p.oldest;
  range.fromPosition = p.PositionOf(25, 12);
  range.toPosition = p.PositionOf(26, 1);
  range.fromText = "Dec - 2025";
  range.toText = "Jan - 2026";
  EXPECT_EQ(r.out, DataLogExport(image, range, QDate(2026, 2, 10), StoredPumpNames(image)));
  EXPECT_TRUE(r.out.contains("Kul\xF8r \x80,1;")) << "points become commas, the name's included";
}

TEST(ReportsEndToEnd, ErrorLogReadFromTheSimulator) {
  QTemporaryDir dir;
  QProcess sim;
  sim.start(KT750_SIM_PATH, {});
  ASSERT_TRUE(sim.waitForReadyRead(5000));
  const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
  const QString path = dir.filePath("read.kt7");
  ReportRun r = Kt750({"read", "--port", device, "-o", path}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  for (const QStringList &extra : {QStringList(), QStringList{"--state"}}) {
    const ReportRun fromImage = Kt750(QStringList{"errors", path} + extra, dir.path());
    const ReportRun fromPort = Kt750(QStringList{"errors", "--port", device} + extra, dir.path());
    EXPECT_EQ(fromPort.code, 0) << fromPort.err.toStdString();
    EXPECT_EQ(fromPort.out, fromImage.out);
    EXPECT_GT(fromPort.out.count('\n'), 1);
  }
  const ReportRun builtIn = Kt750({"errors", "--port", "sim"}, dir.path());
  EXPECT_EQ(builtIn.code, 0);
  EXPECT_TRUE(builtIn.out.startsWith("Total number of errors:  ")) << builtIn.out.constData();
  sim.terminate();
  sim.waitForFinished(3000);
}
