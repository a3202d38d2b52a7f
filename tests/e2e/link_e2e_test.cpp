// kt750 read and write against kt750-sim on a pseudo-terminal, and against
// the built-in controller (--port sim).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "image/ControllerImage.h"
#include "image/ImageFile.h"

namespace {
class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "kt750_e2e_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QCoreApplication *app_ = nullptr;
};
[[maybe_unused]] const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

struct CliRun {
  int code = -1;
  QString err;
};

CliRun Kt750(const QStringList &args, const QString &dir) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(KT750_CLI_PATH, args);
  CliRun r;
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    r.err = "timed out";
    return r;
  }
  r.code = p.exitCode();
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

// kt750-sim with the given switches; the device path it prints.
class Simulator {
 public:
  explicit Simulator(const QStringList &args) {
    process_.start(KT750_SIM_PATH, args);
    if (process_.waitForReadyRead(5000)) device_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
  }
  ~Simulator() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  QString Device() const { return device_; }

 private:
  QProcess process_;
  QString device_;
};

QByteArray Contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(LinkEndToEnd, ReadWriteReadOverAPseudoTerminal) {
  QTemporaryDir dir;
  Simulator sim({});
  ASSERT_FALSE(sim.Device().isEmpty());
  const QString a = dir.filePath("a.kt7"), b = dir.filePath("b.kt7");
  CliRun r = Kt750({"read", "--port", sim.Device(), "-o", a}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Reading Configuration and Data log...")) << r.err.toStdString();
  EXPECT_TRUE(r.err.endsWith("Completed with success.\n"));

  // Change a pump name and a machine's tool setup, reseal, write, read back.
  ControllerImage image;
  ASSERT_EQ(ReadImageFile(a, image, nullptr), ImageReadStatus::Ok);
  EXPECT_EQ(image.Byte(Region::kSoftwareMajor), 3);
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
  EXPECT_EQ(Contents(a), Contents(b));
  // b exists now: a second read replaces it only with --force.
  r = Kt750({"read", "--port", sim.Device(), "-o", b}, dir.path());
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.startsWith(b + ": File exists")) << r.err.toStdString();

  // Machine data only, without verification.
  image.SetByte(Region::MachineOffset(1) + 10, 0x33);
  image.SealBlock(Region::MachineOffset(1), 148);
  image.SetText(Region::kPumpNameBlock, 20, "Not written", 16);
  ASSERT_TRUE(WriteImageFile(a, image, nullptr));
  r = Kt750({"write", "--port", sim.Device(), a, "--machines", "--no-verify"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("Verify"));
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
  CliRun r = Kt750({"read", "--port", "sim", "-o", clean}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  Simulator sim({"--drop", "0.10", "--corrupt", "0.05", "--seed", "7"});
  ASSERT_FALSE(sim.Device().isEmpty());
  // A short timeout keeps the many dropped replies quick to repeat.
  r = Kt750({"read", "--port", sim.Device(), "-o", faulty, "--timeout", "150", "--log", "rw.log"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(Contents(clean), Contents(faulty));
  const QByteArray log = Contents(dir.filePath("rw.log"));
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
  CliRun r = Kt750({"read", "--port", silent.Device(), "-o", out, "--force", "--timeout", "40"}, dir.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("Timeout: No response from MainUnit.")) << r.err.toStdString();
  EXPECT_EQ(Contents(out), QByteArray("previous contents"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.kt7"});  // no partial file

  const QString image = dir.filePath("image.kt7");
  ASSERT_EQ(Kt750({"read", "--port", "sim", "-o", image}, dir.path()).code, 0);
  Simulator refusing({"--nak-writes"});
  r = Kt750({"write", "--port", refusing.Device(), image}, dir.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.endsWith("Data error!\n")) << r.err.toStdString();

  r = Kt750({"read", "--port", dir.filePath("no-such-device"), "-o", out, "--force"}, dir.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("no-such-device")) << r.err.toStdString();
  EXPECT_EQ(Kt750({"read", "-o", out}, dir.path()).code, 2);
}
}  // namespace
