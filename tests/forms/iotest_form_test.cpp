// The I/O test window offscreen: its controls, modes, poll requests, the
// display of replies, toggles with their hold-off, machine selection, the
// calibration group, closing, and its place in the main window. The link
// runs on a fake device; ticks are called directly.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "LayoutCheck.h"
#include "diagnostics/IOStatus.h"
#include "editing/MachineRecord.h"
#include "check/ImageCheck.h"
#include "link/Commands.h"
#include "link/Frame.h"
#include "support/ScriptedPrompter.h"
#include "system/SetupFields.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/app/Workspace.h"
#include "tool/diagnostics/IOTestForm.h"
#include "tool/link/ToolLink.h"
#include "unit/LinkFakes.h"

namespace {
// Keeps the low 8 bits of each int, so the values 0..255 map to bytes one for one.
QByteArray Payload(std::initializer_list<int> bytes) {
  QByteArray a;
  for (int b : bytes) a.append(char(std::uint8_t(b)));
  return a;
}

// The payloads of the frames in what was written.
std::vector<QByteArray> Frames(const QByteArray &written) {
  std::vector<QByteArray> frames;
  QByteArray p;
  bool in = false, escaped = false;
  for (char c : written) {
    const std::uint8_t b = std::uint8_t(c);
    if (!in) {
      in = b == LinkByte::STX;
      p.clear();
    } else if (escaped) {
      p.append(c);
      escaped = false;
    } else if (b == LinkByte::DLE) {
      escaped = true;
    } else if (b == LinkByte::ETX) {
      // `left(size - 1)` drops the byte collected just before ETX, so what is returned is the
      // payload the caller built.
      frames.push_back(p.left(p.size() - 1));
      in = false;
    } else {
      p.append(c);
    }
  }
  return frames;
}

// A status payload (long form unless shortened), code first.
struct Status {
  // Byte 0 is the reply code, 0x41. Tests change single bytes with Set and build the payload with
  // Long or Short.
  std::uint8_t b[14] = {0x41, 0xE0, 0, 0x20, 0, 0x5F, 0xFF, 0, 0, 21, 0, 0, 0, 61};
  Status &Set(int i, int v) {
    b[i] = std::uint8_t(v);
    return *this;
  }
  // Long has all 14 bytes. Short stops after byte 11, so bytes 12 and 13 are absent; the tests tie
  // that to the external alarm and analog pressure.
  QByteArray Long() const { return QByteArray(reinterpret_cast<const char *>(b), 14); }
  QByteArray Short() const { return QByteArray(reinterpret_cast<const char *>(b), 12); }
};

class IOTestFormTest : public ::testing::Test {
 protected:
  // closeWait is replaced, so a close records the wait it asked for instead of sleeping.
  void SetUp() override {
    ResetImage(work.EditImage());
    work.SetLink(&link);
    form.closeWait = [this](int ms) { waits.push_back(ms); };
  }
  void Open() {
    // Showing the form starts its timer and claims the port.
    form.show();
    QApplication::processEvents();
    // Written bytes are cleared, so Sent and TickSent see only frames sent after the opening.
    device.written.clear();
  }
  // Delivers the framed payload as if it came from the controller.
  void Reply(const QByteArray &payload) { device.Arrive(EncodeFrame(payload)); }
  std::vector<QByteArray> Sent() {
    // Decodes and clears in one step, so the next call sees only newer frames.
    std::vector<QByteArray> f = Frames(device.written);
    device.written.clear();
    return f;
  }
  QByteArray TickSent() {
    device.written.clear();
    // The timer slot is called directly, one tick per call, so tests count ticks without real time
    // passing.
    form.UpdateTimerTimer();
    const std::vector<QByteArray> f = Sent();
    // Returns the last frame of the tick, or an empty array when nothing was sent.
    return f.empty() ? QByteArray() : f.back();
  }
  template <class T>
  T *Find(const QString &name) {
    // A missing object is a non-fatal failure, and the caller gets null.
    T *w = form.findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  QString Text(const QString &name) { return Find<QLabel>(name)->text(); }
  // The form exposes the colour and state it gives a control as dynamic properties, which these
  // read.
  QString Colour(const QString &name) { return Find<QWidget>(name)->property("colour").toString(); }
  int State(const QString &name) { return Find<QPushButton>(name)->property("state").toInt(); }
  void Mode(const char *radio) { Find<QRadioButton>(radio)->setChecked(true); }

  // Member order matters: `device` is built before `link` and `work` before `form`, because each
  // later member is given the earlier one.
  ScriptedPrompter prompter;
  Workspace work{prompter};
  FakeDevice device;
  SerialLink link{&device};
  TIOTestForm form{work};
  std::vector<int> waits;
};
}  // namespace

TEST_F(IOTestFormTest, OpensInMonitoringWithEveryControl) {
  const char *names[] = {"MachineGroupBox", "MachineNoComboBox", "InputSignalBtn", "TriggerLockedBtn",
                         "TriggerAllInputGroupBox", "Tigger11", "Tigger86", "ResetMachine1", "Button7",
                         "TriggerGroupBox", "TriggerInput6", "TriggerInputState6", "KeyGroupBox", "KeySoapState",
                         "KeyZENOState", "LEDGroupBox", "LEDColorState", "LEDZENOState", "SoapPumpGroupBox",
                         "PumpName5", "SoapPumpState5", "SoapLevel5", "PumpAlarm5", "MiscellaneousGroupBox",
                         "WaterPumpState", "WaterInState", "AlarmOutputState", "WaterInLow", "WaterInHigh", "FuseTest",
                         "ExternAlarm", "ExternAlarmLabel", "FlowGroupBox", "FlowSignal", "ByPassState", "FlowVolume",
                         "FlowResetBtn", "MachineValveGroupBox", "MachineState1", "MachineState9", "GSMSignalLevel",
                         "PressureGroupBox", "DigitalPressure", "AnalogPressure", "AnalogPressureLabel", "ControlBox",
                         "ModeMonitor", "ModeOutput", "ModeCalibration", "ReceiveLED1", "ReceiveLED3",
                         "CalibrationGorupBox", "PumpNameCal1", "PumpStartDelay1", "PumpCalibrationTime5",
                         "CalibrationVolume3", "VolumeReduction2", "CalibationRun4", "CalibrateStateLabel1",
                         "CalibationFlush", "CalibationStop", "CalibationSave", "UpdateTimer"};
  // A missing name is reported by name, and the loop goes on.
  for (const char *n : names) EXPECT_NE(form.findChild<QObject *>(n), nullptr) << n;
  EXPECT_EQ(form.windowTitle(), "Nordvask - I/O Test");
  EXPECT_EQ(Find<QComboBox>("MachineNoComboBox")->currentText(), "All");
  // "All" plus eight machines.
  EXPECT_EQ(Find<QComboBox>("MachineNoComboBox")->count(), 9);
  EXPECT_EQ(Text("FlowVolume"), "0 ml");
  EXPECT_EQ(Text("GSMSignalLevel"), "Unknown");
  EXPECT_EQ(Text("AnalogPressure"), "0.0 bar ");
  EXPECT_EQ(Find<QLineEdit>("PumpCalibrationTime2")->text(), " 40");
  // Building the form alone does not start polling.
  EXPECT_FALSE(form.UpdateTimer->isActive());  // nothing is sent before the window shows

  Open();
  EXPECT_TRUE(Find<QRadioButton>("ModeMonitor")->isChecked());
  EXPECT_TRUE(form.UpdateTimer->isActive());
  EXPECT_EQ(form.UpdateTimer->interval(), 100);
  EXPECT_EQ(link.ActiveUser(), PortUserIOTest);
  // The receive light starts on its first lamp at opening.
  EXPECT_TRUE(Find<QFrame>("ReceiveLED1")->property("lit").toBool());
  EXPECT_FALSE(Find<QFrame>("ReceiveLED2")->property("lit").toBool());
  EXPECT_FALSE(Find<QPushButton>("SoapPumpState1")->isEnabled());
  EXPECT_TRUE(Find<QGroupBox>("MachineGroupBox")->isVisible());
  EXPECT_FALSE(Find<QGroupBox>("CalibrationGorupBox")->isVisible());
  EXPECT_TRUE(Find<QGroupBox>("TriggerAllInputGroupBox")->isVisible());
  EXPECT_FALSE(Find<QGroupBox>("TriggerGroupBox")->isVisible());
  // The calibration fields come from the image: 10 s at 60 s per 100 ml.
  EXPECT_EQ(Find<QLineEdit>("CalibrationVolume1")->text(), " 16");
  EXPECT_EQ(Find<QLineEdit>("PumpStartDelay1")->text(), QString("0") + QLocale().decimalPoint() + "0");
  // Polling alternates: a status read, then the read chosen by the input radio buttons.
  EXPECT_EQ(TickSent(), ReadStatusPayload());
  EXPECT_EQ(TickSent(), ReadInputSignalPayload());
  Find<QRadioButton>("TriggerLockedBtn")->setChecked(true);
  EXPECT_EQ(TickSent(), ReadStatusPayload());
  // After the switch, the second read is the trigger lock read.
  EXPECT_EQ(TickSent(), ReadTriggerLockPayload());
}

TEST_F(IOTestFormTest, ModesEnableOutputsAndSwapTheCalibrationGroup) {
  Open();
  // For each mode: whether the outputs are enabled, whether the machine group and the calibration
  // group show, and a command that must appear within two ticks.
  const struct {
    const char *radio;
    bool outputs, machine, calibration;
    std::uint8_t first;
  } modes[] = {{"ModeOutput", true, true, false, Command::SetOutputs},
               {"ModeCalibration", false, false, true, Command::SetOutputs},
               {"ModeMonitor", false, true, false, Command::ReadStatus}};
  for (const auto &m : modes) {
    SCOPED_TRACE(m.radio);
    // The lamp is cleared first, so the check below proves that the mode change relights it.
    Find<QFrame>("ReceiveLED1")->setProperty("lit", false);
    Mode(m.radio);
    for (const char *t : {"SoapPumpState3", "WaterPumpState", "WaterInState", "AlarmOutputState", "ByPassState",
                          "MachineState4", "MachineState9", "LEDWoolState"})
      EXPECT_EQ(Find<QPushButton>(t)->isEnabled(), m.outputs) << t;
    EXPECT_EQ(Find<QGroupBox>("MachineGroupBox")->isVisible(), m.machine);
    EXPECT_EQ(Find<QGroupBox>("CalibrationGorupBox")->isVisible(), m.calibration);
    EXPECT_TRUE(form.UpdateTimer->isActive());
    EXPECT_TRUE(Find<QFrame>("ReceiveLED1")->property("lit").toBool());
    // The light runs on from the first lamp.
    Reply(Status().Long());
    EXPECT_TRUE(Find<QFrame>("ReceiveLED2")->property("lit").toBool());
    const QByteArray first = TickSent(), second = TickSent();
    // Reads alternate, so the expected command may come on either of the two ticks.
    EXPECT_TRUE(std::uint8_t(first[0]) == m.first || std::uint8_t(second[0]) == m.first);
  }
}

TEST_F(IOTestFormTest, StatusRepliesFillTheDisplay) {
  // Pressure level 25 and flow meter count 102 are set before opening, so the form reads them with
  // its first reply.
  SetSetupByte(work.EditImage(), SystemSetup::kAnalogPressureLevel, 25);
  SetSetupByte(work.EditImage(), SystemSetup::kFlowMeterCount, 102);
  Open();
  // By-pass on with its driver warning: green "On" painted yellow.
  Reply(Status().Set(1, 0).Set(2, 0x41).Set(3, 0x21).Set(9, 0).Set(10, 0x03).Set(11, 0xFC).Set(12, 0x10).Set(13, 255).Long());
  // State 3 is the on-with-warning state, which shows "On" but in yellow.
  EXPECT_EQ(State("ByPassState"), 3);
  EXPECT_EQ(Find<QPushButton>("ByPassState")->text(), "On");
  EXPECT_EQ(Colour("ByPassState"), "yellow");
  EXPECT_EQ(State("SoapPumpState1"), 1);
  EXPECT_EQ(Colour("SoapPumpState1"), "green");
  EXPECT_EQ(State("WaterInState"), 2);
  EXPECT_EQ(State("MachineState9"), 2);
  EXPECT_EQ(Text("PumpAlarm1"), "On");
  EXPECT_EQ(Colour("PumpAlarm1"), "red");
  EXPECT_EQ(Text("FuseTest"), "OK");
  EXPECT_EQ(Colour("FuseTest"), "green");
  EXPECT_EQ(Text("SoapLevel5"), "On");
  EXPECT_EQ(Text("GSMSignalLevel"), "-113 dBm");
  EXPECT_EQ(Text("FlowVolume"), "100.0 ml");
  EXPECT_EQ(Text("ExternAlarm"), "ON");
  EXPECT_EQ(Colour("ExternAlarm"), "red");
  EXPECT_TRUE(Find<QLabel>("ExternAlarm")->isEnabled());
  EXPECT_EQ(Text("AnalogPressure"), "5.00 bar  ");
  EXPECT_EQ(Colour("AnalogPressure"), "red");
  EXPECT_TRUE(Find<QFrame>("ReceiveLED2")->property("lit").toBool());
  // The reply moved the light from lamp 1 to lamp 2.
  EXPECT_FALSE(Find<QFrame>("ReceiveLED1")->property("lit").toBool());

  // Pressure back under the hysteresis, GSM 31 and 99, fuse broken.
  Reply(Status().Set(3, 0).Set(9, 31).Set(13, 113).Long());
  EXPECT_EQ(Colour("AnalogPressure"), "red");
  EXPECT_EQ(Text("GSMSignalLevel"), "-51 dBm");
  EXPECT_EQ(Text("FuseTest"), "Fail");
  EXPECT_EQ(Colour("FuseTest"), "red");
  Reply(Status().Set(9, 99).Set(13, 112).Long());
  // Only at the lower reading does the pressure drop back to the plain face colour.
  EXPECT_EQ(Colour("AnalogPressure"), "face");
  EXPECT_EQ(Text("GSMSignalLevel"), "Unknown");
  EXPECT_EQ(Text("ExternAlarm"), "Off");
  EXPECT_EQ(Colour("ExternAlarm"), "green");
  // Three replies since opening: lamp 1 went to 2, to 3, and back to 1.
  EXPECT_TRUE(Find<QFrame>("ReceiveLED1")->property("lit").toBool());

  // The short form: no external alarm, no analog pressure.
  Reply(Status().Short());
  // Both the alarm value and its caption are disabled.
  EXPECT_FALSE(Find<QLabel>("ExternAlarm")->isEnabled());
  EXPECT_FALSE(Find<QLabel>("ExternAlarmLabel")->isEnabled());
  EXPECT_EQ(Text("ExternAlarm"), "Off");
  EXPECT_EQ(Text("AnalogPressure"), "");
  EXPECT_EQ(Text("GSMSignalLevel"), "-71 dBm");
  // A damaged reply changes nothing.
  QByteArray bad = EncodeFrame(Status().Set(9, 5).Long());
  // One bit of a byte near the frame's end is flipped, so the frame is rejected and the earlier
  // display stays.
  bad[bad.size() - 3] = char(bad[bad.size() - 3] ^ 1);
  device.Arrive(bad);
  EXPECT_EQ(Text("GSMSignalLevel"), "-71 dBm");
  // FlowMeterCount 0: no volume.
  SetSetupByte(work.EditImage(), SystemSetup::kFlowMeterCount, 0);
  Reply(Status().Set(11, 200).Long());
  EXPECT_EQ(Text("FlowVolume"), "????");
}

TEST_F(IOTestFormTest, ToggleHoldsOffRepliesForOneAndAHalfSeconds) {
  Open();
  Mode("ModeOutput");
  QTest::mouseClick(Find<QPushButton>("SoapPumpState2"), Qt::LeftButton);
  // The button turns on at the click, before the controller confirms it.
  EXPECT_EQ(State("SoapPumpState2"), 1);
  EXPECT_EQ(Find<QPushButton>("SoapPumpState2")->text(), "On");
  QByteArray sent;
  // 14 ticks of 100 ms is 1.4 s. Each reply still says off, yet the button stays on during the
  // hold-off.
  for (int tick = 1; tick <= 14; ++tick) {
    const QByteArray s = TickSent();
    if (std::uint8_t(s[0]) == Command::SetOutputs) sent = s;
    Reply(Status().Long());  // the controller has not seen it yet
    EXPECT_EQ(State("SoapPumpState2"), 1) << tick;
  }
  ASSERT_FALSE(sent.isEmpty());
  // Byte 2 carries the pump bits; 0x02 is pump 2.
  EXPECT_EQ(std::uint8_t(sent[2]), 0x02);
  TickSent();
  // The 15th tick reaches 1.5 s; the hold-off is over, and the reply's off state is taken.
  Reply(Status().Long());
  EXPECT_EQ(State("SoapPumpState2"), 0);
  // A machine valve goes to its own bit of byte 7.
  QTest::mouseClick(Find<QPushButton>("MachineState2"), Qt::LeftButton);
  QByteArray s = TickSent();
  // The click may fall on a status tick, so a second tick is tried.
  if (std::uint8_t(s[0]) != Command::SetOutputs) s = TickSent();
  ASSERT_EQ(std::uint8_t(s[0]), Command::SetOutputs);
  EXPECT_EQ(std::uint8_t(s[7]), 0x80);
}

TEST_F(IOTestFormTest, MachineSelectionShowsItsTriggerNamesKeysAndLeds) {
  MachineRecord r(work.EditImage(), 3);
  r.SetTriggerInput(1, 2);
  r.SetInputName(1, "Forvask");
  r.SetTriggerInput(2, 5);
  r.SetInputName(2, "Hovedvask");
  // Rows 1 and 4 both name input 2, and the caption comes from row 4.
  r.SetTriggerInput(4, 2);  // a later row wins
  r.SetInputName(4, "Skyl");
  r.SetTriggerInput(5, 9);  // out of range: skipped
  r.SetInputName(5, "Never");
  Open();
  auto *combo = Find<QComboBox>("MachineNoComboBox");
  // Index 3 selects the machine whose trigger inputs were set above, in place of "All".
  combo->setCurrentIndex(3);
  EXPECT_TRUE(Find<QGroupBox>("TriggerGroupBox")->isVisible());
  EXPECT_TRUE(Find<QGroupBox>("KeyGroupBox")->isVisible());
  EXPECT_TRUE(Find<QGroupBox>("LEDGroupBox")->isVisible());
  EXPECT_FALSE(Find<QGroupBox>("TriggerAllInputGroupBox")->isVisible());
  EXPECT_FALSE(Find<QRadioButton>("InputSignalBtn")->isVisible());
  const char *captions[] = {"Input 1", "Skyl", "Input 3", "Input 4", "Hovedvask", "Input 6"};
  // Inputs with no row keep "Input n"; inputs 2 and 5 take their row names.
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(Text(QString("TriggerInput%1").arg(i)), captions[i - 1]);
  TickSent();
  // The second tick asks for the trigger inputs of the selected machine.
  EXPECT_EQ(TickSent(), ReadTriggerInputsPayload(2));
  // A trigger input reply; the lines below show the states it gives the input, key and LED labels.
  Reply(Payload({0x43, 2, 0x05, 0x12, 0x0A, 0}));
  EXPECT_EQ(Text("TriggerInputState2"), "On");
  EXPECT_EQ(Text("TriggerInputState5"), "On");
  EXPECT_EQ(Text("TriggerInputState1"), "Off");
  EXPECT_EQ(Text("KeyLevelState"), "On");
  EXPECT_EQ(Text("KeyZENOState"), "On");
  EXPECT_EQ(Text("KeySoapState"), "Off");
  EXPECT_EQ(State("LEDColorState"), 1);
  EXPECT_EQ(State("LEDWoolState"), 1);
  EXPECT_EQ(State("LEDWhiteState"), 0);
  // Control outputs: the LEDs of the machine go out with SetKeyboardLeds.
  Mode("ModeOutput");
  QTest::mouseClick(Find<QPushButton>("LEDHighState"), Qt::LeftButton);
  TickSent();
  // The value sent combines the clicked LED with the ones the reply left lit.
  EXPECT_EQ(TickSent(), SetKeyboardLedsPayload(2, 0x0D));

  // A machine without trigger inputs keeps the six plain captions.
  combo->setCurrentIndex(7);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(Text(QString("TriggerInput%1").arg(i)), QString("Input %1").arg(i));
  // Back to "All": the all-input group and the input radio buttons return, and the LED group
  // hides.
  combo->setCurrentIndex(0);
  EXPECT_TRUE(Find<QGroupBox>("TriggerAllInputGroupBox")->isVisible());
  EXPECT_TRUE(Find<QRadioButton>("TriggerLockedBtn")->isVisible());
  EXPECT_FALSE(Find<QGroupBox>("LEDGroupBox")->isVisible());
}

TEST_F(IOTestFormTest, TriggerRepliesAndResetButtons) {
  Open();
  Reply(Payload({0x49, 0x01, 0, 0, 0, 0, 0, 0, 0x20, 0}));
  EXPECT_EQ(Text("Tigger11"), "On");
  // One reply sets labels for several machines and inputs.
  EXPECT_EQ(Text("Tigger86"), "On");
  EXPECT_EQ(Text("Tigger12"), "Off");
  Reply(Payload({0x4A, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Text("Tigger12"), "Yes");
  EXPECT_EQ(Colour("Tigger12"), "green");
  EXPECT_EQ(Text("Tigger11"), "No");
  // The trigger lock reply uses Yes/No, with white for No.
  EXPECT_EQ(Colour("Tigger11"), "white");

  Find<QPushButton>("ResetMachine1")->click();
  Find<QPushButton>("Button7")->click();
  Find<QPushButton>("FlowResetBtn")->click();
  // Button clicks send at once, not on a tick, so exactly three frames are waiting.
  const std::vector<QByteArray> sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], ResetMachinePayload(1));
  // Button7 resets machine 8.
  EXPECT_EQ(sent[1], ResetMachinePayload(8));
  EXPECT_EQ(sent[2], ResetFlowCounterPayload());
}

TEST_F(IOTestFormTest, PumpNamesFollowTheWorkspace) {
  work.SetPumpNames({"Hvid", "Blege", "Skylle", "Kulør", "Uld"});
  // Each name reaches both the test label and the calibration label at once, without reopening the
  // form.
  EXPECT_EQ(Text("PumpName4"), "Kulør");
  EXPECT_EQ(Text("PumpNameCal4"), "Kulør");
  work.SetPumpNames({"Hvid", "Blege", "Rinse", "Kulør", ""});
  EXPECT_EQ(Text("PumpName3"), "Rinse");
  EXPECT_EQ(Text("PumpNameCal3"), "Rinse");
  // An empty name falls back to "Pump n".
  EXPECT_EQ(Text("PumpName5"), "Pump 5");
}

TEST_F(IOTestFormTest, CalibrationRunStopAndSave) {
  SetSetupByte(work.EditImage(), SystemSetup::kFlowMeterCount, 102);
  Open();
  Mode("ModeCalibration");
  // Keys: digits only in the time; Enter validates.
  auto *time = Find<QLineEdit>("PumpCalibrationTime1");
  time->setFocus();
  time->selectAll();
  // Letters are dropped, and "4" replaces the selected text.
  QTest::keyClicks(time, "a4x");
  EXPECT_EQ(time->text(), "4");
  QTest::keyClick(time, Qt::Key_Return);
  // 4 s is refused with a notice through the prompter.
  EXPECT_EQ(prompter.Texts(), QStringList{"Calibration volume less than 5 [ml]"});
  EXPECT_TRUE(form.UpdateTimer->isActive());  // stopped for the notice, running again
  // The time is raised to 5 s, and the volume is recomputed: 5 s at 60 s per 100 ml is 8.3 ml,
  // shown as 8.
  EXPECT_EQ(time->text(), "  5");
  EXPECT_EQ(Find<QLineEdit>("CalibrationVolume1")->text(), "  8");
  // Three backspaces clear "  5" before 10 is typed.
  QTest::keyClicks(time, "\b\b\b10");
  QTest::keyClick(time, Qt::Key_Enter);
  EXPECT_EQ(time->text(), " 10");

  Find<QPushButton>("CalibationRun1")->click();
  // While a run is on, the other run buttons and Save are disabled.
  EXPECT_FALSE(Find<QPushButton>("CalibationRun3")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("CalibationSave")->isEnabled());
  EXPECT_EQ(Text("FlowVolume"), "0");
  std::vector<QByteArray> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // The run begins by resetting the flow counter and sends nothing else until the next tick.
  EXPECT_EQ(sent[0], ResetFlowCounterPayload());
  // 12 ticks below 0.5 ml, then the flow: start delay 1,2.
  for (int i = 0; i < 12; ++i) {
    Reply(Status().Set(5, 0x40).Long());  // water low shows on: no filling
    const QByteArray s = TickSent();
    ASSERT_EQ(std::uint8_t(s[0]), Command::SetOutputs);
    EXPECT_EQ(std::uint8_t(s[2]), 0x41);  // pump 1 and the by-pass
    EXPECT_EQ(std::uint8_t(s[7]), 0x20);  // machine 1's valve
  }
  EXPECT_EQ(Text("CalibrateStateLabel1"), "Start delay,  timer:  1.8 [s]");
  // The first flow arrives after 12 ticks.
  Reply(Status().Set(5, 0x40).Set(11, 10).Long());
  TickSent();
  // 12 ticks of 100 ms give the start delay, 1.2 s.
  EXPECT_EQ(Find<QLineEdit>("PumpStartDelay1")->text(), QString("1") + QLocale().decimalPoint() + "2");
  TickSent();
  EXPECT_EQ(Text("CalibrateStateLabel1"), "Calibrate pump 1,  timer:  9.9 [s]");
  // Stop ends the run with everything off.
  Find<QPushButton>("CalibationStop")->click();
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // The code 0x40 with every output byte zero.
  EXPECT_EQ(sent[0], Payload({0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(Find<QPushButton>("CalibationRun3")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("CalibationSave")->isEnabled());

  // Save: 163 ml in 10 s is 6 s per 100 ml; the system setup editor is told.
  auto *volume = Find<QLineEdit>("CalibrationVolume1");
  volume->setFocus();
  volume->selectAll();
  QTest::keyClicks(volume, "163");
  QTest::keyClick(volume, Qt::Key_Return);
  // Counts how often the workspace reports a change of system setup to its editors.
  QSignalSpy shown(&work, &Workspace::SystemSetupChanged);
  work.SetModified(false);
  Find<QPushButton>("CalibationSave")->click();
  EXPECT_EQ(shown.count(), 1);
  EXPECT_TRUE(work.Modified());
  EXPECT_EQ(work.UndoStack().undoText(), "calibration Save");  // an undo step of its own
  const int steps = work.UndoStack().count();
  EXPECT_EQ(SetupByte(work.Image(), PumpField(SystemSetup::kPumpMaxTime, 1)), 6);
  // The start delay is stored in tenths: 1.2 s is 12.
  EXPECT_EQ(SetupByte(work.Image(), PumpField(SystemSetup::kStartDelayTime, 1)), 12);
  // The setup block is still valid after the calibration fields were written into it.
  EXPECT_TRUE(work.Image().BlockValid(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize));

  // A capacity out of range asks; Abort leaves the image as it was.
  volume->setText(" 15");
  Find<QLineEdit>("PumpCalibrationTime1")->setText(" 40");
  const ControllerImage before = work.Image();
  prompter.Answer(Prompter::Abort);
  Find<QPushButton>("CalibationSave")->click();
  EXPECT_EQ(prompter.Texts().back(), "Calibration more than 267 sec. for 100ml");
  // Abort writes nothing, signals nothing and adds no undo step.
  EXPECT_TRUE(work.Image() == before);
  EXPECT_EQ(shown.count(), 1);
  EXPECT_EQ(work.UndoStack().count(), steps);
}

TEST_F(IOTestFormTest, ClosingSendsEverythingOffWaitsAndReleasesThePort) {
  Open();
  Mode("ModeOutput");
  // Turns an output on, so the close has something to switch off.
  QTest::mouseClick(Find<QPushButton>("WaterPumpState"), Qt::LeftButton);
  ASSERT_EQ(std::uint8_t(TickSent()[0]), Command::SetOutputs);
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.UpdateTimer->isActive());
  // One wait of 1000 ms, after the off frame, before the port is let go.
  EXPECT_EQ(waits, std::vector<int>{1000});
  const std::vector<QByteArray> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // A single SetOutputs with every output off.
  EXPECT_EQ(sent[0], SetOutputsPayload(OutputBytes{}));
  EXPECT_EQ(link.PortUsers() & PortUserIOTest, 0);

  // Opened again: Monitoring, the port claimed; closing from Monitoring
  // with nothing on sends nothing.
  Open();
  // A new opening starts in Monitoring again, whatever mode it was closed in.
  EXPECT_TRUE(Find<QRadioButton>("ModeMonitor")->isChecked());
  EXPECT_EQ(link.ActiveUser(), PortUserIOTest);
  form.close();
  EXPECT_TRUE(Sent().empty());
  // Closing waits even when it sends nothing.
  EXPECT_EQ(waits.size(), 2u);
  // No user is left on the port.
  EXPECT_EQ(link.PortUsers(), 0);
}

TEST(IOTestInTheMainWindow, F10OpensItAndSystemSetupClosesIt) {
  ScriptedPrompter prompter;
  TMainForm main(&prompter);
  main.NewImage();
  // Built at its first opening, not at start-up; the items that close it
  // build nothing.
  main.Action("SetupBtn")->trigger();
  // Closes the system form again, if it was built.
  if (auto *system = main.findChild<QWidget *>("SystemForm")) system->close();
  // Opening the system setup did not build the I/O test form.
  EXPECT_EQ(main.findChild<TIOTestForm *>(), nullptr);
  // Pump names changed before then reach its labels.
  QStringList names = main.Work().PumpNames();
  ASSERT_EQ(names.size(), 5);
  names[2] = "Skyl 3";
  main.Work().SetPumpNames(names);
  main.Link()->UseSimulator(true);
  QAction *item = main.Action("IOTestBtn");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  // Window builds the form when it does not exist yet.
  auto *form = qobject_cast<TIOTestForm *>(main.Window("IOTestForm"));
  ASSERT_NE(form, nullptr);
  // The real wait is skipped, so closing does not stall the test.
  form->closeWait = [](int) {};
  // F10 is handled by the main window, which reports that it took the key.
  EXPECT_TRUE(main.FormKeyDown(Qt::Key_F10, Qt::NoModifier));
  EXPECT_EQ(main.findChild<TIOTestForm *>(), form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->UpdateTimer->isActive());
  // Pump names of the image, and the one changed before it was built.
  EXPECT_EQ(form->findChild<QLabel *>("PumpName2")->text(), "Blege");
  EXPECT_EQ(form->findChild<QLabel *>("PumpName3")->text(), "Skyl 3");
  // Opening the system setup closes the I/O test form and stops its polling.
  main.Action("SetupBtn")->trigger();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->UpdateTimer->isActive());
  QWidget *system = main.findChild<QWidget *>("SystemForm");
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(system->isVisible());
  system->close();
  // Opening it again closes nothing else.
  main.Action("IOTestBtn")->trigger();
  EXPECT_TRUE(form->isVisible());
  form->close();
}

TEST(IOTestLayout, EveryModeShowsItsCaptionsUnclippedOnALaptopScreen) {
  ScriptedPrompter prompter;
  Workspace work(prompter);
  ResetImage(work.EditImage());
  work.SetPumpNames({"Hvid", "Blege", "Skylle", "Kulør", "Uld"});
  MachineRecord r(work.EditImage(), 1);
  r.SetTriggerInput(1, 1);
  r.SetInputName(1, "Hovedvask ekstra");
  FakeDevice device;
  SerialLink link(&device);
  work.SetLink(&link);
  TIOTestForm form(work);
  form.closeWait = [](int) {};
  form.show();
  QApplication::processEvents();
  // Long texts where they can be long.
  device.Arrive(EncodeFrame(Status().Set(1, 0).Set(2, 0xFF).Set(9, 0).Set(10, 0xFF).Set(11, 0xFF).Set(13, 255).Long()));
  SetSetupByte(work.EditImage(), SystemSetup::kFlowMeterCount, 102);
  const QString dir = qEnvironmentVariable("KT750_SCREENSHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  const struct {
    const char *radio, *file;
    int machine;
  } modes[] = {{"ModeMonitor", "iotest-1-monitoring", 0},
               {"ModeOutput", "iotest-2-control-outputs", 1},
               {"ModeCalibration", "iotest-3-calibration", 0}};
  for (const auto &m : modes) {
    SCOPED_TRACE(m.radio);
    // Output mode is checked with machine 1, so the LED and key groups show as well.
    form.findChild<QComboBox *>("MachineNoComboBox")->setCurrentIndex(m.machine);
    form.findChild<QRadioButton *>(m.radio)->setChecked(true);
    // The longest calibration state text is set, so it is measured too.
    form.findChild<QLabel *>("CalibrateStateLabel1")->setText("Pump 5 calibrated, Volume :  999.9 [ml] - Ready");
    // The form is sized to its contents for this mode before the bounds and the captions are
    // checked.
    form.adjustSize();
    QApplication::processEvents();
    // The frame must fit within 1280 by 680.
    EXPECT_LE(form.frameGeometry().width(), 1280);
    EXPECT_LE(form.frameGeometry().height(), 680);
    EXPECT_EQ(ClippedCaptions(&form).join("\n").toStdString(), "");
    if (!dir.isEmpty()) {
      const QString file = QString("%1/%2.png").arg(dir, m.file);
      EXPECT_TRUE(form.grab().save(file)) << file.toStdString();
    }
  }
  form.close();
}
