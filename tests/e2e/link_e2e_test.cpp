// kt750 read and write against kt750-sim on a pseudo-terminal, and against
// the built-in controller (--port sim).
#include <gtest/gtest.h>

#include "E2eProcesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "image/ControllerImage.h"
#include "image/ImageFile.h"

namespace {
using namespace e2e;
// A missing or unreadable file yields an empty array, so each comparison below follows an
// exit-code check that the command actually produced its file.
QByteArray Contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first read fills a, which is edited and written back; a second read into b must then match a
// byte for byte.
TEST(LinkEndToEnd, ReadWriteReadOverAPseudoTerminal) {
  QTemporaryDir dir;
  Simulator sim({});
  ASSERT_FALSE(sim.Device().isEmpty());
  const QString a = dir.filePath("a.kt7"), b = dir.filePath("b.kt7");
  // Running in dir.path() keeps any relative files the command creates inside the temporary
  // directory.
  Kt750Run r = Kt750({"read", "--port", sim.Device(), "-o", a}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Reading Configuration and Data log...")) << r.err.toStdString();
  EXPECT_TRUE(r.err.endsWith("Completed with success.\n"));

  // Change a pump name and a machine's tool setup, reseal, write, read back.
  ControllerImage image;
  ASSERT_EQ(ReadImageFile(a, image, nullptr), ImageReadStatus::Ok);
  EXPECT_EQ(image.Byte(Region::kSoftwareMajor), 3);
  // Each edit is followed by SealBlock over the block it touched, before the file is saved;
  // machine 8's block is sealed as 148 bytes from MachineOffset(8).
  image.SetText(Region::kPumpNameBlock, 20, "End to end", 16);
  image.SealBlock(Region::kPumpNameBlock, Region::kPumpNameBlockSize);
  image.SetByte(Region::MachineOffset(8) + 10, 0x5A);
  image.SealBlock(Region::MachineOffset(8), 148);
  ASSERT_TRUE(WriteImageFile(a, image, nullptr));
  r = Kt750({"write", "--port", sim.Device(), a}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Verify transfer...")) << r.err.toStdString();
  r = Kt750({"read", "--port", sim.Device(), "-o", b}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // Equal files show that the write stored every changed byte and that the read returns it
  // unchanged.
  EXPECT_EQ(Contents(a), Contents(b));
  // b exists now: a second read replaces it only with --force.
  r = Kt750({"read", "--port", sim.Device(), "-o", b}, dir.path());
  // Refusing to overwrite an existing output is a usage error, exit 2, reported with the path
  // first.
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.startsWith(b + ": File exists")) << r.err.toStdString();

  // Machine data only, without verification.
  image.SetByte(Region::MachineOffset(1) + 10, 0x33);
  image.SealBlock(Region::MachineOffset(1), 148);
  // The pump name changes in the file too, but --machines sends only machine data, so the
  // read-back below must still hold "End to end".
  image.SetText(Region::kPumpNameBlock, 20, "Not written", 16);
  ASSERT_TRUE(WriteImageFile(a, image, nullptr));
  r = Kt750({"write", "--port", sim.Device(), a, "--machines", "--no-verify"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("Verify"));
  // --force is needed here because b already exists from the earlier read.
  ASSERT_EQ(Kt750({"read", "--port", sim.Device(), "-o", b, "--force"}, dir.path()).code, 0);
  ControllerImage back;
  ASSERT_EQ(ReadImageFile(b, back, nullptr), ImageReadStatus::Ok);
  EXPECT_EQ(back.Byte(Region::MachineOffset(1) + 10), 0x33);
  EXPECT_EQ(back.Text(Region::kPumpNameBlock, 20), "End to end");
}

TEST(LinkEndToEnd, ReadCompletesOverALineThatDropsAndCorruptsReplies) {
  QTemporaryDir dir;
  const QString clean = dir.filePath("clean.kt7"), faulty = dir.filePath("faulty.kt7");
  // The built-in controller, no pseudo-terminal involved.
  Kt750Run r = Kt750({"read", "--port", "sim", "-o", clean}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // A fixed seed makes the pattern of 10 % dropped and 5 % corrupted replies repeat from run to
  // run.
  Simulator sim({"--drop", "0.10", "--corrupt", "0.05", "--seed", "7"});
  ASSERT_FALSE(sim.Device().isEmpty());
  // A short timeout keeps the many dropped replies quick to repeat.
  r = Kt750({"read", "--port", sim.Device(), "-o", faulty, "--timeout", "150", "--log", "rw.log"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // The faulty-line read must equal the built-in controller's read, so every dropped or damaged
  // reply was recovered by a retry.
  EXPECT_EQ(Contents(clean), Contents(faulty));
  const QByteArray log = Contents(dir.filePath("rw.log"));
  // At least one timeout in the log shows that the retry path really ran.
  EXPECT_TRUE(log.contains("> Timeout, address=")) << log.constData();
  EXPECT_TRUE(log.contains("Completed with success.\n"));
}

TEST(LinkEndToEnd, FailedTransfersLeaveFilesAndSayWhy) {
  QTemporaryDir dir;
  const QString out = dir.filePath("keep.kt7");
  {
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("previous contents");
  }
  Simulator silent({"--silent"});
  ASSERT_FALSE(silent.Device().isEmpty());
  Kt750Run r = Kt750({"read", "--port", silent.Device(), "-o", out, "--force", "--timeout", "40"}, dir.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("Timeout: No response from MainUnit.")) << r.err.toStdString();
  // The failed read leaves the existing file untouched even with --force.
  EXPECT_EQ(Contents(out), QByteArray("previous contents"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.kt7"});  // no partial file

  const QString image = dir.filePath("image.kt7");
  ASSERT_EQ(Kt750({"read", "--port", "sim", "-o", image}, dir.path()).code, 0);
  Simulator refusing({"--nak-writes"});
  // The simulator refuses every write, so the command must fail with a data error rather than
  // report success.
  r = Kt750({"write", "--port", refusing.Device(), image}, dir.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.endsWith("Data error!\n")) << r.err.toStdString();

  // A device path that does not exist fails at open, exit 1, and the message names it; a read with
  // no --port at all is a usage error, exit 2.
  r = Kt750({"read", "--port", dir.filePath("no-such-device"), "-o", out, "--force"}, dir.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("no-such-device")) << r.err.toStdString();
  EXPECT_EQ(Kt750({"read", "-o", out}, dir.path()).code, 2);
}
}  // namespace
