// kt750 against controllers, modems and files that misbehave: no wrong
// result is ever reported as success (exit 0).
#include <gtest/gtest.h>

#include "E2eProcesses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef KT750_SIM_PATH
namespace {
using namespace e2e;

QByteArray Bytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Put(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

int Mode(const QString &path) {
  struct stat st {};
  return lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A step byte of machine 5's program White (inside a 128-byte block).
constexpr int kStep = 0x0200 + 4 * 416 + 208 + 50 + 12;
}  // namespace

// A controller that answers reads with 8 of 128 bytes and does not store
// one byte: a changed-only write and a whole write both fail.
TEST(Reliability, ShortRepliesAndAByteNotStoredNeverPass) {
  QTemporaryDir dir;
  const QString image = dir.filePath("plant.kt7");
  ASSERT_EQ(Kt750({"new", image}).code, 0);
  QByteArray bytes = Bytes(image);
  bytes[kStep] = char(bytes[kStep] ^ 0x01);
  const QString changed = dir.filePath("changed.kt7");
  ASSERT_TRUE(Put(changed, bytes));
  const QString unstored = QString::number(kStep);
  {
    Simulator sim({"--image", image, "--short-reads", "8", "--unstored", unstored});
    const Kt750Run r = Kt750({"write", "--port", sim.Device(), changed, "--changed-only", "--force", "--timeout", "100"});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Completed with success.")) << r.err.toStdString();
  }
  {
    Simulator sim({"--image", image, "--unstored", unstored});
    for (const bool changedOnly : {false, true}) {
      QStringList args{"write", "--port", sim.Device(), changed, "--force"};
      if (changedOnly) args << "--changed-only";
      const Kt750Run r = Kt750(args);
      EXPECT_EQ(r.code, 1) << r.err.toStdString();
      EXPECT_TRUE(r.err.contains(QString("Verify error at addrss: %1").arg(kStep))) << r.err.toStdString();
    }
  }
}

// The controller's configuration changes between a broken read and its
// resume: the resumed file holds the new configuration. The kept file is
// private and bound to the connection.
TEST(Reliability, AResumedReadHoldsTheControllersMemoryOfNow) {
  QTemporaryDir dir;
  const QString before = dir.filePath("before.kt7"), after = dir.filePath("after.kt7");
  ASSERT_EQ(Kt750({"new", before}).code, 0);
  QByteArray bytes = Bytes(before);
  bytes[0x1100] = char(bytes[0x1100] ^ 0x5A);  // past the first block, in the configuration
  ASSERT_TRUE(Put(after, bytes));
  const QString line = dir.filePath("line");
  {
    Simulator sim({"--image", before, "--link", line, "--silent-after", "150"});
    ASSERT_FALSE(sim.Device().isEmpty());
    const Kt750Run r = Kt750({"read", "--port", line, "-o", "out.kt7", "--timeout", "100"}, dir.path());
    ASSERT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("blocks received are kept")) << r.err.toStdString();
  }
  const QString resume = dir.filePath("cache/kt750/resume");
  const QStringList kept = QDir(resume).entryList({"*.part"}, QDir::Files);
  ASSERT_EQ(kept.size(), 1) << resume.toStdString();
  EXPECT_EQ(Mode(resume), 0700);
  EXPECT_EQ(Mode(QDir(resume).filePath(kept[0])), 0600);

  Simulator sim({"--image", after, "--link", line});
  ASSERT_FALSE(sim.Device().isEmpty());
  // Over another connection name the kept blocks are not used.
  const Kt750Run other = Kt750({"read", "--port", sim.Device(), "-o", "other.kt7", "--resume"}, dir.path());
  EXPECT_EQ(other.code, 0) << other.err.toStdString();
  EXPECT_TRUE(other.err.contains("No broken read of")) << other.err.toStdString();

  const Kt750Run r = Kt750({"read", "--port", line, "-o", "out.kt7", "--resume"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Going on with the broken read")) << r.err.toStdString();
  EXPECT_EQ(Bytes(dir.filePath("out.kt7")).mid(0, 0x1280), bytes.mid(0, 0x1280));
  EXPECT_EQ(Mode(QDir(resume).filePath(kept[0])), -1);  // dropped once saved
}

// The port vanishes while logging: exit 1 within seconds, not at the end.
TEST(Reliability, LogEndsWhenTheLineIsLostOrTheFileCannotBeWritten) {
  QTemporaryDir dir;
  auto sim = std::make_unique<Simulator>(QStringList{});
  ASSERT_FALSE(sim->Device().isEmpty());
  QProcess log;
  log.setWorkingDirectory(dir.path());
  log.start(KT750_CLI_PATH, {"log", "--port", sim->Device(), "-o", "x.txt", "--seconds", "600"});
  ASSERT_TRUE(log.waitForStarted());
  QElapsedTimer waited;
  waited.start();
  while (!Bytes(dir.filePath("x.txt")).contains(": ") && waited.elapsed() < 15000) log.waitForFinished(100);
  sim->Stop();
  ASSERT_TRUE(log.waitForFinished(15000));
  EXPECT_EQ(log.exitCode(), 1);
  EXPECT_TRUE(log.readAllStandardError().contains("The serial connection was lost.\n"));

  Simulator again({});
  const Kt750Run full = Kt750({"log", "--port", again.Device(), "-o", "/dev/full", "--seconds", "5"});
  EXPECT_EQ(full.code, 1);
  EXPECT_TRUE(full.err.contains("/dev/full: No space left on device")) << full.err.toStdString();
  EXPECT_FALSE(full.err.contains("logged")) << full.err.toStdString();
}

// status --watch after the port is lost: exit 1, no empty readings.
TEST(Reliability, AWatchEndsWhenTheLineIsLost) {
  auto sim = std::make_unique<Simulator>(QStringList{});
  ASSERT_FALSE(sim->Device().isEmpty());
  QProcess watch;
  watch.start(KT750_CLI_PATH, {"status", "--port", sim->Device(), "--watch"});
  QByteArray out;
  while (!out.contains("Pump 1 State: ") && watch.waitForReadyRead(10000)) out += watch.readAllStandardOutput();
  ASSERT_TRUE(out.contains("Pump 1 State: "));
  sim->Stop();
  ASSERT_TRUE(watch.waitForFinished(15000));
  out += watch.readAllStandardOutput();
  EXPECT_EQ(watch.exitCode(), 1);
  EXPECT_FALSE(out.endsWith("\n\n"));
  EXPECT_TRUE(watch.readAllStandardError().contains("The serial connection was lost.\n"));
}

// A modem that cannot be hung up: the command says what it did and that the
// line may still be connected, and exits 1.
TEST(Reliability, AModemThatCannotBeHungUpIsAFailure) {
  QTemporaryDir dir;
  TracedSimulator sim({"--modem-deaf-escape", "--ring-ms", "200"});
  ASSERT_FALSE(sim.Device().isEmpty());
  const Kt750Run r = Kt750({"clock", "--port", sim.Device(), "--modem", "5551234"}, dir.path());
  EXPECT_EQ(r.code, 1) << r.err.toStdString();
  EXPECT_FALSE(r.out.isEmpty());
  EXPECT_TRUE(r.err.contains("Unable to disconnect.")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("The clock was read, but the modem did not hang up: the line may still be connected."))
      << r.err.toStdString();
}

// Output files: nothing is touched before the command line is valid, a
// FIFO or a directory is refused at once, a trace is appended to and
// created 0600.
TEST(Reliability, OutputFilesFollowOneSetOfRules) {
  QTemporaryDir dir;
  const QString notes = dir.filePath("notes.txt"), fifo = dir.filePath("fifo");
  ASSERT_TRUE(Put(notes, "keep me\n"));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_EQ(Kt750({"--trace", notes, "bogus"}).code, 2);
  EXPECT_EQ(Kt750({"--trace", notes, "clock"}).code, 2);  // --port missing
  EXPECT_EQ(Bytes(notes), "keep me\n");
  const Kt750Run traced = Kt750({"--trace", notes, "clock", "--port", "sim"});
  ASSERT_EQ(traced.code, 0) << traced.err.toStdString();
  EXPECT_TRUE(Bytes(notes).startsWith("keep me\n# KT750 serial trace")) << Bytes(notes).left(80).constData();
  ASSERT_EQ(Kt750({"clock", "--port", "sim", "--trace", "new-trace.txt"}, dir.path()).code, 0);
  EXPECT_EQ(Mode(dir.filePath("new-trace.txt")), 0600);

  const struct {
    const char *what;
    QStringList args;
    QString says;
  } refused[] = {
      {"--trace FIFO", {"--trace", fifo, "clock", "--port", "sim"}, fifo + ": Not a regular file"},
      {"log -o FIFO", {"log", "--port", "sim", "-o", fifo, "--seconds", "1"}, fifo + ": Not a regular file"},
      {"read --log FIFO", {"read", "--port", "sim", "-o", "x.kt7", "--log", fifo}, fifo + ": Not a regular file"},
      {"read --log DIR", {"read", "--port", "sim", "-o", "x.kt7", "--log", dir.path()}, dir.path() + ": Not a regular file"},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.what);
    const Kt750Run run = Kt750(r.args, dir.path(), QProcessEnvironment(), 10000);
    EXPECT_EQ(run.code, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(r.says)) << run.err.toStdString();
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("x.kt7")));
}

// A completed read that cannot be saved as FILE is kept whole, and
// --resume -o OTHER saves it without reading again.
TEST(Reliability, ACompletedReadThatCannotBeSavedIsKept) {
  QTemporaryDir dir;
  const QString target = dir.filePath("dangling.kt7");
  ASSERT_TRUE(QFile::link(dir.filePath("no/such/dir/x.kt7"), target));
  const Kt750Run r = Kt750({"read", "--port", "sim", "-o", target, "--force"}, dir.path());
  ASSERT_EQ(r.code, 2) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Completed with success.")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("The completed read is kept in ")) << r.err.toStdString();
  const Kt750Run save = Kt750({"read", "--port", "sim", "-o", "other.kt7", "--resume", "--trace", "t.txt"}, dir.path());
  ASSERT_EQ(save.code, 0) << save.err.toStdString();
  EXPECT_TRUE(save.err.startsWith("Saving the read completed at ")) << save.err.toStdString();
  EXPECT_EQ(QFileInfo(dir.filePath("other.kt7")).size(), 36864);
  EXPECT_FALSE(Bytes(dir.filePath("t.txt")).contains("> 03 "));  // nothing was read
}

// A port held by another program is named as such, not as a missing
// permission.
TEST(Reliability, ABusyPortSaysAnotherProgramUsesIt) {
  Simulator sim({});
  ASSERT_FALSE(sim.Device().isEmpty());
  QProcess log;
  log.start(KT750_CLI_PATH, {"log", "--port", sim.Device(), "--seconds", "30"});
  QByteArray out;
  while (!out.contains("Log file opened.") && log.waitForReadyRead(10000)) out += log.readAllStandardOutput();
  ASSERT_TRUE(out.contains("Log file opened."));
  const Kt750Run r = Kt750({"status", "--port", sim.Device()});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains(sim.Device() + ": another program is using the port")) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("usermod")) << r.err.toStdString();
  log.kill();
  log.waitForFinished();
}

// --port NAME that is a file in the current folder, not a device.
TEST(Reliability, APortThatIsNoDeviceSaysWhatWasTried) {
  QTemporaryDir dir;
  ASSERT_TRUE(Put(dir.filePath("kt750"), ""));
  const Kt750Run r = Kt750({"read", "--port", "kt750", "-o", "x.kt7"}, dir.path());
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.contains("--port kt750: not a device (/dev/kt750 does not exist")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("not a COM name mapped in")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("not sim")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("/dev/ttyUSB0")) << r.err.toStdString();
  const Kt750Run file = Kt750({"status", "--port", "./kt750"}, dir.path());
  EXPECT_EQ(file.code, 2);
  EXPECT_TRUE(file.err.contains("./kt750 is a regular file")) << file.err.toStdString();
}
#endif
