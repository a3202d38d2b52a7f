// kt750 new, check and info, run in-process.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <QTemporaryDir>
#include <random>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CliRun.h"
#include "cli/CliImage.h"
#include "editing/MachineRecord.h"
#include "image/ImageFile.h"


// A new image is 36864 bytes and passes check with no output.
TEST(CliImage, NewThenCheckPasses) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x.kt7");
  EXPECT_EQ(Cli({"new", path}).code, 0);
  EXPECT_EQ(QFile(path).size(), 36864);
  const CliRun check = Cli({"check", path});
  EXPECT_EQ(check.code, 0);
  EXPECT_TRUE(check.out.isEmpty());
}

// One byte inside machine 5's fourth program is bumped, which breaks only that program's checksum.
// The two later changes add a header line and a system setup line, and these print ahead of the
// machine line, in image order.
TEST(CliImage, CheckReportsEveryFailedRuleInOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x.kt7");
  ASSERT_EQ(Cli({"new", path}).code, 0);
  ControllerImage image;
  ASSERT_EQ(ReadImageFile(path, image, nullptr), ImageReadStatus::Ok);
  const int zeno5 = Region::MachineOffset(5) + Machine::ProgramOffset(4);
  image.SetByte(zeno5 + 10, image.Byte(zeno5 + 10) + 1);
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));
  CliRun check = Cli({"check", path});
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.out, "Machine 5, program ZENO: Checksum error\n");

  image.SetByte(5, 1);
  image.SetByte(0x0100, image.Byte(0x0100) ^ 1);
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));
  check = Cli({"check", path});
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.out,
            "Unknown header information\nSystem setup: Checksum error\n"
            "Machine 5, program ZENO: Checksum error\n");
}

// A file that is missing, a 100-byte file, a missing argument, an unknown command and no arguments
// at all each exit 2.
TEST(CliImage, UnreadableOrShortFilesExitTwo) {
  QTemporaryDir dir;
  CliRun r = Cli({"check", dir.filePath("missing.kt7")});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.contains("missing.kt7"));
  QFile f(dir.filePath("short.kt7"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(100, 0));
  f.close();
  r = Cli({"check", f.fileName()});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, f.fileName() + ": Invalid file size!\n");
  EXPECT_EQ(Cli({"info", f.fileName()}).code, 2);
  EXPECT_EQ(Cli({"check"}).code, 2);
  EXPECT_EQ(Cli({"bogus"}).code, 2);
  EXPECT_EQ(Cli({}).code, 2);
}

// Machine 1's trigger module is given three bytes that print as a name and a version. Machine 2's
// bytes stay as constructed and print "none".
TEST(CliImage, InfoPrintsTheHeader) {
  QTemporaryDir dir;
  ControllerImage image;
  image.SetText(Region::kSerialNumber, 8, "K123456", 7);
  image.SetByte(Region::kSoftwareMajor, 3);
  image.SetByte(Region::kSoftwareMinor, 4);
  image.SetByte(Region::kHardwareVersion, 2);
  image.SetLe16(Region::kProductionYear, 2024);
  image.SetByte(Region::kProductionWeek, 17);
  image.SetByte(Region::TriggerModuleOffset(1), 3);
  image.SetByte(Region::TriggerModuleOffset(1) + 1, 2);
  image.SetByte(Region::TriggerModuleOffset(1) + 2, 1);
  const QString path = dir.filePath("i.kt7");
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));
  const CliRun r = Cli({"info", path});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.out.startsWith("Serial number: K123456\nSoftware version: 3.4\nHardware version: 2\n"
                               "Production year: 2024\nProduction week: 17\n"
                               "Machine 1 trigger module: ZQR621 version 2.1\n"
                               "Machine 2 trigger module: none\n"))
      << r.out.toStdString();
}

namespace {
QByteArray Contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The path is returned so a call can be used inline; the file is closed when f goes out of scope,
// before the caller uses it.
QString WriteBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

// A fixed seed gives the same bytes on every run; char() keeps the low 8 bits of each draw.
QByteArray RandomBytes(int size, unsigned seed) {
  std::mt19937 random(seed);
  QByteArray bytes(size, 0);
  for (char &b : bytes) b = char(random());
  return bytes;
}
}  // namespace

// new and read both refuse an existing file and leave it as it was. read refuses before it touches
// the port. With --force, new replaces the file with a full image.
TEST(CliImage, NewAndReadKeepAnExistingFileUnlessForced) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x.kt7");
  ASSERT_EQ(Cli({"new", path}).code, 0);
  WriteBytes(path, "a backup");
  CliRun r = Cli({"new", path});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, path + ": File exists (--force replaces it)\n");
  // read refuses before it opens the port (the device does not exist).
  r = Cli({"read", "--port", dir.filePath("ttyNone"), "-o", path});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, path + ": File exists (--force replaces it)\n");
  EXPECT_EQ(Contents(path), "a backup");
  EXPECT_EQ(Cli({"new", "--force", path}).code, 0);
  EXPECT_EQ(Contents(path).size(), 36864);
}

// The outputs are a folder that does not exist, a directory and a device file. Each is refused
// with an error that starts with the output path and never names the port, which shows the port
// was not opened.
TEST(CliImage, ReadChecksTheOutputBeforeItTalksToTheController) {
  QTemporaryDir dir;
  for (const QString &output : {dir.filePath("no/such/dir/x.kt7"), dir.path(), QString("/dev/null")}) {
    const CliRun r = Cli({"read", "--port", dir.filePath("ttyNone"), "-o", output, "--force"});
    EXPECT_EQ(r.code, 2) << output.toStdString();
    EXPECT_TRUE(r.err.startsWith(output + ": ")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("ttyNone")) << r.err.toStdString();
  }
}

// Random bytes fail the image checks, so write exits 1. Its errors start with the first failed
// rule and end with the refusal line, and no progress line appears.
TEST(CliImage, WriteRefusesAnImageThatFailsItsChecks) {
  QTemporaryDir dir;
  const QString random = WriteBytes(dir.filePath("random.kt7"), RandomBytes(36864, 1));
  // Nothing is opened: the device named does not exist and is never mentioned.
  CliRun r = Cli({"write", "--port", dir.filePath("ttyNone"), random});
  EXPECT_EQ(r.code, 1);
  QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines.first(), "Unknown header information");
  EXPECT_EQ(lines.last(), random + ": the image fails its checks; nothing was sent (--force writes it anyway)");
  EXPECT_FALSE(r.err.contains("ttyNone"));
  EXPECT_FALSE(r.err.contains("Completed"));

  // One program that draws a "Check all Programs" warning, integrity intact.
  const QString path = dir.filePath("x.kt7");
  ASSERT_EQ(Cli({"new", path}).code, 0);
  ControllerImage image;
  ASSERT_EQ(ReadImageFile(path, image, nullptr), ImageReadStatus::Ok);
  ProgramStep step;
  step.low = step.mid = step.high = 10;  // a volume without a trigger or a pump
  MachineRecord(image, 2).SetStep(1, 1, step);
  MachineRecord(image, 2).SealProgram(1);
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));
  // check passes, yet write still refuses: the step's warning blocks the write by itself.
  const CliRun check = Cli({"check", path});
  ASSERT_EQ(check.code, 0) << check.out.toStdString();
  r = Cli({"write", "--port", dir.filePath("ttyNone"), path});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.startsWith("Machine 2, program Color, Step 1: ")) << r.err.toStdString();

}

// ESC and BEL become \x1B and \x07, and the backslash is doubled, so an escape sequence cannot be
// confused with a literal backslash.
TEST(CliImage, InfoEscapesControlCharacters) {
  QTemporaryDir dir;
  ControllerImage image;
  image.SetText(Region::kSerialNumber, 8, "\x1b[2J\a\\K", 7);
  const QString path = dir.filePath("i.kt7");
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));
  const CliRun r = Cli({"info", path});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.out.startsWith("Serial number: \\x1B[2J\\x07\\\\K\n")) << r.out.toStdString();
}

// check and info must refuse a FIFO with this exact message; write and new must exit 2 as well.
TEST(CliImage, ImageCommandsRefuseFifosAtOnce) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("fifo.kt7");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const char *command : {"check", "info"}) {
    const CliRun r = Cli({command, fifo});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, fifo + ": Not a regular file\n");
  }
  EXPECT_EQ(Cli({"write", "--port", "sim", fifo}).code, 2);
  EXPECT_EQ(Cli({"new", "--force", fifo}).code, 2);
}

// Text from an image or a controller reaches a terminal escaped, and a file
// or a pipe byte for byte.
TEST(CliImage, ControlBytesAreEscapedOnlyOnATerminal) {
  // CR, LF, tab and a Latin-1 letter pass through unchanged. ESC, BEL, byte 0x9B and DEL become
  // \xHH escapes, and a backslash is doubled.
  const struct {
    QByteArray in, out;
  } cases[] = {
      {"Pump 1\r\n", "Pump 1\r\n"},
      {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
      {"\x1B[2J\tcleared", "\\x1B[2J\tcleared"},
      {"a\\b", "a\\\\b"},
      {"\x9B" "31m\x7F", "\\x9B" "31m\\x7F"},
      {"S\xE6" "be", "S\xE6" "be"},  // a Latin-1 letter stays
  };
  for (const auto &c : cases) EXPECT_EQ(TerminalBytes(c.in), c.out) << c.in.toHex().constData();

  // A pseudo-terminal pair is opened and its slave side is wrapped in a QFile that closes the
  // handle itself. The master is closed at the end.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  QFile terminal;
  ASSERT_TRUE(terminal.open(open(ptsname(master), O_RDWR | O_NOCTTY), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
  QTextStream onTerminal(&terminal);
  EXPECT_TRUE(IsTerminal(onTerminal));
  EXPECT_EQ(TerminalText(onTerminal, "Pump\x1B[2J"), "Pump\\x1B[2J");
  QTemporaryDir dir;
  QFile file(dir.filePath("out.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QTextStream toFile(&file);
  EXPECT_FALSE(IsTerminal(toFile));
  // On a file the text stays byte for byte, escape included.
  EXPECT_EQ(TerminalText(toFile, "Pump\x1B[2J"), "Pump\x1B[2J");
  QString text;
  QTextStream toString(&text);
  // A stream over a QString is not a terminal either.
  EXPECT_FALSE(IsTerminal(toString));
  close(master);
}
