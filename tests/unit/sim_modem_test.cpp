// The Hayes modem emulator alone, and the modem dialogue talking to it over
// the link in simulated time.
#include <gtest/gtest.h>

#include "LinkFakes.h"
#include "link/Commands.h"
#include "link/Frame.h"
#include "link/Modem.h"
#include "sim/lib/HayesModem.h"
#include "sim/lib/MainUnit.h"

#include <random>

namespace {
class HayesTest : public ::testing::Test {
 protected:
  QByteArray Run(qint64 ms) {
    QByteArray out;
    for (qint64 end = modem.Now() + ms; modem.Now() < end;) {
      modem.Advance(modem.Now() + 10);
      out += modem.TakeOutput();
    }
    return out;
  }
  QByteArray Send(const QByteArray &bytes, qint64 thenMs = 10) {
    modem.Receive(bytes);
    return Run(thenMs);
  }
  void Connect() {
    Send("ATDT0815\r");
    ASSERT_TRUE(Run(modem.options.ringMs).contains("CONNECT 9600"));
    ASSERT_TRUE(modem.Carrier());
  }

  MainUnit unit;
  HayesModem modem{unit};
};

TEST_F(HayesTest, CommandModeEchoesAndAnswersEveryCommand) {
  EXPECT_EQ(Send("AT\r"), "AT\r\r\nOK\r\n");
  EXPECT_EQ(Send("AT&C1\rAT&D2\rAT&K3\rAT&R1\rAT&S1\rATS0=0\r").count("\r\nOK\r\n"), 6);
  EXPECT_EQ(Send("hello\r"), "hello\r");  // not a command: echo only
  EXPECT_EQ(Send("AT#\r"), "AT#\r\r\nERROR\r\n");
  EXPECT_EQ(Send("ATE0\r"), "ATE0\r\r\nOK\r\n");
  EXPECT_EQ(Send("AT\r"), "\r\nOK\r\n");  // echo off
  EXPECT_EQ(Send("ATH\r"), "\r\nOK\r\n");
  EXPECT_EQ(modem.HangUps(), 0);  // nothing was connected
  EXPECT_FALSE(modem.Carrier());
  EXPECT_TRUE(modem.Dsr());
}

TEST_F(HayesTest, DialConnectsAfterTheRingAndPassesFramesBothWays) {
  EXPECT_EQ(Send("ATDT12345678\r"), "ATDT12345678\r");
  EXPECT_EQ(modem.ModemState(), HayesModem::State::Dialling);
  EXPECT_EQ(modem.DialledNumber(), "12345678");
  EXPECT_TRUE(Run(modem.options.ringMs - 100).isEmpty());
  EXPECT_EQ(Run(100), "\r\nCONNECT 9600\r\n");
  EXPECT_TRUE(modem.Carrier());
  // Online: a frame reaches the main unit and its answer comes back.
  const QByteArray answer = Send(EncodeFrame(ReadClockPayload()));
  ASSERT_GE(answer.size(), 2);
  EXPECT_EQ(std::uint8_t(answer[0]), LinkByte::STX);
  EXPECT_EQ(std::uint8_t(answer[1]), Command::ReadClock);
}

TEST_F(HayesTest, EscapeNeedsGuardTimesOnBothSides) {
  modem.options.guardMs = 1000;  // a real modem's second
  Connect();
  // Without the guard time before, "+++" is data.
  Run(200);
  EXPECT_TRUE(Send("x+++", 2000).isEmpty());
  EXPECT_EQ(modem.ModemState(), HayesModem::State::Online);
  // A byte within the guard time after cancels it.
  Run(1000);
  modem.Receive("+++");
  Run(500);
  EXPECT_TRUE(Send("y", 2000).isEmpty());
  EXPECT_EQ(modem.ModemState(), HayesModem::State::Online);
  // Silence, "+++", silence: command mode, still connected.
  Run(1000);
  modem.Receive("+++");
  EXPECT_TRUE(Run(990).isEmpty());
  EXPECT_EQ(Run(20), "\r\nOK\r\n");
  EXPECT_EQ(modem.ModemState(), HayesModem::State::OnlineCommand);
  EXPECT_TRUE(modem.Carrier());
  EXPECT_EQ(modem.Escapes(), 1);
  // In command mode the main unit's debug text is not passed on.
  unit.Receive(EncodeFrame(SelectDebugOutputPayload(0xFFFF)));
  EXPECT_EQ(Send("ATH\r", 2000), "ATH\r\r\nOK\r\n");
  EXPECT_FALSE(modem.Carrier());
  EXPECT_EQ(modem.HangUps(), 1);
}

TEST_F(HayesTest, MainUnitDropsTheLineAfterModemHangUp) {
  Connect();
  Send(EncodeFrame(ModemHangUpPayload()));
  EXPECT_EQ(unit.HangUpRequests(), 1);
  EXPECT_TRUE(Run(modem.options.remoteHangUpMs - 100).isEmpty());
  EXPECT_EQ(Run(200), "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(modem.Carrier());
  EXPECT_EQ(modem.RemoteDrops(), 1);
}

TEST_F(HayesTest, SwitchesForNoCarrierSilenceAndAbortedCalls) {
  modem.options.answer = ModemAnswer::NoCarrier;
  Send("ATDT1\r");
  EXPECT_EQ(Run(modem.options.ringMs), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(modem.ModemState(), HayesModem::State::Command);

  // Any key aborts a call.
  modem.options.answer = ModemAnswer::Connect;
  Send("ATDT1\r");
  // The key is taken by the abort; the rest of the line is echoed.
  EXPECT_EQ(Send("ATH\r", modem.options.ringMs + 100), "\r\nNO CARRIER\r\nTH\r");
  EXPECT_FALSE(modem.Carrier());

  modem.options.answer = ModemAnswer::Silent;
  EXPECT_TRUE(Send("AT\rATDT1\r", modem.options.ringMs + 100).isEmpty());
  EXPECT_FALSE(modem.Carrier());
}

// The dialogue on a link whose device is wired to the emulator; time is
// simulated in steps of 10 ms, the dialogue's timer and settling pause
// included.
class DialogueOnEmulator : public LinkModem {
 public:
  explicit DialogueOnEmulator(SerialLink &link) : LinkModem(link) {}
  void StartTimer(int ms) override {
    interval = ms;
    nextTick = now + ms;
  }
  void StopTimer() override { interval = 0; }
  void StartSettleWait(int ms) override { settleDue = now + ms; }
  void SetCaption(const QString &c) override { captions << c; }
  void ShowError(const QString &t) override { errors << t; }
  void CloseDialog() override {
    ++closes;
    Dialogue().DialogClosed();
  }
  void SetDialControlsEnabled(bool) override {}
  void SetNumberText(const QString &) override {}
  void SetConnected(bool on) override { connected = on; }
  void SetOnlineLabel(const QString &t) override { label = t; }
  QString LastModem() const override { return last; }
  void SetLastModem(const QString &n) override { last = n; }

  qint64 now = 0;
  int interval = 0;
  qint64 nextTick = 0;
  qint64 settleDue = -1;
  QStringList captions, errors;
  int closes = 0;
  bool connected = false;
  QString label, last;
};

class ModemOnEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override { link.showError = [this](const QString &t) { dialogue.errors << t; }; }
  void Step() {
    dialogue.now += 10;
    if (!device.written.isEmpty()) {
      modem.Receive(device.written);
      device.written.clear();
    }
    modem.Advance(dialogue.now);
    const QByteArray out = modem.TakeOutput();
    device.status.dsr = modem.Dsr();
    const bool carrier = modem.Carrier();
    if (device.open && !out.isEmpty()) device.Arrive(out);
    if (carrier != device.status.rlsd) {
      device.status.rlsd = carrier;
      if (device.open) device.RaiseCarrierChanged();
    }
    if (dialogue.settleDue >= 0 && dialogue.now >= dialogue.settleDue) {
      dialogue.settleDue = -1;
      dialogue.Dialogue().CheckModem();
    }
    if (dialogue.interval > 0 && dialogue.now >= dialogue.nextTick) {
      dialogue.nextTick += dialogue.interval;
      dialogue.Dialogue().Tick();
    }
  }
  void Run(qint64 ms) {
    for (qint64 end = dialogue.now + ms; dialogue.now < end;) Step();
  }
  // Runs until the dialogue is in `state` (at most `ms`); false on timeout.
  bool RunUntil(ModemStateType state, qint64 ms) {
    for (qint64 end = dialogue.now + ms; dialogue.now < end; Step())
      if (dialogue.Dialogue().ModemState == state) return true;
    return dialogue.Dialogue().ModemState == state;
  }

  MainUnit unit;
  HayesModem modem{unit};
  FakeDevice device;
  SerialLink link{&device};
  DialogueOnEmulator dialogue{link};
  RecordingUser system;
};

TEST_F(ModemOnEmulatorTest, DialExchangeAndOrderlyHangUp) {
  dialogue.Dialogue().Call("12345678", false);
  ASSERT_TRUE(RunUntil(ModemOnline, 5000)) << dialogue.errors.join("; ").toStdString();
  EXPECT_EQ(modem.DialledNumber(), "12345678");
  EXPECT_TRUE(dialogue.connected);
  EXPECT_TRUE(link.IsModemOnline());

  // A command exchange over the connection.
  link.SetUser(PortUserSystem, &system);
  ASSERT_TRUE(link.ClaimPort(PortUserSystem));
  link.SendFrame(ReadClockPayload());
  Run(100);
  ASSERT_EQ(system.frames.size(), 1u);
  EXPECT_EQ(std::uint8_t(system.frames[0][0]), Command::ReadClock);
  link.ReleasePort(PortUserSystem);
  EXPECT_TRUE(device.open);  // online: the port stays open
  Run(3000);
  EXPECT_EQ(dialogue.label, "Online:    0:03");

  dialogue.Dialogue().ModemDisconnect();
  ASSERT_TRUE(RunUntil(ModemIdle, 15000));
  EXPECT_TRUE(dialogue.errors.isEmpty()) << dialogue.errors.join("; ").toStdString();
  EXPECT_EQ(unit.HangUpRequests(), 1);
  EXPECT_EQ(modem.Escapes(), 1);
  EXPECT_EQ(modem.HangUps(), 1);
  EXPECT_EQ(modem.RemoteDrops(), 0);
  EXPECT_FALSE(modem.Carrier());
  EXPECT_FALSE(device.open);
  EXPECT_FALSE(dialogue.connected);
  EXPECT_EQ(dialogue.label, "");
}

TEST_F(ModemOnEmulatorTest, LossOfCarrierTearsDownAtOnce) {
  dialogue.Dialogue().Call("1", true);
  ASSERT_TRUE(RunUntil(ModemOnline, 5000));
  // The controller drops the line by itself.
  modem.options.remoteHangUpMs = 100;
  link.SendFrame(ModemHangUpPayload());
  ASSERT_TRUE(RunUntil(ModemTeardown, 1000));
  EXPECT_EQ(modem.Escapes(), 0);  // no AT commands on the way down
  ASSERT_TRUE(RunUntil(ModemIdle, 200));
  EXPECT_FALSE(device.open);
  EXPECT_TRUE(dialogue.errors.isEmpty());

  // An adapter pulled out while online ends the connection the same way.
  dialogue.Dialogue().Call("1", true);
  ASSERT_TRUE(RunUntil(ModemOnline, 5000));
  device.Lose();
  EXPECT_EQ(dialogue.Dialogue().ModemState, ModemTeardown);
  ASSERT_TRUE(RunUntil(ModemIdle, 200));
  EXPECT_FALSE(link.IsModemOnline());
  EXPECT_EQ(link.PortUsers(), 0);
  EXPECT_FALSE(dialogue.connected);
}

TEST_F(ModemOnEmulatorTest, NoCarrierAndSilentModem) {
  modem.options.answer = ModemAnswer::NoCarrier;
  dialogue.Dialogue().Call("555", false);
  ASSERT_TRUE(RunUntil(ModemHangUpSent, 5000));
  EXPECT_EQ(dialogue.captions.last(), "Modem connect - No carrier: 555");
  ASSERT_TRUE(RunUntil(ModemIdle, 1000));
  EXPECT_TRUE(dialogue.errors.isEmpty());
  EXPECT_FALSE(device.open);

  modem.options.answer = ModemAnswer::Silent;
  dialogue.Dialogue().Call("555", false);
  Run(1500 + 3000);
  EXPECT_TRUE(dialogue.errors.isEmpty());
  Run(200);
  EXPECT_EQ(dialogue.errors, QStringList{"No response from modem."});
  EXPECT_FALSE(device.open);
}
}  // namespace

namespace {
// Effects that go nowhere.
class QuietModemEffects : public ModemEffects {
 public:
  void WriteText(const QByteArray &) override {}
  void SendFrame(const QByteArray &) override {}
  bool ClaimPort() override { return true; }
  void ReleasePort() override {}
  bool DsrOn() const override { return true; }
  void StartTimer(int) override {}
  void StopTimer() override {}
  void StartSettleWait(int) override {}
  void SetCaption(const QString &) override {}
  void ShowError(const QString &) override {}
  void CloseDialog() override {}
  void SetDialControlsEnabled(bool) override {}
  void SetNumberText(const QString &) override {}
  void SetConnected(bool) override {}
  void SetOnlineLabel(const QString &) override {}
  QString LastModem() const override { return {}; }
  void SetLastModem(const QString &) override {}
};

// Line noise into the dialogue and the emulator, in every state: nothing is
// read or written out of bounds (the sanitizer build watches) and the
// states stay the documented ones.
TEST(ModemNoise, RandomBytesAndTicksInEveryState) {
  std::mt19937 random(4711);
  for (int state = ModemIdle; state <= ModemTeardown; ++state) {
    QuietModemEffects fx;
    ModemDialogue dialogue(fx);
    dialogue.Call("1", false);
    dialogue.CheckModem();
    dialogue.ModemState = ModemStateType(state);
    MainUnit unit;
    HayesModem modem(unit);
    for (int i = 0; i < 20000; ++i) {
      const std::uint8_t b = std::uint8_t(random() % 4 == 0 ? "\r\n+OKATCONNECT"[random() % 14] : random());
      dialogue.HandleModemByte(b);
      modem.Receive(&b, 1);
      if (random() % 50 == 0) dialogue.Tick();
      if (random() % 20 == 0) modem.Advance(modem.Now() + 10);
      modem.TakeOutput();
      ASSERT_GE(dialogue.ModemLineLength, 0);
      ASSERT_LE(dialogue.ModemLineLength, kModemLineLength);
      ASSERT_GE(int(dialogue.ModemState), int(ModemIdle));
      ASSERT_LE(int(dialogue.ModemState), int(ModemTeardown));
    }
  }
}
}  // namespace
