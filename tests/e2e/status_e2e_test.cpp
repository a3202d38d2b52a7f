// kt750 status against a controller on a pseudo-terminal: a scripted one
// that answers a known status reply (or nothing), and kt750-sim.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "check/ImageCheck.h"
#include "support/RawPty.h"
#include "image/ImageFile.h"
#include "link/Frame.h"
#include "system/SetupFields.h"

namespace {
// The Qt application of this binary is made by the environment in
// link_e2e_test.cpp.

// A controller that is a test: the far end of a pseudo-terminal, reading
// the frames kt750 sends and writing what the test says.
class ScriptedController {
 public:
  QString Path() const { return pty_.path; }

  // The payload of the next frame kt750 sends (empty when none comes).
  QByteArray NextRequest(int timeoutMs = 10000) {
    QByteArray payload;
    bool inFrame = false, escaped = false;
    for (;;) {
      std::uint8_t b;
      pollfd p{pty_.master, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0 || read(pty_.master, &b, 1) != 1) return {};
      if (!inFrame) {
        inFrame = b == LinkByte::STX;
      } else if (escaped) {
        payload.append(char(b));
        escaped = false;
      } else if (b == LinkByte::DLE) {
        escaped = true;
      } else if (b == LinkByte::ETX) {
        return payload.left(payload.size() - 1);  // without the checksum
      } else {
        payload.append(char(b));
      }
    }
  }
  void Answer(const QByteArray &payload) { Send(EncodeFrame(payload)); }
  // Raw bytes, such as debug text.
  void Send(const QByteArray &bytes) {
    ASSERT_EQ(write(pty_.master, bytes.constData(), size_t(bytes.size())), bytes.size());
  }

 private:
  RawPty pty_;
};

QByteArray Payload(std::initializer_list<int> bytes) {
  QByteArray a;
  for (int b : bytes) a.append(char(std::uint8_t(b)));
  return a;
}

struct CliResult {
  int code = -1;
  QString out, err;
};

CliResult Finish(QProcess &p) {
  CliResult r;
  if (!p.waitForFinished(20000)) {
    p.kill();
    p.waitForFinished();
    r.err = "did not finish";
    return r;
  }
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err += QString::fromUtf8(p.readAllStandardError());
  return r;
}

// The known reply: pump 2 and the by-pass on, the by-pass driver warning,
// machine 5's valve on with a driver warning, pump 3 alarm, soap level 3
// low, fuse good, water low on, flow signal, GSM 20, counter 1234, extern
// alarm, pressure 128.
const QByteArray kLongReply =
    Payload({0x41, 0xA0, 0x42, 0x24, 0x00, 0x5B, 0xF7, 0x08, 0x01, 20, 0x04, 0xD2, 0x10, 128});
}  // namespace

TEST(StatusEndToEnd, PrintsAKnownStatusReplyWordForWord) {
  QTemporaryDir dir;
  ControllerImage image;
  ResetImage(image);  // pump names Hvid, Blege, Skylle, Kulør, Uld; FlowMeterCount 102
  const QString imagePath = dir.filePath("plant.kt7");
  ASSERT_TRUE(WriteImageFile(imagePath, image, nullptr));

  ScriptedController controller;
  ASSERT_FALSE(controller.Path().isEmpty());
  QProcess p;
  p.start(KT750_CLI_PATH, {"status", "--port", controller.Path(), "--image", imagePath});
  EXPECT_EQ(controller.NextRequest(), Payload({0x41}));
  controller.Answer(kLongReply);
  const CliResult r = Finish(p);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Hvid State: Off\n"
            "Hvid Level: On\n"
            "Hvid Alarm: Off\n"
            "Blege State: On\n"
            "Blege Level: On\n"
            "Blege Alarm: Off\n"
            "Skylle State: Off\n"
            "Skylle Level: Off\n"
            "Skylle Alarm: On\n"
            "Kulør State: Off\n"
            "Kulør Level: On\n"
            "Kulør Alarm: Off\n"
            "Uld State: Off\n"
            "Uld Level: On\n"
            "Uld Alarm: Off\n"
            "Water pump: Off\n"
            "Water input: Off\n"
            "Alarm: Off\n"
            "Water low: On\n"
            "Water high: Off\n"
            "Fuse test: OK\n"
            "Extern alarm: ON\n"
            "Signal: On\n"
            "By-pass: On (driver warning)\n"
            "Volume: 121.0 ml\n"
            "Machine 1: Off\n"
            "Machine 2: Off\n"
            "Machine 3: Off\n"
            "Machine 4: Off\n"
            "Machine 5: On (driver warning)\n"
            "Machine 6: Off\n"
            "Machine 7: Off\n"
            "Machine 8: Off\n"
            "Drain flush: Off\n"
            "Signal level: -73 dBm\n"
            "Digital: Off\n"
            "Analog: 2.51 bar\n");
}

TEST(StatusEndToEnd, ShortFormAndNoImage) {
  ScriptedController controller;
  ASSERT_FALSE(controller.Path().isEmpty());
  QProcess p;
  p.start(KT750_CLI_PATH, {"status", "--port", controller.Path()});
  ASSERT_EQ(controller.NextRequest(), Payload({0x41}));
  // A damaged frame first: kt750 waits on for the status.
  controller.Answer(Payload({0x43, 1, 2, 3, 4}));
  controller.Answer(kLongReply.left(12));
  const CliResult r = Finish(p);
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QStringList lines = r.out.split('\n');
  EXPECT_TRUE(lines.contains("Pump 3 Alarm: On"));
  EXPECT_TRUE(lines.contains("Extern alarm: -"));
  EXPECT_TRUE(lines.contains("Analog: -"));
  EXPECT_TRUE(lines.contains("Volume: ????"));
}

TEST(StatusEndToEnd, SilentControllerAndBadUsage) {
  ScriptedController controller;
  ASSERT_FALSE(controller.Path().isEmpty());
  QProcess p;
  p.start(KT750_CLI_PATH, {"status", "--port", controller.Path()});
  const CliResult r = Finish(p);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "No response from KT750 controller.\n");
  EXPECT_EQ(r.out, "");

  QTemporaryDir dir;
  const struct {
    QStringList args;
    int code;
  } usage[] = {{{"status"}, 2},
               {{"status", "--port"}, 2},
               {{"status", "--port", "sim", "extra"}, 2},
               {{"status", "--port", "sim", "--image", dir.filePath("missing.kt7")}, 2},
               {{"status", "--help"}, 0}};
  for (const auto &u : usage) {
    QProcess q;
    q.start(KT750_CLI_PATH, u.args);
    const CliResult ur = Finish(q);
    EXPECT_EQ(ur.code, u.code) << u.args.join(' ').toStdString() << ": " << ur.err.toStdString();
    if (u.code == 0) {
      EXPECT_TRUE(ur.out.startsWith("Usage: kt750 status --port DEVICE")) << ur.out.toStdString();
    }
  }
}

TEST(StatusEndToEnd, WatchRepeatsUntilInterrupted) {
  ScriptedController controller;
  ASSERT_FALSE(controller.Path().isEmpty());
  QProcess p;
  p.start(KT750_CLI_PATH, {"status", "--port", controller.Path(), "--watch"});
  for (int reading = 0; reading < 3; ++reading) {
    ASSERT_EQ(controller.NextRequest(), Payload({0x41})) << reading;
    controller.Answer(kLongReply);
  }
  ASSERT_TRUE(p.waitForReadyRead(10000));
  ::kill(pid_t(p.processId()), SIGINT);
  const CliResult r = Finish(p);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.count("Analog: 2.51 bar\n"), 3);
}

// A controller that stops answering: the watch says so once and waits,
// never printing empty readings, and ends with exit 1.
TEST(StatusEndToEnd, WatchWithoutAnswersSaysSoOnce) {
  ScriptedController controller;
  ASSERT_FALSE(controller.Path().isEmpty());
  QProcess p;
  p.start(KT750_CLI_PATH, {"status", "--port", controller.Path(), "--watch"});
  ASSERT_EQ(controller.NextRequest(), Payload({0x41}));
  controller.Answer(kLongReply);
  for (int reading = 0; reading < 3; ++reading) ASSERT_EQ(controller.NextRequest(), Payload({0x41})) << reading;
  ::kill(pid_t(p.processId()), SIGINT);
  const CliResult r = Finish(p);
  EXPECT_EQ(r.code, 1) << r.err.toStdString();
  EXPECT_EQ(r.out.count("Analog: 2.51 bar\n"), 1);
  EXPECT_FALSE(r.out.endsWith("\n\n")) << r.out.toStdString();
  EXPECT_EQ(r.err.count("No response from KT750 controller."), 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Waiting for the controller")) << r.err.toStdString();
}

// Counts agree with their number: "1 line logged".
TEST(StatusEndToEnd, LogCountsOneLineInTheSingular) {
  ScriptedController controller;
  ASSERT_FALSE(controller.Path().isEmpty());
  QProcess p;
  p.start(KT750_CLI_PATH, {"log", "--port", controller.Path(), "--seconds", "2"});
  ASSERT_EQ(controller.NextRequest().left(1), Payload({0x45}));  // the selection: the port is open
  controller.Send("M1: trigger 04\n");
  const CliResult r = Finish(p);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("> M1: trigger 04\n")) << r.out.toStdString();
  EXPECT_TRUE(r.err.contains("1 line logged, 0 skipped.\n")) << r.err.toStdString();
}

#ifdef KT750_SIM_PATH
TEST(StatusEndToEnd, AgainstTheSimulatorOnAPseudoTerminal) {
  QProcess sim;
  sim.start(KT750_SIM_PATH, {"--seed", "3"});
  ASSERT_TRUE(sim.waitForReadyRead(5000));
  const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
  QProcess p;
  p.start(KT750_CLI_PATH, {"status", "--port", device});
  const CliResult r = Finish(p);
  sim.terminate();
  sim.waitForFinished(3000);
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.count('\n'), 37);
  EXPECT_TRUE(r.out.contains("Fuse test: OK\n"));
  EXPECT_TRUE(r.out.contains(" bar\n"));
}
#endif
