// The modem dialogue, driven by bytes, ticks and buttons without a timer.
#include <gtest/gtest.h>

#include <QStringList>

#include "LinkFakes.h"
#include "link/Commands.h"
#include "link/Modem.h"

namespace {
// Records every effect as one line, in order.
class RecordingModemEffects : public ModemEffects {
 public:
  // Events show a CR as \r so the expected lists stay readable, while written keeps the raw bytes.
  void WriteText(const QByteArray &text) override {
    written += text;
    events << "write " + QString::fromLatin1(text).replace('\r', "\\r");
  }
  void SendFrame(const QByteArray &payload) override { events << "frame " + QString(payload.toHex()); }
  bool ClaimPort() override {
    events << "claim";
    ++claims;
    return claimOk;
  }
  void ReleasePort() override {
    events << "release";
    ++releases;
  }
  bool DsrOn() const override { return dsr; }
  void StartTimer(int ms) override {
    timerOn = true;
    interval = ms;
  }
  void StopTimer() override { timerOn = false; }
  void StartSettleWait(int ms) override { settleMs = ms; }
  void SetCaption(const QString &c) override {
    caption = c;
    captions << c;
  }
  // This records whether the timer was still running when the error box appeared.
  void ShowError(const QString &text) override {
    errors << text;
    errorWithTimerOn = timerOn;
  }
  void CloseDialog() override {
    events << "close";
    ++closes;
  }
  void SetDialControlsEnabled(bool on) override { dialEnabled = on; }
  void SetNumberText(const QString &n) override { numberText = n; }
  void SetConnected(bool on) override { connected = on; }
  void SetOnlineLabel(const QString &t) override { onlineLabel = t; }
  QString LastModem() const override { return lastModem; }
  void SetLastModem(const QString &n) override { lastModem = n; }

  QStringList events;
  QByteArray written;
  int claims = 0;
  int releases = 0;
  // A test can set these to make the claim fail or to take DSR away.
  bool claimOk = true;
  bool dsr = true;
  bool timerOn = false;
  int interval = 0;
  int settleMs = 0;
  QString caption;
  QStringList captions;
  QStringList errors;
  bool errorWithTimerOn = false;
  int closes = 0;
  bool dialEnabled = true;
  QString numberText;
  bool connected = false;
  QString onlineLabel;
  QString lastModem;
};

class ModemTest : public ::testing::Test {
 protected:
  // Bytes are passed on one at a time, the way the link hands them to the modem user.
  void Receive(const QByteArray &bytes) {
    for (char c : bytes) modem.HandleModemByte(std::uint8_t(c));
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) modem.Tick();
  }
  // Call, the settling pause, and the modem's answer to the initialisation.
  void CallUntilDialling(bool gsm = false) {
    modem.Call("12345678", gsm);
    modem.CheckModem();
    // The non-GSM answer begins with the echo of the first init command, and a single OK is enough
    // to start dialling.
    Receive(gsm ? QByteArray("AT\r\r\nOK\r\n") : QByteArray("AT&C1\r\r\nOK\r\n"));
    ASSERT_EQ(modem.ModemState, ModemDialling);
  }
  void CallUntilOnline() {
    CallUntilDialling();
    // The ticks let the dial command go out before CONNECT arrives. The records are then cleared,
    // so each test sees only what follows.
    Ticks(3);
    Receive("\r\nCONNECT 9600\r\n");
    ASSERT_EQ(modem.ModemState, ModemOnline);
    fx.events.clear();
    fx.written.clear();
  }

  RecordingModemEffects fx;
  ModemDialogue modem{fx};
};

// ModemReset shows the stored number. Call stores the new number, disables the dial controls and
// asks for a settling wait; only CheckModem, at the end of that wait, writes the init string.
TEST_F(ModemTest, CallChecksTheModemThenDialsAndComesOnline) {
  fx.lastModem = "999";
  modem.ModemReset();
  EXPECT_EQ(fx.numberText, "999");
  EXPECT_EQ(fx.caption, "Modem connect");

  modem.Call("12345678", false);
  EXPECT_EQ(fx.lastModem, "12345678");
  EXPECT_FALSE(fx.dialEnabled);
  EXPECT_EQ(fx.caption, "Modem connect - Check modem");
  // The settling wait is requested as 1500 ms.
  EXPECT_EQ(fx.settleMs, 1500);
  EXPECT_TRUE(fx.written.isEmpty());  // nothing before the pause is over
  modem.CheckModem();
  EXPECT_EQ(modem.ModemState, ModemCheck);
  // Every init command goes out at once, and the timer then ticks every 100 ms.
  EXPECT_EQ(fx.written, "AT&C1\rAT&D2\rAT&K3\rAT&R1\rAT&S1\rATS0=0\r");
  EXPECT_TRUE(fx.timerOn);
  EXPECT_EQ(fx.interval, 100);

  // The echo and blank lines are not an answer; the first "OK" dials at the
  // next tick although five more OKs are still to come.
  Receive("AT&C1\r\r\n");
  EXPECT_EQ(modem.ModemState, ModemCheck);
  Receive("OK\r\n");
  EXPECT_EQ(modem.ModemState, ModemDialling);
  fx.written.clear();
  Receive("AT&D2\r\r\nOK\r\n");
  EXPECT_TRUE(fx.written.isEmpty());
  modem.Tick();
  EXPECT_EQ(fx.written, "ATDT12345678\r");
  EXPECT_EQ(fx.caption, "Modem connect - Calling: 12345678");
  modem.Tick();
  EXPECT_EQ(fx.written, "ATDT12345678\r");  // dialled once

  // A CARRIER line only changes the caption. CONNECT then brings the modem online and closes the
  // dialog.
  Receive("\r\nCARRIER 9600\r\n");
  EXPECT_EQ(fx.caption, "Modem connect: 12345678");
  Receive("\r\nCONNECT 9600\r\n");
  EXPECT_EQ(modem.ModemState, ModemOnline);
  EXPECT_TRUE(modem.IsModemOnline());
  EXPECT_TRUE(fx.connected);
  EXPECT_EQ(fx.closes, 1);
  // Closing the dialog while online keeps the port.
  modem.DialogClosed();
  EXPECT_EQ(fx.releases, 0);
}

// The GSM check sends a plain AT. Only a line that is exactly OK counts: a trailing space, a
// longer word, lower case and an empty line all leave the check waiting.
TEST_F(ModemTest, GsmModemGetsAPlainAtAndOnlyAnExactOkCounts) {
  modem.Call("4711", true);
  modem.CheckModem();
  EXPECT_EQ(fx.written, "AT\r");
  for (const char *line : {"AT\r", "OK \r", "OKAY\r", "ok\r", "\r"}) {
    Receive(line);
    EXPECT_EQ(modem.ModemState, ModemCheck) << line;
  }
  // The LF before OK is not part of the line, so this line counts.
  Receive("\nOK\r");
  EXPECT_EQ(modem.ModemState, ModemDialling);
}

TEST_F(ModemTest, LinesAreCutAt127Characters) {
  CallUntilDialling();
  // 127 characters of noise and then "CONNECT": the line is cut before the
  // word, so it does not begin with it.
  Receive(QByteArray(127, 'x') + "CONNECT\r");
  EXPECT_EQ(modem.ModemState, ModemDialling);
  // 126 characters and a CR end one line, so CONNECT begins a fresh line and is recognised.
  Receive(QByteArray(126, 'y') + "\rCONNECT\r");
  EXPECT_EQ(modem.ModemState, ModemOnline);
}

// The state a row forces, the number of ticks that must pass without an error, and the message the
// next tick must raise.
struct TimeoutCase {
  const char *name;
  ModemStateType from;
  int ticks;  // ticks that still pass quietly
  const char *message;
};

// Each row forces the state and zeroes ModemTicks, so the check gives up on tick 31 and dialling
// on tick 602. The error box appears with the timer stopped; the state is then teardown with the
// timer running again, and the tick after DialogClosed releases the port and resets the dialog.
TEST_F(ModemTest, EveryWaitEndsWithItsMessageAndATeardown) {
  const TimeoutCase cases[] = {
      {"check", ModemCheck, 30, "No response from modem."},
      {"dialling", ModemDialling, 601, "Unable to establish connection."},
      {"escape", ModemEscapeSent, 100, "Unable to disconnect."},
      {"hang-up", ModemHangUpSent, 100, "Unable to disconnect."},
  };
  for (const TimeoutCase &c : cases) {
    RecordingModemEffects f;
    ModemDialogue m(f);
    m.Call("1", false);
    m.CheckModem();
    // The state is set directly so that each wait can be tested without its whole exchange.
    m.ModemState = c.from;
    m.ModemTicks = 0;
    for (int i = 0; i < c.ticks; ++i) m.Tick();
    EXPECT_TRUE(f.errors.isEmpty()) << c.name;
    EXPECT_EQ(m.ModemState, c.from) << c.name;
    m.Tick();
    EXPECT_EQ(f.errors, QStringList{c.message}) << c.name;
    EXPECT_FALSE(f.errorWithTimerOn) << c.name;  // the box does not tick on
    EXPECT_EQ(m.ModemState, ModemTeardown) << c.name;
    EXPECT_TRUE(f.timerOn) << c.name;
    EXPECT_EQ(f.closes, 1) << c.name;
    m.DialogClosed();
    const int released = f.releases;
    EXPECT_GE(released, 1) << c.name;
    m.Tick();  // the teardown: port released, dialog reset
    EXPECT_EQ(m.ModemState, ModemIdle) << c.name;
    EXPECT_FALSE(f.timerOn) << c.name;
    EXPECT_TRUE(f.dialEnabled) << c.name;
    EXPECT_EQ(f.caption, "Modem connect") << c.name;
  }
}

// NO CARRIER writes ATH and puts the number in the caption. The OK to ATH gives HungUp; one tick
// moves to teardown, and the next releases the port and returns to idle, with no error box.
TEST_F(ModemTest, NoCarrierHangsUpAndResetsNamingTheNumber) {
  CallUntilDialling();
  Ticks(5);
  fx.written.clear();
  Receive("\r\nNO CARRIER\r\n");
  EXPECT_EQ(modem.ModemState, ModemHangUpSent);
  EXPECT_EQ(fx.written, "ATH\r");
  EXPECT_EQ(fx.caption, "Modem connect - No carrier: 12345678");
  Receive("ATH\r\r\nOK\r\n");
  EXPECT_EQ(modem.ModemState, ModemHungUp);
  modem.Tick();
  EXPECT_EQ(modem.ModemState, ModemTeardown);
  const int before = fx.releases;
  modem.Tick();
  EXPECT_EQ(fx.releases, before + 1);
  EXPECT_EQ(modem.ModemState, ModemIdle);
  EXPECT_TRUE(fx.errors.isEmpty());
}

// Three plus signs within one tick set ModemTicks to 1190. As the next test shows, the online
// quiet limit is crossed on tick 1201, so the eleventh tick starts the hang-up delay, which claims
// the port and sends frame 81.
TEST_F(ModemTest, ThreePlusSignsInOneTickDisconnectASecondLater) {
  CallUntilOnline();
  Receive("+++");
  // 1190 is 11 ticks short of 1201.
  EXPECT_EQ(modem.ModemTicks, 1190);
  Ticks(10);
  EXPECT_EQ(modem.ModemState, ModemOnline);
  modem.Tick();
  EXPECT_EQ(modem.ModemState, ModemHangUpDelay);
  EXPECT_EQ(fx.events, (QStringList{"claim", "frame 81"}));
}

// Plus signs count only within one tick. Any other byte zeroes both ModemTicks and PlusCount, and
// 1201 ticks without a byte start the hang-up anyway.
TEST_F(ModemTest, PlusSignsSpreadOverTwoTicksOrFollowedByDataDoNot) {
  CallUntilOnline();
  Receive("++");
  modem.Tick();
  Receive("+");
  Ticks(20);
  EXPECT_EQ(modem.ModemState, ModemOnline);
  Receive("+++A");  // any other byte: back to counting from zero
  EXPECT_EQ(modem.ModemTicks, 0);
  EXPECT_EQ(modem.PlusCount, 0);
  Ticks(1200);
  EXPECT_EQ(modem.ModemState, ModemOnline);
  modem.Tick();  // 1,201 ticks without a byte
  EXPECT_EQ(modem.ModemState, ModemHangUpDelay);
}

// ModemDisconnect takes the same path as the escape sequence: first the frame to the controller,
// then "+++" eleven ticks later, then ATH once the escape is answered.
TEST_F(ModemTest, OrderlyDisconnectAsksTheControllerThenEscapesAndHangsUp) {
  CallUntilOnline();
  modem.ModemDisconnect();
  EXPECT_FALSE(modem.IsModemOnline());
  EXPECT_EQ(fx.events, (QStringList{"claim", "frame 81"}));
  modem.ModemDisconnect();  // a second request changes nothing
  EXPECT_EQ(modem.ModemState, ModemHangUpDelay);
  Ticks(10);
  EXPECT_TRUE(fx.written.isEmpty());
  // The eleventh tick after the request writes the escape.
  modem.Tick();
  EXPECT_EQ(fx.written, "+++");
  EXPECT_EQ(modem.ModemState, ModemEscapeSent);
  // The OK to the escape writes ATH. After the OK to ATH, two ticks end in idle with the port
  // released last.
  Receive("\r\nOK\r\n");
  EXPECT_EQ(fx.written, "+++ATH\r");
  EXPECT_EQ(modem.ModemState, ModemHangUpSent);
  Receive("ATH\r\r\nOK\r\n");
  modem.Tick();
  modem.Tick();
  EXPECT_EQ(modem.ModemState, ModemIdle);
  EXPECT_FALSE(fx.connected);
  EXPECT_EQ(fx.onlineLabel, "");
  EXPECT_EQ(fx.events.last(), "release");
}

// Without DSR, teardown starts at once and nothing is written to the modem. Carrier loss does the
// same, and the only effect of the next tick is the release.
TEST_F(ModemTest, WithoutDsrOrOnCarrierLossTheTeardownIsImmediate) {
  CallUntilOnline();
  fx.dsr = false;
  modem.ModemDisconnect();
  EXPECT_EQ(modem.ModemState, ModemTeardown);
  EXPECT_TRUE(fx.written.isEmpty());
  modem.Tick();
  EXPECT_EQ(modem.ModemState, ModemIdle);

  fx.dsr = true;
  CallUntilOnline();
  modem.CarrierLost();
  EXPECT_EQ(modem.ModemState, ModemTeardown);
  EXPECT_TRUE(fx.written.isEmpty());
  modem.Tick();
  EXPECT_EQ(fx.events, (QStringList{"release"}));

  // Nothing to tear down while idle.
  modem.CarrierLost();
  EXPECT_EQ(modem.ModemState, ModemIdle);
}

// With DSR, Cancel while dialling writes ATH and slows the timer to 1000 ms; the next tick then
// resets the dialog.
TEST_F(ModemTest, CancelWhileDiallingWithDsrHangsUpAndResetsASecondLater) {
  CallUntilDialling();
  modem.Tick();
  fx.written.clear();
  modem.Cancel();
  EXPECT_EQ(fx.written, "ATH\r");
  EXPECT_EQ(modem.ModemState, ModemTeardown);
  EXPECT_EQ(fx.interval, 1000);
  EXPECT_EQ(fx.closes, 1);
  modem.Tick();
  EXPECT_EQ(modem.ModemState, ModemIdle);

  // Without DSR, or in another state, Cancel only tears down.
  fx.dsr = false;
  CallUntilDialling();
  fx.written.clear();
  modem.Cancel();
  EXPECT_TRUE(fx.written.isEmpty());
  EXPECT_EQ(modem.ModemState, ModemTeardown);
}

// The settling wait ends only after Cancel, and CheckModem then writes no init string.
TEST_F(ModemTest, CancelDuringTheSettlingPauseSendsNothing) {
  modem.Call("1", false);
  modem.Cancel();
  modem.CheckModem();  // the pause ends after the cancel
  EXPECT_TRUE(fx.written.isEmpty());
  EXPECT_EQ(modem.ModemState, ModemTeardown);
  modem.Tick();
  EXPECT_EQ(modem.ModemState, ModemIdle);
}

// A failed claim stays idle, requests no settling wait, enables the controls again and calls
// release once.
TEST_F(ModemTest, FailedClaimLeavesTheDialogReadyForAnotherTry) {
  fx.claimOk = false;
  modem.Call("1", false);
  EXPECT_EQ(modem.ModemState, ModemIdle);
  EXPECT_TRUE(fx.dialEnabled);
  EXPECT_EQ(fx.settleMs, 0);
  EXPECT_EQ(fx.releases, 1);
}

// The label counts 10 ticks per second. The first tick after going online shows 0:00, tick 650
// still shows 1:04, and tick 651 shows 65 s as 1:05.
TEST_F(ModemTest, OnlineTimeLabelEverySecond) {
  CallUntilOnline();
  modem.Tick();
  EXPECT_EQ(fx.onlineLabel, "Online:    0:00");
  for (int i = 0; i < 649; ++i) {
    modem.HandleModemByte('x');  // keep the line busy
    modem.Tick();
  }
  EXPECT_EQ(fx.onlineLabel, "Online:    1:04");
  modem.Tick();
  EXPECT_EQ(fx.onlineLabel, "Online:    1:05");
  // OnlineLabelText takes ticks: 6050 ticks are 605 s, shown as 10:05. Minutes are never folded
  // into hours, so 600000 ticks show as 1000:00.
  EXPECT_EQ(OnlineLabelText(10 * 605), "Online:   10:05");
  EXPECT_EQ(OnlineLabelText(10 * 60 * 1000), "Online:  1000:00");
}

// The link with a dialogue behind PortUserModem.
class ModemLinkUser : public LinkUser {
 public:
  // Each byte the link routes to the modem slot goes straight into the dialogue.
  explicit ModemLinkUser(ModemDialogue &m) : modem(m) {}
  void HandleModemByte(std::uint8_t b) override { modem.HandleModemByte(b); }
  ModemDialogue &modem;
};

TEST_F(ModemTest, OnlineThePortStaysOpenAndTheLogsHearTheController) {
  FakeDevice device;
  SerialLink link(&device);
  ModemLinkUser user(modem);
  RecordingUser logWindow, transfer;
  link.SetUser(PortUserModem, &user);
  link.SetUser(PortUserLogWindow, &logWindow);
  link.SetUser(PortUserBlockTransfer, &transfer);
  // The link asks the dialogue whether the modem is online, and routes bytes and keeps the port
  // open accordingly.
  link.modemOnline = [this] { return modem.IsModemOnline(); };

  ASSERT_TRUE(link.ClaimPort(PortUserModem));
  ASSERT_TRUE(link.ClaimPort(PortUserLogWindow));
  CallUntilOnline();
  EXPECT_EQ(link.ActiveUser(), PortUserModem);
  // The modem's own dialogue before online never reached the logs.
  EXPECT_TRUE(logWindow.log.isEmpty());
  device.Arrive("M3: trigger\n");
  EXPECT_EQ(logWindow.log, "M3: trigger\n");
  EXPECT_EQ(modem.ModemTicks, 0);

  // A transfer claims and releases: the port stays open while online, and
  // the modem keeps seeing every byte first.
  ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
  EXPECT_TRUE(device.flowControl);  // modem line control stays in force
  // The ACK reaches the transfer, and the zeroed counter shows that the modem saw the byte as
  // well.
  modem.ModemTicks = 500;
  device.Arrive(Hex("06"));
  EXPECT_EQ(transfer.acks, 1);
  EXPECT_EQ(modem.ModemTicks, 0);
  link.ReleasePort(PortUserBlockTransfer);
  link.ReleasePort(PortUserLogWindow);
  link.ReleasePort(PortUserModem);
  // Even with every user released, the device stays open while the modem is online.
  EXPECT_TRUE(device.open);
  EXPECT_TRUE(link.IsModemOnline());

  // Hanging up: the modem is the active user again and hears the "OK" alone.
  ASSERT_TRUE(link.ClaimPort(PortUserModem));
  ASSERT_TRUE(link.ClaimPort(PortUserLogWindow));
  // The state is forced to EscapeSent. The OK goes only to the modem, which moves it to
  // HangUpSent, and the log stays unchanged.
  modem.ModemState = ModemEscapeSent;
  device.Arrive("\r\nOK\r\n");
  EXPECT_EQ(modem.ModemState, ModemHangUpSent);
  EXPECT_EQ(logWindow.log, "M3: trigger\n");
}
}  // namespace
