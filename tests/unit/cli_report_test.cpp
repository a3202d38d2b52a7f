// kt750 export, datalog and errors, run in-process.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "cli/Cli.h"
#include "editing/ConfigExport.h"
#include "check/ImageCheck.h"
#include "image/ImageFile.h"
#include "logs/DataLogExport.h"
#include "logs/DataLogSums.h"
#include "logs/ErrorLog.h"

namespace {
// A local result type. Standard output is kept as bytes so it can be compared with the export
// functions' byte output.
struct CliRun {
  int code;
  QByteArray out;  // standard output as bytes
  QString err;
};

// Runs RunCli in the same process, with both streams writing into strings.
CliRun Cli(const QStringList &args) {
  QString out, err;
  QTextStream o(&out), e(&err);
  const int code = RunCli(args, o, e);
  // QTextStream buffers its output, so both streams are flushed before the strings are read.
  o.flush();
  e.flush();
  // toLatin1 turns each character into one byte, so the "\xE6" in the pump name comes back as the
  // single byte the export writes.
  return {code, out.toLatin1(), err};
}

QByteArray FileBytes(const QString &path) {
  QFile f(path);
  // An unreadable or missing file gives an empty array, which never equals a non-empty expected
  // export.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An image with a data log from Nov 2025 (slot 22) to Feb 2026 (slot 1).
ControllerImage LogImage() {
  ControllerImage image;
  ResetImage(image);
  // Each row is {slot, year, month}. The log wraps from slot 23 to slot 0, so the oldest month,
  // 2025-11, is not in slot 0.
  const int months[4][3] = {{22, 25, 11}, {23, 25, 12}, {0, 26, 1}, {1, 26, 2}};
  int litres = 0;
  for (const auto &m : months) {
    const int o = Region::DataLogPeriodOffset(m[0]);
    // The whole period is cleared first, so nothing left by ResetImage is counted in that month.
    image.Fill(o, Region::kDataLogPeriodSize, 0);
    image.SetByte(o, std::uint8_t(m[1]));
    image.SetByte(o + 1, std::uint8_t(m[2]));
    image.SetByte(o + 2, 1);
    // litres is incremented before use, so the four months hold 1000, 2000, 3000 and 4000, which
    // total the 10,000 checked later.
    image.SetBe16(o + 4 + 12, std::uint16_t(1000 * ++litres));  // machine 1, Color, pump 1
  }
  // The literal is split so that "b" and "e", which are hex digits, are not read into the \xE6
  // escape.
  image.SetText(Region::kPumpNameBlock, 20, QString::fromLatin1("S\xE6" "be"), 16);
  return image;
}

class CliReports : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    image = LogImage();
    path = dir.filePath("plant.kt7");
    // The image on disk is the one the tests pass by path. An assertion failing in SetUp stops the
    // test before its body runs.
    ASSERT_TRUE(WriteImageFile(path, image, nullptr));
  }
  QTemporaryDir dir;
  ControllerImage image;
  QString path;
};
}  // namespace

TEST_F(CliReports, ExportToStandardOutputAndFile) {
  // A fixed --date makes the output reproducible, so it must equal ConfigurationExport for the
  // same date byte for byte.
  const CliRun r = Cli({"export", path, "--date", "2026-12-07"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, ConfigurationExport(image, QDate(2026, 12, 7)));
  const QString out = dir.filePath("setup.txt");
  EXPECT_EQ(Cli({"export", path, "-o", out, "--date", "2026-12-07"}).code, 0);
  EXPECT_EQ(FileBytes(out), r.out);
  // Without --date the export is dated with today's date.
  const CliRun today = Cli({"export", path});
  EXPECT_EQ(today.out, ConfigurationExport(image, QDate::currentDate()));
}

TEST_F(CliReports, ExportFailures) {
  const struct {
    QStringList args;
    int code;
    const char *message;
  } cases[] = {
      {{"export"}, 2, "missing IMAGE"},
      {{"export", "a.kt7", "b.kt7"}, 2, "unexpected argument"},
      {{"export", "PATH", "--date", "2026-13-01"}, 2, "is not a date"},
      {{"export", "PATH", "--date", "7.12.2026"}, 2, "is not a date"},
      {{"export", "PATH", "--bogus"}, 2, "unknown option --bogus"},
      {{"export", "PATH", "-o"}, 2, "Missing value"},
      {{"export", "MISSING"}, 2, "missing.kt7"},
      {{"export", "PATH", "-o", "NODIR"}, 2, "nodir"},
  };
  // The temporary folder is only known at run time, so the placeholders are replaced here. A
  // missing input and an output in a missing folder both exit 2 and name the path.
  for (const auto &c : cases) {
    QStringList args = c.args;
    args.replaceInStrings("PATH", path);
    args.replaceInStrings("MISSING", dir.filePath("missing.kt7"));
    args.replaceInStrings("NODIR", dir.filePath("nodir/out.txt"));
    const CliRun r = Cli(args);
    EXPECT_EQ(r.code, c.code) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
  }
  // A failed export must not create the output's folder.
  EXPECT_FALSE(QFile::exists(dir.filePath("nodir")));
  const CliRun help = Cli({"export", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.startsWith("Usage: kt750 export IMAGE"));
}

TEST_F(CliReports, DataLogRanges) {
  const DataLogPeriods p = ScanDataLogPeriods(image);
  // Builds the export the command should produce for the positions from..to of the scanned
  // periods, dated 2026-03-01.
  auto expected = [&](int from, int to) {
    DataLogExportRange range;
    range.oldest = p.oldest;
    range.fromPosition = from;
    range.toPosition = to;
    range.fromText = p.items[from].toLatin1();
    range.toText = p.items[to].toLatin1();
    return DataLogExport(image, range, QDate(2026, 3, 1), StoredPumpNames(image));
  };
  // With no --from and no --to the export covers all four logged months, positions 0 to 3.
  CliRun r = Cli({"datalog", path, "--date", "2026-03-01"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, expected(0, 3));
  EXPECT_TRUE(r.out.contains("            S\xE6" "be;  10,000;"));  // 1 + 2 + 3 + 4 litres

  // 2025-12 and 2026-01 are positions 1 and 2. With only --to 2025-12 below, the range starts at
  // the oldest month: positions 0 to 1.
  r = Cli({"datalog", path, "--from", "2025-12", "--to", "2026-01", "--date", "2026-03-01"});
  EXPECT_EQ(r.out, expected(1, 2));
  const QString out = dir.filePath("log.txt");
  EXPECT_EQ(Cli({"datalog", path, "--to", "2025-12", "-o", out, "--date", "2026-03-01"}).code, 0);
  EXPECT_EQ(FileBytes(out), expected(0, 1));
}

TEST_F(CliReports, DataLogRefusals) {
  ControllerImage empty;
  ResetImage(empty);
  const QString emptyPath = dir.filePath("empty.kt7");
  ASSERT_TRUE(WriteImageFile(emptyPath, empty, nullptr));
  const QString out = dir.filePath("never.txt");
  const struct {
    QStringList args;
    int code;
    const char *message;
  } cases[] = {
      {{"datalog", emptyPath, "-o", out}, 1, "empty"},
      {{"datalog", path, "--from", "2026-02", "--to", "2025-11", "-o", out}, 1, "after"},
      {{"datalog", path, "--from", "2025-10", "-o", out}, 2, "2025-10"},
      {{"datalog", path, "--to", "2026-03", "-o", out}, 2, "2026-03"},
      {{"datalog", path, "--from", "2026-3", "-o", out}, 2, "is not a month"},
      {{"datalog", path, "--to", "2026-00", "-o", out}, 2, "is not a month"},
  };
  for (const auto &c : cases) {
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    // No case may leave an output file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(out));
  }
}

TEST_F(CliReports, ErrorsFromImage) {
  const int e = Region::kErrorLogRegion;
  image.SetByte(e + 8, 1);
  // The expected line below shows these bytes as code 84, then 0x30, 0x14, 0x05 and 0x11 read as
  // 14:30 on 5 Nov.
  const std::uint8_t entry[5] = {84, 0x30, 0x14, 0x05, 0x11};
  for (int k = 0; k < 5; ++k) image.SetByte(e + 0x20 + k, entry[k]);
  image.SetByte(e + 7, 0x08);
  // The edited image is written over plant.kt7, because the command reads the file and not the
  // in-memory image.
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));
  CliRun r = Cli({"errors", path});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Total number of errors:  1.\n 1>  5. Nov. 14:30 - Code=84  100 entries in error log.\n");
  // --state reports the current error state instead of the log entries.
  r = Cli({"errors", "--state", path});
  EXPECT_EQ(r.out, "Current error state.\n 1> Code=85  Extern alarm.\n");

  EXPECT_TRUE(Cli({"errors"}).err.contains("missing IMAGE"));
  // An image file and a --port together are refused, since the command takes exactly one source.
  EXPECT_TRUE(Cli({"errors", path, "--port", "sim"}).err.contains("give one of them"));
  EXPECT_TRUE(Cli({"errors", "--port", "sim", "--timeout", "x"}).err.contains("not a number"));
  // Each of these usage errors exits 2, as does a missing image file below.
  for (const QStringList &bad : {QStringList{"errors"}, {"errors", path, "--port", "sim"}, {"errors", "--port", "sim", "--timeout", "x"}})
    EXPECT_EQ(Cli(bad).code, 2);
  EXPECT_EQ(Cli({"errors", dir.filePath("missing.kt7")}).code, 2);
}
