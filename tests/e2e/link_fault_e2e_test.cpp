// kt750 against kt750-sim on a pseudo-terminal when the line misbehaves: a
// line that repeats every ACK, and a terminal that vanishes mid-transfer.
#include <gtest/gtest.h>

#include "E2eProcesses.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace {
using namespace e2e;
QByteArray Range(const QString &path, int from, int to) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll().mid(from, to - from) : QByteArray();
}
}  // namespace

// Success is reported only when the controller's memory equals the file.
TEST(LinkFaultsEndToEnd, DoubledAcksInBothVerifyModes) {
  QTemporaryDir dir;
  const QString image = dir.filePath("new.kt7"), back = dir.filePath("back.kt7");
  ASSERT_EQ(Kt750({"new", image}).code, 0);
  for (const bool verify : {false, true}) {
    SCOPED_TRACE(verify ? "verified" : "not verified");
    Simulator sim({"--double-ack"});
    ASSERT_FALSE(sim.Device().isEmpty());
    QStringList args{"write", "--port", sim.Device(), image, "--log", dir.filePath("rw.log")};
    if (!verify) args << "--no-verify";
    const Kt750Run w = Kt750(args);
    ASSERT_EQ(w.code, 0) << w.err.toStdString();
    EXPECT_TRUE(w.err.endsWith("Completed with success.\n"));
    const Kt750Run r = Kt750({"read", "--port", sim.Device(), "-o", back, "--force"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Range(back, 0x0040, 0x1280), Range(image, 0x0040, 0x1280));
  }
}

// The far end of the terminal closes while a read is under way: the command
// ends with the lost connection, not after five timeouts.
TEST(LinkFaultsEndToEnd, AVanishedTerminalEndsTheRead) {
  QTemporaryDir dir;
  auto sim = std::make_unique<Simulator>(QStringList{"--delay", "1", "--delay-ms", "50"});
  ASSERT_FALSE(sim->Device().isEmpty());
  QProcess read;
  read.setReadChannel(QProcess::StandardError);
  read.start(KT750_CLI_PATH, {"read", "--port", sim->Device(), "-o", dir.filePath("x.kt7"), "--timeout", "3000"});
  QByteArray err;
  while (!err.contains("0 %") && read.waitForReadyRead(5000)) err += read.readAllStandardError();
  ASSERT_TRUE(err.contains("0 %")) << err.constData();
  sim->Stop();
  ASSERT_TRUE(read.waitForFinished(20000));
  err += read.readAllStandardError();
  EXPECT_EQ(read.exitCode(), 1);
  EXPECT_TRUE(err.endsWith("The serial connection was lost.\n")) << err.constData();
  EXPECT_FALSE(QFile::exists(dir.filePath("x.kt7")));
}
