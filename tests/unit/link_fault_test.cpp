// Faults of the line and of the port: acknowledgements repeated by the line,
// frames still queued when a transfer ends, a port that vanishes.
#include <gtest/gtest.h>

#include "LinkFakes.h"
#include "link/Commands.h"
#include "sim/lib/MainUnit.h"

namespace {
// The engine on a link to the emulator, with time and the line moved by the
// test: a frame the tool writes stays in the port's output until the next
// step, and what the controller answered before arrives first.
class LineHarness : public TransferEffects, public LinkUser {
 public:
  LineHarness() {
    device.holdOutput = true;
    link.SetUser(PortUserBlockTransfer, this);
  }

  // One step of the line: the answers that are due arrive, then what the tool
  // wrote leaves the port and reaches the controller.
  void Step() {
    unit.Advance(unit.Now() + 1);
    const QByteArray answer = unit.TakeOutput();
    if (!answer.isEmpty()) device.Arrive(answer);
    const QByteArray sentBytes = device.written;
    device.written.clear();
    device.unsent = 0;
    if (!sentBytes.isEmpty()) unit.Receive(sentBytes);
  }
  void RunToEnd() {
    for (int step = 0; engine.Running() && step < 20000; ++step) {
      Step();
      if (timerRunning && ++idleSteps > 500) engine.Timeout();
    }
  }

  // TransferEffects
  void SendFrame(const std::uint8_t *payload, int n) override {
    if (link.OutputPending()) ++sentWhilePending;
    if (payload[0] == Command::WriteBlock) ++writeBlocks;
    link.SendFrame(payload, n);
  }
  void PurgePort() override { link.PurgePort(); }
  void StartTimeout(int) override {
    timerRunning = true;
    idleSteps = 0;
  }
  void StopTimeout() override { timerRunning = false; }
  void LogLine(const QString &line) override { log << line; }
  void SetCaption(const QString &) override {}
  void SetProgress(int, int) override {}
  void SetProgressLabel(const QString &text) override { label = text; }
  void SetRetransmitCount(int) override {}
  void SetVerifyBox(bool, bool) override {}
  void Finished() override { unsentAtEnd = device.unsent; }
  void Fail(const QString &text) override { failures << text; }
  void ReadCompleted(TransferOperation, const std::vector<std::uint8_t> &) override {}
  bool OutputPending() const override { return link.OutputPending(); }

  // LinkUser
  void HandleReplyFrame(const std::uint8_t *b, int n) override { engine.HandleReplyFrame(b, n); }
  void HandleAck() override { engine.HandleAck(); }
  void HandleNak() override { engine.HandleNak(); }
  void HandleConnectionLost() override { engine.ConnectionLost(); }

  MainUnit unit;
  FakeDevice device;
  SerialLink link{&device};
  BlockTransfer engine{*this};
  bool timerRunning = false;
  int idleSteps = 0;
  int sentWhilePending = 0;
  int writeBlocks = 0;
  int unsentAtEnd = -1;
  QString label;
  QStringList log;
  QStringList failures;
};
}  // namespace

// A line that delivers every ACK twice: the second ACK comes while the next
// block is still leaving the port, so it cannot acknowledge that block.
TEST(LineFaults, DoubledAcksAcknowledgeNothingInBothVerifyModes) {
  for (const bool verify : {false, true}) {
    SCOPED_TRACE(verify ? "verified" : "not verified");
    LineHarness h;
    h.unit.faults.doubleAck = true;
    ControllerImage image = h.unit.Memory;
    for (int a = 0x0040; a < 0x1280; a += 7) image.SetByte(a, std::uint8_t(a * 13));
    ASSERT_TRUE(h.link.ClaimPort(PortUserBlockTransfer));
    h.engine.Start(TransferOperation::WriteConfiguration, &image, 0, false);
    h.engine.SetVerifyChecked(verify);
    h.RunToEnd();
    EXPECT_TRUE(h.failures.isEmpty()) << h.failures.join("").toStdString();
    EXPECT_EQ(h.label, TransferText::kCompleted);
    EXPECT_EQ(h.sentWhilePending, 0);  // one frame on its way at a time
    EXPECT_EQ(h.unsentAtEnd, 0);       // success only once every frame has left
    EXPECT_EQ(h.writeBlocks, 37);
    EXPECT_GE(h.log.filter("Ignore ACK, frame not sent yet").size(), 36);
    EXPECT_TRUE(std::equal(image.data() + 0x0040, image.data() + 0x1280, h.unit.Memory.data() + 0x0040));
    h.link.ReleasePort(PortUserBlockTransfer);
  }
}

TEST(LineFaults, AnAckWhileTheFrameIsLeavingIsIgnoredAndTheTimeoutStillGuards) {
  RecordingEffects fx;
  BlockTransfer engine(fx);
  ControllerImage image;
  engine.Start(TransferOperation::WriteMachineData, &image, 0, false);
  ASSERT_EQ(fx.sent.size(), 1u);
  fx.outputPending = true;
  engine.HandleAck();
  EXPECT_EQ(fx.sent.size(), 1u);
  EXPECT_TRUE(fx.timerRunning);
  EXPECT_EQ(engine.TransferPos, 0x0200);
  fx.outputPending = false;
  engine.HandleAck();
  EXPECT_EQ(fx.sent.size(), 2u);
  EXPECT_EQ(engine.TransferPos, 0x0280);
  // The block whose ACK never came ends the write at its timeout.
  fx.outputPending = true;
  engine.HandleAck();
  engine.Timeout();
  EXPECT_EQ(fx.failures, QStringList{TransferText::kTimeout});
  EXPECT_EQ(fx.finished, 0);
}

TEST(LineFaults, ClosingThePortWaitsForQueuedFrames) {
  FakeDevice device;
  device.holdOutput = true;
  SerialLink link(&device);
  ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
  ASSERT_TRUE(link.ClaimPort(PortUserFileLog));
  link.SendFrame(ReadClockPayload());
  EXPECT_TRUE(link.OutputPending());
  link.ReleasePort(PortUserBlockTransfer);  // another user keeps the port open
  EXPECT_EQ(device.drains, 0);
  link.ReleasePort(PortUserFileLog);
  EXPECT_EQ(device.drains, 1);
  EXPECT_FALSE(device.open);
  EXPECT_EQ(device.unsentAtClose, 0);
  EXPECT_FALSE(link.OutputPending());
  EXPECT_FALSE(link.DrainPort());  // a closed port drains nothing
}

TEST(LineFaults, AVanishedPortEndsTheTransferOfItsHolderOnly) {
  FakeDevice device;
  SerialLink link(&device);
  RecordingUser holder, bystander;
  link.SetUser(PortUserSystem, &holder);
  link.SetUser(PortUserIOTest, &bystander);
  int hook = 0;
  link.connectionLost = [&] { ++hook; };
  ASSERT_TRUE(link.ClaimPort(PortUserSystem));
  device.Arrive(Hex("024142"));  // half a frame
  device.Lose();
  EXPECT_EQ(holder.lost, 1);
  EXPECT_EQ(bystander.lost, 0);
  EXPECT_EQ(hook, 1);
  EXPECT_EQ(link.RxState(), RxIdle);

  RecordingEffects fx;
  BlockTransfer engine(fx);
  engine.Start(TransferOperation::ReadAllData, nullptr, 0, false);
  engine.ConnectionLost();
  EXPECT_FALSE(engine.Running());
  EXPECT_EQ(fx.failures, QStringList{"The serial connection was lost."});
  EXPECT_FALSE(fx.timerRunning);
  EXPECT_TRUE(fx.log.last().endsWith("The serial connection was lost.\n"));
  // Nothing afterwards restarts it.
  const size_t sent = fx.sent.size();
  engine.Timeout();
  engine.HandleAck();
  EXPECT_EQ(fx.sent.size(), sent);
  EXPECT_EQ(fx.failures.size(), 1);
}
