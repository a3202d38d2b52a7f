#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "image/ControllerImage.h"
#include "image/Cp1252.h"
#include "check/ImageCheck.h"
#include "image/ImageFile.h"

namespace {
ControllerImage NewImageBytes() {
  ControllerImage image;
  ResetImage(image);
  return image;
}

QStringList FailedRules(const ControllerImage &image) {
  QStringList failed;
  for (const auto &r : ImageRules(image))
    if (!r.passed) failed << r.message;
  return failed;
}
}  // namespace

TEST(BlockChecksum, Rule) {
  std::uint8_t block[10] = {};
  EXPECT_EQ(BlockChecksum(block, 10), 0xFF);  // all zero sums to 0, not 0xFF
  block[9] = 0xFF;
  EXPECT_EQ(BlockChecksum(block, 10), 0);
  // +1 on one byte and -1 on the last keeps the block valid.
  block[3] += 1;
  block[9] -= 1;
  EXPECT_EQ(BlockChecksum(block, 10), 0);
  // Sums wrap modulo 256.
  std::uint8_t wrap[3] = {0xFF, 0xFF, 0};
  wrap[2] = BlockChecksum(wrap, 3);
  EXPECT_EQ(wrap[2], 0x01);
  EXPECT_EQ(BlockChecksum(wrap, 3), 0);
  EXPECT_EQ(BlockChecksum(wrap, 0), 0xFF);
}

TEST(ControllerImage, FieldEncodingsAndBounds) {
  ControllerImage image;
  image.SetBe16(0x100, 9999);
  EXPECT_EQ(image.Byte(0x100), 0x27);
  EXPECT_EQ(image.Byte(0x101), 0x0F);
  EXPECT_EQ(image.Be16(0x100), 9999);
  image.SetLe16(0x14, 2024);
  EXPECT_EQ(image.Byte(0x14), 0xE8);
  EXPECT_EQ(image.Byte(0x15), 0x07);
  EXPECT_EQ(image.Le16(0x14), 2024);
  // Out-of-range access reads 0 and writes nothing.
  const ControllerImage before = image;
  image.SetByte(ControllerImage::kSize, 1);
  image.SetBe16(ControllerImage::kSize - 1, 0xFFFF);
  image.SetText(-1, 8, "x", 7);
  image.Fill(ControllerImage::kSize - 2, 4, 0xAA);
  EXPECT_EQ(image, before);
  EXPECT_EQ(image.Byte(-1), 0);
  EXPECT_EQ(image.Be16(ControllerImage::kSize - 1), 0);
  EXPECT_TRUE(image.Text(ControllerImage::kSize - 4, 8).isEmpty());
}

TEST(ControllerImage, TextFieldsAreZeroTerminatedAndZeroFilled) {
  ControllerImage image;
  image.Fill(0x40, 20, 0xAA);
  image.SetText(0x40, 20, QString::fromUtf8("Kulør"), 16);
  EXPECT_EQ(image.Byte(0x43), 0xF8);
  EXPECT_EQ(image.Byte(0x45), 0);
  for (int i = 5; i < 20; ++i) EXPECT_EQ(image.Byte(0x40 + i), 0) << i;
  EXPECT_EQ(image.Text(0x40, 20), QString::fromUtf8("Kulør"));
  // Limited to maxChars and to width - 1.
  image.SetText(0x40, 20, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 16);
  EXPECT_EQ(image.Text(0x40, 20), "ABCDEFGHIJKLMNOP");
  image.SetText(0x40, 4, "ABCDEFG", 16);
  EXPECT_EQ(image.Text(0x40, 4), "ABC");
  // A field without terminator reads up to its width.
  image.Fill(0x60, 8, 'x');
  EXPECT_EQ(image.Text(0x60, 8), "xxxxxxxx");
}

TEST(Cp1252, RoundTripOfEveryByte) {
  QByteArray all;
  for (int b = 1; b < 256; ++b) all.append(static_cast<char>(b));
  EXPECT_EQ(ToCp1252(FromCp1252(all)), all);
  EXPECT_EQ(FromCp1252(QByteArray("\x80\x9F", 2)), QString::fromUtf8("€Ÿ"));
  EXPECT_EQ(ToCp1252(QString::fromUtf8("æøå€")), QByteArray("\xE6\xF8\xE5\x80"));
  EXPECT_EQ(ToCp1252(QString::fromUtf8("日")), QByteArray("?"));
}

TEST(ImageRegions, Offsets) {
  EXPECT_EQ(Region::MachineOffset(1), 0x0200);
  EXPECT_EQ(Region::MachineOffset(8), 0x0D60);
  EXPECT_EQ(Region::MachineOffset(8) + Region::kMachineSize - 1, 0x0EFF);
  // Machine 3's configuration: 0x0200 + 2 x 416 + 160 = 0x05E0, checksum at 0x060D.
  EXPECT_EQ(Region::MachineOffset(3) + 160, 0x05E0);
  EXPECT_EQ(Region::MachineOffset(3) + 160 + 46 - 1, 0x060D);
  EXPECT_EQ(Region::SmsBlockOffset(4), 0x11E0);
  EXPECT_EQ(Region::DataLogPeriodOffset(23) + Region::kDataLogPeriodSize, Region::kImageSize);
}

TEST(NewImage, PassesTheCheckWithItsDefaultBytes) {
  const ControllerImage image = NewImageBytes();
  EXPECT_TRUE(FailedRules(image).isEmpty());
  const std::uint8_t header[] = {'K', 'T', '7', '5', '0', 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(image.data(), header, 9), 0);
  for (int o = 9; o < 0x40; ++o) EXPECT_EQ(image.Byte(o), 0) << o;
  for (int p = 0; p < 24; ++p) {
    const int o = Region::DataLogPeriodOffset(p);
    EXPECT_EQ(image.Be16(o), 0xFFFF);
    EXPECT_EQ(image.Be16(o + 2), 0xFFFF);
    EXPECT_EQ(image.Byte(o + 4), 0);
  }
  // Cleared machines: tool setup 0xEA, configuration 0xD5, programs 0xFF.
  for (int m = 1; m <= 8; ++m) {
    const int base = Region::MachineOffset(m);
    EXPECT_EQ(image.Byte(base + 147), 0xEA);
    EXPECT_EQ(image.Byte(base + 205), 0xD5);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(image.Byte(base + 257 + 50 * p), 0xFF);
  }
  EXPECT_EQ(image.Byte(0x0FF1), 0xFF);                       // Miele block sealed empty
  for (int o = 0x0F00; o < 0x1280; ++o) {
    if (o != 0x0FF1) {
      EXPECT_EQ(image.Byte(o), 0) << std::hex << o;  // GSM, Miele, SMS zero
    }
  }
}

TEST(CheckImage, RulesInOrderAndAbortIgnore) {
  ControllerImage image;  // all zero but a correct header
  std::memcpy(image.data(), kHeaderMagic, 9);
  const QStringList failed = FailedRules(image);
  ASSERT_EQ(failed.size(), 1 + 8 * 6);
  EXPECT_EQ(failed[0], "System setup: Checksum error");
  EXPECT_EQ(failed[1], "Machine 1, Tool setup: Checksum error");
  EXPECT_EQ(failed[2], "Machine 1, Configuration: Checksum error");
  EXPECT_EQ(failed[3], "Machine 1, program Color: Checksum error");
  EXPECT_EQ(failed[6], "Machine 1, program ZENO: Checksum error");
  EXPECT_EQ(failed[48], "Machine 8, program ZENO: Checksum error");

  QStringList asked;
  // Ignore every message: the image is taken.
  EXPECT_TRUE(CheckImage(image, [&](const QString &m) { asked << m; return false; }));
  EXPECT_EQ(asked, failed);
  // Abort at the third message stops at once.
  asked.clear();
  EXPECT_FALSE(CheckImage(image, [&](const QString &m) { asked << m; return asked.size() == 3; }));
  EXPECT_EQ(asked.size(), 3);
}

TEST(CheckImage, HeaderBytesFiveToSevenMustBeZero) {
  for (int o : {5, 6, 7}) {
    ControllerImage image = NewImageBytes();
    image.SetByte(o, 1);
    EXPECT_EQ(FailedRules(image), QStringList{"Unknown header information"}) << o;
  }
}

class ImageFileTest : public ::testing::Test {
 protected:
  QString Write(const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(ImageFileTest, ReadSizeRules) {
  const ControllerImage image = NewImageBytes();
  QByteArray bytes(reinterpret_cast<const char *>(image.data()), ControllerImage::kSize);
  ControllerImage out;
  QString error;
  // A longer file gives its first 36,864 bytes.
  EXPECT_EQ(ReadImageFile(Write("long.kt7", bytes + QByteArray(40000 - 36864, 'x')), out, &error),
            ImageReadStatus::Ok);
  EXPECT_EQ(out, image);
  // One byte short is too short; the target stays untouched.
  ControllerImage untouched;
  EXPECT_EQ(ReadImageFile(Write("short.kt7", bytes.left(36863)), untouched, &error),
            ImageReadStatus::TooShort);
  EXPECT_EQ(error, dir.filePath("short.kt7") + ": Invalid file size!");
  EXPECT_EQ(untouched, ControllerImage());
  EXPECT_EQ(ReadImageFile(Write("empty.kt7", QByteArray()), untouched, &error), ImageReadStatus::TooShort);
  // A missing file carries the system's reason.
  EXPECT_EQ(ReadImageFile(dir.filePath("missing.kt7"), untouched, &error), ImageReadStatus::CannotRead);
  EXPECT_TRUE(error.contains("missing.kt7")) << error.toStdString();
}

TEST_F(ImageFileTest, WriteIsByteForByteAndReportsFailures) {
  ControllerImage image = NewImageBytes();
  image.SetByte(0x1234, 0x5A);
  const QString path = dir.filePath("a.kt7");
  QString error;
  ASSERT_TRUE(WriteImageFile(path, image, &error));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray(reinterpret_cast<const char *>(image.data()), ControllerImage::kSize));
  f.close();
  // A target inside a missing directory fails with a reason.
  EXPECT_FALSE(WriteImageFile(dir.filePath("no/such/dir/b.kt7"), image, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(ImageFileTest, ReadsAndWritesOnlyRegularFiles) {
  // A FIFO would block the open forever; a device or a directory is no image.
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ControllerImage image = NewImageBytes();
  for (const QString &path : {fifo, QString("/dev/null"), dir.path()}) {
    QString error;
    ControllerImage untouched;
    EXPECT_EQ(ReadImageFile(path, untouched, &error), ImageReadStatus::CannotRead) << path.toStdString();
    EXPECT_EQ(error, path + ": Not a regular file");
    EXPECT_FALSE(WriteImageFile(path, image, &error));
    EXPECT_EQ(error, path + ": Not a regular file");
    EXPECT_FALSE(CanWriteFile(path, &error));
  }
  QString error;
  EXPECT_TRUE(CanWriteFile(dir.filePath("new.kt7"), &error));
  EXPECT_FALSE(CanWriteFile(dir.filePath("no/such/dir/b.kt7"), &error));
  EXPECT_TRUE(error.startsWith(dir.filePath("no/such/dir/b.kt7") + ": ")) << error.toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);  // the probes leave nothing behind
}

// A full disk, stood in for by a file size limit: the save fails with the
// system's reason, the previous file keeps its bytes and no temporary file stays.
TEST_F(ImageFileTest, FullDiskKeepsThePreviousFileAndGivesTheReason) {
  const QString path = Write("a.kt7", QByteArray("previous"));
  ControllerImage image = NewImageBytes();
  QString error;
  auto *previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  for (rlim_t limit : {rlim_t(0), rlim_t(1000), rlim_t(36000)}) {
    rlimit small = saved;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteImageFile(path, image, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written) << limit;
    EXPECT_EQ(error, path + ": File too large") << limit;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("previous"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.kt7"});
  }
  std::signal(SIGXFSZ, previousHandler);
}

// A directory that takes no new file (so no temporary file and no rename)
// with a writable file in it: the file is written in place.
TEST_F(ImageFileTest, ReadOnlyDirectoryWithAWritableFileIsWrittenInPlace) {
  const QString path = Write("a.kt7", QByteArray(50000, 'x'));
  ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0666), 0);
  ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
  ControllerImage image = NewImageBytes();
  image.SetByte(0x1234, 0x5A);
  const auto write = [&] {
    QString error;
    return WriteImageFile(path, image, &error) && !CanWriteFile(dir.filePath("other.kt7"), &error) &&
           CanWriteFile(path, &error);
  };
  bool written = false;
  if (geteuid() != 0) {
    written = write();
  } else {
    // Root writes into any directory: run the save as an ordinary user.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 && write() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    written = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  chmod(QFile::encodeName(dir.path()).constData(), 0700);
  EXPECT_TRUE(written);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray(reinterpret_cast<const char *>(image.data()), ControllerImage::kSize));
}
