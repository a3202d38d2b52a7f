/*
 * An I/O test window for the controller, run by a poll timer. Each tick asks monitor_ for the next
 * request, and Send records it and sends it over the workspace link. HandleReplyFrame passes
 * replies to the monitor and redraws the part that kind of reply covers: status, one machine, or
 * all triggers. Three radio buttons set the mode: Monitoring, Control outputs (the toggles are
 * enabled, and a click flips the monitor's output or LED state), and Calibration (the left stack
 * shows the pump calibration grid, and calibration_ is ticked with the water-level inputs). The
 * first show claims the port and loads the captions and calibration fields. Close stops polling
 * and calibration, switches hand-set outputs off, waits, and releases the port unless the window
 * was opened again meanwhile. Indicators keep their drawn state in dynamic properties, so repeated
 * replies restyle only what changed.
 */
#include "tool/diagnostics/IOTestForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "editing/MachineRecord.h"
#include "link/Commands.h"
#include "system/SetupFields.h"
#include "tool/widgets/TypingFilter.h"

namespace {
// ColourName maps these four colours to names kept in each widget's "colour" property, so a redraw
// can tell whether the colour changed.
const QColor kGreen(0, 200, 0);
const QColor kWhite(Qt::white);
const QColor kYellow(255, 230, 0);
const QColor kRed(230, 0, 0);

// Matching is exact QColor equality; any other colour gives "face", the same name the analog
// pressure label starts with.
QString ColourName(const QColor &c) {
  if (c == kGreen) return "green";
  if (c == kWhite) return "white";
  if (c == kYellow) return "yellow";
  if (c == kRed) return "red";
  return "face";
}

QGroupBox *Group(const QString &name, const QString &title, QWidget *parent) {
  auto *g = new QGroupBox(title, parent);
  // An empty name leaves the box's object name unset.
  if (!name.isEmpty()) g->setObjectName(name);
  return g;
}

}  // namespace

TIOTestForm::TIOTestForm(Workspace &work, QWidget *parent)
    : QWidget(parent, Qt::Window), work_(work), calibration_(work.EditImage(), *this, QLocale().decimalPoint().at(0)) {
  setObjectName("IOTestForm");
  setWindowTitle("Nordvask - I/O Test");

  auto *layout = new QHBoxLayout(this);
  auto *left = new QStackedWidget(this);
  // Stack page 0 is the machine group and page 1 the calibration group; ApplyMode switches between
  // them by widget.
  left->addWidget(BuildMachineGroup());
  left->addWidget(BuildCalibrationGroup());
  layout->addWidget(left, 0, Qt::AlignTop);
  layout->addWidget(BuildOutputsColumn(), 0, Qt::AlignTop);
  layout->addStretch(1);

  UpdateTimer = new QTimer(this);
  UpdateTimer->setObjectName("UpdateTimer");
  UpdateTimer->setInterval(kUpdateMs);
  connect(UpdateTimer, &QTimer::timeout, this, &TIOTestForm::UpdateTimerTimer);

  // The default wait spins a local event loop for `ms` milliseconds with user input excluded:
  // timers and link events still run, but clicks and keys are not delivered during the wait.
  closeWait = [](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  };

  // Escape closes the window whichever control has the focus.
  for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
  connect(&work_, &Workspace::UpdatePumpNames, this, &TIOTestForm::UpdatePumpNames);
  // A new image while the window is open and no run is going on: the
  // calibration fields show the new image's values.
  connect(&work_, &Workspace::ImageReplaced, this, [this] {
    // A run in progress keeps its own values: the reload happens only when the window is open and
    // the calibration is Ready.
    if (opened_ && calibration_.State() == CalibrationState::Ready) calibration_.Load();
  });
  UpdatePumpNames();
  // Monitoring's enabling until the first show, which starts the timer.
  {
    // The blocker keeps the check from calling ModeClick, which would start the poll timer before
    // the window is opened.
    const QSignalBlocker blocker(modeMonitor_);
    modeMonitor_->setChecked(true);
  }
  // The mode is set directly and the toggles disabled, as ApplyMode would do for Monitoring.
  monitor_.Mode = IOTestMode::Monitoring;
  for (QPushButton *b : outputs_) b->setEnabled(false);
  for (QPushButton *b : leds_) b->setEnabled(false);
}

// The main window's children go after its workspace and its link.
TIOTestForm::~TIOTestForm() = default;

// --- Building ----------------------------------------------------------------------

QLabel *TIOTestForm::Caption(const QString &text, QWidget *parent, const QString &name) {
  auto *l = new QLabel(text, parent);
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

QLabel *TIOTestForm::Indicator(const QString &name, QWidget *parent) {
  auto *l = new QLabel("Off", parent);
  l->setObjectName(name);
  l->setAlignment(Qt::AlignCenter);
  // The minimum width is the width of "Fail" plus 24 pixels of margin.
  l->setMinimumWidth(l->fontMetrics().horizontalAdvance("Fail") + 24);
  // "on" starts false to match the white "Off" drawn here, so SetIndicator's cache agrees with
  // what is shown.
  l->setProperty("on", false);
  SetLabel(l, "Off", kWhite);
  return l;
}

QPushButton *TIOTestForm::Toggle(const QString &name, QWidget *parent) {
  auto *b = new QPushButton("Off", parent);
  b->setObjectName(name);
  // Toggles never take the keyboard focus, so a click leaves the focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  b->setMinimumWidth(b->fontMetrics().horizontalAdvance("Off") + 30);
  // The state starts at -1 so that the DrawToggle call below is not skipped by its equality check.
  b->setProperty("state", -1);
  DrawToggle(b, 0);
  return b;
}

QWidget *TIOTestForm::BuildMachineGroup() {
  machineGroup_ = Group("MachineGroupBox", " Machine Trigger ", nullptr);
  auto *v = new QVBoxLayout(machineGroup_);
  auto *top = new QHBoxLayout;
  machineNo_ = new QComboBox(machineGroup_);
  machineNo_->setObjectName("MachineNoComboBox");
  machineNo_->addItem("All");
  // Index 0 is "All" and index m is machine m; MachineNoComboBoxChange uses the index directly as
  // the machine number.
  for (int m = 1; m <= Region::kMachineCount; ++m) machineNo_->addItem(QString(" %1").arg(m));
  connect(machineNo_, &QComboBox::currentIndexChanged, this, [this] { MachineNoComboBoxChange(); });
  inputSignalBtn_ = new QRadioButton("Input signal", machineGroup_);
  inputSignalBtn_->setObjectName("InputSignalBtn");
  inputSignalBtn_->setChecked(true);
  triggerLockedBtn_ = new QRadioButton("Trigger locked", machineGroup_);
  triggerLockedBtn_->setObjectName("TriggerLockedBtn");
  // The monitor reads TriggerLocked; Input signal is the other button of the pair.
  connect(triggerLockedBtn_, &QRadioButton::toggled, this, [this](bool on) { monitor_.TriggerLocked = on; });
  top->addWidget(machineNo_);
  top->addWidget(inputSignalBtn_);
  top->addWidget(triggerLockedBtn_);
  top->addStretch(1);
  v->addLayout(top);

  // All machines: six inputs each, and a Reset per machine.
  triggerAllGroup_ = Group("TriggerAllInputGroupBox", " Trigger inputs ", machineGroup_);
  auto *all = new QGridLayout(triggerAllGroup_);
  for (int i = 1; i <= Machine::kInputCount; ++i) {
    auto *h = Caption(QString("Input %1").arg(i), triggerAllGroup_);
    h->setAlignment(Qt::AlignCenter);
    all->addWidget(h, 0, i);
  }
  for (int m = 1; m <= Region::kMachineCount; ++m) {
    all->addWidget(Caption(QString("Machine %1").arg(m), triggerAllGroup_), m, 0);
    for (int i = 1; i <= Machine::kInputCount; ++i) {
      // Each indicator is named by its machine and input digits, e.g. machine 3, input 5 gives
      // "Tigger35".
      tigger_[std::size_t(m - 1)][std::size_t(i - 1)] = Indicator(QString("Tigger%1%2").arg(m).arg(i), triggerAllGroup_);
      all->addWidget(tigger_[std::size_t(m - 1)][std::size_t(i - 1)], m, i);
    }
    auto *reset = new QPushButton("Reset", triggerAllGroup_);
    // Machine 1's button is "ResetMachine1" and the others are "Button" plus one less than the
    // machine, e.g. machine 4 gives "Button3". The tag property holds the machine number the click
    // sends.
    reset->setObjectName(m == 1 ? QString("ResetMachine1") : QString("Button%1").arg(m - 1));
    reset->setProperty("tag", m);
    connect(reset, &QPushButton::clicked, this, [this, reset] { Send(ResetMachinePayload(reset->property("tag").toInt())); });
    all->addWidget(reset, m, 7);
  }
  v->addWidget(triggerAllGroup_);

  // One machine: its inputs with the trigger names, its keys and LEDs.
  auto *single = new QHBoxLayout;
  triggerGroup_ = Group("TriggerGroupBox", " Trigger ", machineGroup_);
  auto *tg = new QGridLayout(triggerGroup_);
  for (int i = 1; i <= Machine::kInputCount; ++i) {
    triggerInput_[std::size_t(i - 1)] = Caption(QString("Input %1").arg(i), triggerGroup_, QString("TriggerInput%1").arg(i));
    // Room for a trigger name of 16 characters.
    triggerInput_[std::size_t(i - 1)]->setMinimumWidth(triggerInput_[0]->fontMetrics().horizontalAdvance("Hovedvask ekstra") + 8);
    triggerInputState_[std::size_t(i - 1)] = Indicator(QString("TriggerInputState%1").arg(i), triggerGroup_);
    tg->addWidget(triggerInput_[std::size_t(i - 1)], i - 1, 0);
    tg->addWidget(triggerInputState_[std::size_t(i - 1)], i - 1, 1);
  }
  single->addWidget(triggerGroup_, 0, Qt::AlignTop);

  keyGroup_ = Group("KeyGroupBox", " Key  ", machineGroup_);
  auto *kg = new QGridLayout(keyGroup_);
  const struct {
    MachineKey key;
    const char *name, *caption;
  } keys[] = {{KeySoap, "KeySoapState", "Soap"},
              {KeyLevel, "KeyLevelState", "Level"},
              {KeySkylle, "KeySkylleState", "Skylle"},
              {KeyZENO, "KeyZENOState", "ZENO"}};
  int row = 0;
  for (const auto &k : keys) {
    // keys_ is indexed by the MachineKey value, so each indicator sits where ShowSingleMachine
    // looks for it.
    keys_[k.key] = Indicator(k.name, keyGroup_);
    kg->addWidget(Caption(k.caption, keyGroup_), row, 0);
    kg->addWidget(keys_[k.key], row++, 1);
  }
  single->addWidget(keyGroup_, 0, Qt::AlignTop);

  ledGroup_ = Group("LEDGroupBox", " LED  ", machineGroup_);
  auto *lg = new QGridLayout(ledGroup_);
  const struct {
    KeyboardLed led;
    const char *name, *caption;
  } ledRows[] = {{LedColor, "LEDColorState", "Color"},   {LedWhite, "LEDWhiteState", "White"},
                 {LedWool, "LEDWoolState", "Wool"},      {LedHigh, "LEDHighState", "High"},
                 {LedMiddle, "LEDMiddleState", "Middle"}, {LedLow, "LEDLowState", "Low"},
                 {LedSkylle, "LEDSkylleState", "Skylle"}, {LedZENO, "LEDZENOState", "ZENO"}};
  row = 0;
  for (const auto &l : ledRows) {
    QPushButton *b = Toggle(l.name, ledGroup_);
    leds_[l.led] = b;
    const KeyboardLed led = l.led;
    // A click flips the LED in the monitor's state and redraws every LED from that state; the
    // button holds no state of its own.
    connect(b, &QPushButton::clicked, this, [this, led] {
      monitor_.ToggleLed(led);
      DrawLeds();
    });
    lg->addWidget(Caption(l.caption, ledGroup_), row, 0);
    lg->addWidget(b, row++, 1);
  }
  single->addWidget(ledGroup_, 0, Qt::AlignTop);
  single->addStretch(1);
  v->addLayout(single);
  v->addStretch(1);
  // The single-machine groups start hidden, which matches the "All" entry selected first.
  triggerGroup_->hide();
  keyGroup_->hide();
  ledGroup_->hide();
  return machineGroup_;
}

QWidget *TIOTestForm::BuildCalibrationGroup() {
  calibrationGroup_ = Group("CalibrationGorupBox", " Calibration ", nullptr);
  auto *v = new QVBoxLayout(calibrationGroup_);
  auto *grid = new QGridLayout;
  const char *headings[] = {"Name", "Start delay\ntime [s]", "Calibration\ntime [s]", "Calibration\nvol. [ml]",
                            "Volume\nReduction [ml]"};
  for (int c = 0; c < int(std::size(headings)); ++c) {
    auto *h = Caption(headings[c], calibrationGroup_);
    h->setAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignBottom : Qt::AlignCenter);
    grid->addWidget(h, 0, c);
  }
  const struct {
    CalibrationField field;
    const char *name;
  } columns[] = {{CalibrationField::StartDelay, "PumpStartDelay"},
                 {CalibrationField::Time, "PumpCalibrationTime"},
                 {CalibrationField::Volume, "CalibrationVolume"},
                 {CalibrationField::Reduction, "VolumeReduction"}};
  // One row per pump: its name, four edits in the order of `columns`, and a Run button in column
  // 5.
  for (int p = 1; p <= SystemSetup::kPumpCount; ++p) {
    pumpNameCal_[std::size_t(p - 1)] = Caption(QString("Pump %1").arg(p), calibrationGroup_, QString("PumpNameCal%1").arg(p));
    grid->addWidget(pumpNameCal_[std::size_t(p - 1)], p, 0);
    int c = 1;
    for (const auto &col : columns) {
      auto *e = new QLineEdit(calibrationGroup_);
      e->setObjectName(QString("%1%2").arg(col.name).arg(p));
      // Typing is limited to the field width; FieldChanged can show a longer value set from
      // elsewhere.
      e->setMaxLength(PumpCalibration::kFieldWidth);
      e->setAlignment(Qt::AlignRight);
      e->setFixedWidth(e->fontMetrics().horizontalAdvance("0000") + 16);
      // The edits start with calibration_'s current text; Opened loads the image's values later.
      e->setText(calibration_.Text(col.field, p));
      // calibrationEdits_ maps each edit to its field and pump. The event filter, CalibrationEdit
      // and the Save click rely on this map.
      calibrationEdits_.insert(e, {col.field, p});
      const CalibrationField field = col.field;
      // Control keys (Backspace) pass; Return leaves the field (see eventFilter).
      FilterTyping(e, [this, field](QChar c) {
        return !c.isPrint() || PumpCalibration::AcceptsKey(field, c, calibration_.DecimalSeparator()) ? Typing::Pass
                                                                                                       : Typing::Refuse;
      });
      // The edit is the working copy: every change of its text reaches the calibration.
      connect(e, &QLineEdit::textChanged, this, [this, field, p](const QString &t) { calibration_.SetText(field, p, t); });
      grid->addWidget(e, p, c++, Qt::AlignCenter);
    }
    auto *run = new QPushButton("Run", calibrationGroup_);
    // CalibationRunClick reads the pump from the last character of this name, e.g.
    // "CalibationRun3" gives pump 3.
    run->setObjectName(QString("CalibationRun%1").arg(p));
    connect(run, &QPushButton::clicked, this, [this, run] { CalibationRunClick(run->objectName()); });
    runButtons_[std::size_t(p - 1)] = run;
    grid->addWidget(run, p, 5);
  }
  v->addLayout(grid);
  calibrateStateLabel_ = Caption("Ready", calibrationGroup_, "CalibrateStateLabel1");
  // The minimum width fits the longest status text.
  calibrateStateLabel_->setMinimumWidth(
      calibrateStateLabel_->fontMetrics().horizontalAdvance("Pump 5 calibrated, Volume :  999.9 [ml] - Ready"));
  v->addWidget(calibrateStateLabel_);
  auto *buttons = new QHBoxLayout;
  auto *flush = new QPushButton("Flush", calibrationGroup_);
  flush->setObjectName("CalibationFlush");
  connect(flush, &QPushButton::clicked, this, [this] { calibration_.Flush(); });
  auto *stop = new QPushButton("Stop", calibrationGroup_);
  stop->setObjectName("CalibationStop");
  connect(stop, &QPushButton::clicked, this, [this] { StopCalibration(); });
  saveButton_ = new QPushButton("Save", calibrationGroup_);
  saveButton_->setObjectName("CalibationSave");
  connect(saveButton_, &QPushButton::clicked, this, &TIOTestForm::CalibationSaveClick);
  buttons->addWidget(flush);
  buttons->addWidget(stop);
  buttons->addWidget(saveButton_);
  buttons->addStretch(1);
  v->addLayout(buttons);
  v->addStretch(1);
  return calibrationGroup_;
}

QWidget *TIOTestForm::BuildOutputsColumn() {
  auto *column = new QWidget(this);
  auto *h = new QHBoxLayout(column);
  h->setContentsMargins(0, 0, 0, 0);
  auto *first = new QVBoxLayout;
  auto *second = new QVBoxLayout;
  h->addLayout(first);
  h->addLayout(second);

  // Creates an output toggle, records it in outputs_ at its IOOutput index, and makes a click flip
  // that output in the monitor and redraw all outputs.
  auto output = [this](IOOutput o, const QString &name, QWidget *parent) {
    QPushButton *b = Toggle(name, parent);
    outputs_[o] = b;
    connect(b, &QPushButton::clicked, this, [this, o] {
      monitor_.Toggle(o);
      DrawOutputs();
    });
    return b;
  };

  auto *soap = Group("SoapPumpGroupBox", " Soap pump ", column);
  auto *sg = new QGridLayout(soap);
  const char *soapHeads[] = {"State", "Level", "Alarm"};
  for (int c = 0; c < 3; ++c) {
    auto *l = Caption(soapHeads[c], soap);
    l->setAlignment(Qt::AlignCenter);
    sg->addWidget(l, 0, c + 1);
  }
  for (int p = 1; p <= SystemSetup::kPumpCount; ++p) {
    pumpName_[std::size_t(p - 1)] = Caption(QString("Pump %1").arg(p), soap, QString("PumpName%1").arg(p));
    sg->addWidget(pumpName_[std::size_t(p - 1)], p, 0);
    // Soap pump outputs follow one another from OutSoapPump1, so pump 2 is OutSoapPump1 + 1.
    sg->addWidget(output(IOOutput(OutSoapPump1 + p - 1), QString("SoapPumpState%1").arg(p), soap), p, 1);
    soapLevel_[std::size_t(p - 1)] = Indicator(QString("SoapLevel%1").arg(p), soap);
    pumpAlarm_[std::size_t(p - 1)] = Indicator(QString("PumpAlarm%1").arg(p), soap);
    sg->addWidget(soapLevel_[std::size_t(p - 1)], p, 2);
    sg->addWidget(pumpAlarm_[std::size_t(p - 1)], p, 3);
  }
  first->addWidget(soap);

  auto *misc = Group("MiscellaneousGroupBox", " Miscellaneous ", column);
  auto *mg = new QGridLayout(misc);
  int row = 0;
  // `row` is captured by reference and advances with each call, so the rows stack in call order.
  auto miscRow = [&](const QString &caption, QWidget *w, const QString &captionName = QString()) {
    QLabel *c = Caption(caption, misc, captionName);
    mg->addWidget(c, row, 0);
    mg->addWidget(w, row++, 1);
    return c;
  };
  miscRow("Water pump", output(OutWaterPump, "WaterPumpState", misc));
  miscRow("Water input", output(OutWaterIn, "WaterInState", misc));
  miscRow("Alarm", output(OutAlarm, "AlarmOutputState", misc));
  waterInLow_ = Indicator("WaterInLow", misc);
  miscRow("Water low", waterInLow_);
  waterInHigh_ = Indicator("WaterInHigh", misc);
  miscRow("Water high", waterInHigh_);
  fuseTest_ = Indicator("FuseTest", misc);
  miscRow("Fuse test", fuseTest_);
  externAlarm_ = Indicator("ExternAlarm", misc);
  // The extern alarm caption is kept so ShowStatus can enable or disable it with the indicator.
  externAlarmLabel_ = miscRow("Extern alarm", externAlarm_, "ExternAlarmLabel");
  first->addWidget(misc);

  auto *control = Group("ControlBox", " Control ", column);
  auto *cg = new QGridLayout(control);
  modeMonitor_ = new QRadioButton("Monitoring", control);
  modeMonitor_->setObjectName("ModeMonitor");
  modeOutput_ = new QRadioButton("Control outputs", control);
  modeOutput_->setObjectName("ModeOutput");
  modeCalibration_ = new QRadioButton("Calibration", control);
  modeCalibration_->setObjectName("ModeCalibration");
  cg->addWidget(modeMonitor_, 0, 0);
  cg->addWidget(modeOutput_, 1, 0);
  cg->addWidget(modeCalibration_, 2, 0);
  auto *lamps = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    auto *lamp = new QFrame(control);
    lamp->setObjectName(QString("ReceiveLED%1").arg(i + 1));
    lamp->setFixedSize(14, 14);
    receiveLed_[std::size_t(i)] = lamp;
    lamps->addWidget(lamp);
  }
  cg->addLayout(lamps, 0, 1, Qt::AlignRight | Qt::AlignTop);
  // A value of 0 matches no lamp, so all three start dark.
  SetLamp(0);
  // toggled fires for the button that is unchecked as well as the one that is checked; only `on`
  // acts, so one change calls ModeClick once.
  connect(modeMonitor_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) ModeClick(IOTestMode::Monitoring);
  });
  connect(modeOutput_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) ModeClick(IOTestMode::ControlOutputs);
  });
  connect(modeCalibration_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) ModeClick(IOTestMode::Calibration);
  });
  first->addWidget(control);
  first->addStretch(1);

  auto *flow = Group("FlowGroupBox", " Flow ", column);
  auto *fg = new QGridLayout(flow);
  flowSignal_ = Indicator("FlowSignal", flow);
  fg->addWidget(Caption("Signal", flow), 0, 0);
  fg->addWidget(flowSignal_, 0, 1);
  fg->addWidget(Caption("By-pass", flow), 1, 0);
  fg->addWidget(output(OutByPass, "ByPassState", flow), 1, 1);
  fg->addWidget(Caption("Volume", flow), 2, 0);
  flowVolume_ = Caption("0 ml", flow, "FlowVolume");
  flowVolume_->setMinimumWidth(flowVolume_->fontMetrics().horizontalAdvance("99999.9 ml"));
  flowVolume_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  fg->addWidget(flowVolume_, 2, 1);
  auto *reset = new QPushButton("Reset", flow);
  reset->setObjectName("FlowResetBtn");
  connect(reset, &QPushButton::clicked, this, [this] { Send(ResetFlowCounterPayload()); });
  fg->addWidget(reset, 3, 1);
  second->addWidget(flow);

  auto *valves = Group("MachineValveGroupBox", " Machine valve ", column);
  auto *vg = new QGridLayout(valves);
  for (int m = 1; m <= Region::kMachineCount; ++m) {
    vg->addWidget(Caption(QString("Machine %1").arg(m), valves), m - 1, 0);
    // Valve outputs follow one another from OutMachineValve1, one row per machine from row 0.
    vg->addWidget(output(IOOutput(OutMachineValve1 + m - 1), QString("MachineState%1").arg(m), valves), m - 1, 1);
  }
  vg->addWidget(Caption("Drain flush", valves), 8, 0);
  vg->addWidget(output(OutDrainFlush, "MachineState9", valves), 8, 1);
  second->addWidget(valves);

  auto *gsm = Group("GSMGroupBox", " GSM ", column);
  auto *gg = new QGridLayout(gsm);
  gsmSignalLevel_ = Caption("Unknown", gsm, "GSMSignalLevel");
  gsmSignalLevel_->setMinimumWidth(gsmSignalLevel_->fontMetrics().horizontalAdvance("-113 dBm") + 8);
  gg->addWidget(Caption("Signal level", gsm), 0, 0);
  gg->addWidget(gsmSignalLevel_, 0, 1);
  second->addWidget(gsm);

  auto *pressure = Group("PressureGroupBox", " Pressure sensor ", column);
  auto *pg = new QGridLayout(pressure);
  digitalPressure_ = Indicator("DigitalPressure", pressure);
  pg->addWidget(Caption("Digital", pressure), 0, 0);
  pg->addWidget(digitalPressure_, 0, 1);
  pg->addWidget(Caption("Analog", pressure, "AnalogPressureLabel"), 1, 0);
  analogPressure_ = Caption("0.0 bar ", pressure, "AnalogPressure");
  analogPressure_->setAutoFillBackground(true);
  analogPressure_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  analogPressure_->setMinimumWidth(analogPressure_->fontMetrics().horizontalAdvance("5.00 bar  ") + 8);
  // "face" is also the value ShowStatus sets when pressure is not high, so the first status leaves
  // the style untouched.
  analogPressure_->setProperty("colour", "face");
  pg->addWidget(analogPressure_, 1, 1);
  second->addWidget(pressure);
  second->addStretch(1);
  return column;
}

// --- Drawing -----------------------------------------------------------------------

void TIOTestForm::SetLabel(QLabel *label, const QString &text, const QColor &colour) {
  // Text and style are set only when they differ, so redraws on each reply cost nothing when
  // nothing changed.
  if (label->text() != text) label->setText(text);
  const QString name = ColourName(colour);
  // The style sheet is rebuilt only when the colour's name changes.
  if (label->property("colour").toString() == name) return;
  label->setProperty("colour", name);
  label->setStyleSheet(QString("QLabel { background-color: %1; border: 1px solid #808080; padding: 1px 4px; }")
                           .arg(colour.name()));
}

void TIOTestForm::SetIndicator(QLabel *label, LabelStyle style, bool on) {
  // Drawn only when its state changes.
  if (label->property("on").toBool() == on && label->property("style").toInt() == int(style)) return;
  label->setProperty("on", on);
  label->setProperty("style", int(style));
  switch (style) {
    case LabelStyle::OnOff: SetLabel(label, on ? "On" : "Off", on ? kGreen : kWhite); break;
    case LabelStyle::YesNo: SetLabel(label, on ? "Yes" : "No", on ? kGreen : kWhite); break;
    case LabelStyle::Alarm: SetLabel(label, on ? "On" : "Off", on ? kRed : kWhite); break;
  }
}

void TIOTestForm::DrawToggle(QPushButton *button, int state) {
  // The whole state value is compared, so a change of the warning bit alone also redraws.
  if (button->property("state").toInt() == state) return;
  button->setProperty("state", state);
  // Bits kToggleOn and kToggleWarning combine. On with a warning gives a yellow fill and a green
  // border, off with a warning a yellow fill and a white border, and no warning a grey border.
  button->setText(state & kToggleOn ? "On" : "Off");
  const QColor base = state & kToggleOn ? kGreen : kWhite;
  // A driver warning paints the button yellow, its own colour as the frame.
  const QColor fill = state & kToggleWarning ? kYellow : base;
  button->setProperty("colour", ColourName(fill));
  button->setStyleSheet(QString("QPushButton { background-color: %1; border: 3px solid %2; padding: 2px 8px; }"
                                "QPushButton:disabled { color: #000000; }")
                            .arg(fill.name(), state & kToggleWarning ? base.name() : QString("#808080")));
}

void TIOTestForm::DrawOutputs() {
  // Each button is drawn from the monitor's state for its output index, not from the click alone.
  for (int o = 0; o < kIOOutputCount; ++o) DrawToggle(outputs_[std::size_t(o)], monitor_.Outputs[std::size_t(o)]);
}

void TIOTestForm::DrawLeds() {
  for (int l = 0; l < kKeyboardLedCount; ++l) DrawToggle(leds_[std::size_t(l)], monitor_.Leds[std::size_t(l)]);
}

void TIOTestForm::SetLamp(int lit) {
  for (int i = 0; i < 3; ++i) {
    // `lit` counts from 1. For example, 2 lights only the middle lamp, and 0 lights none.
    const bool on = i + 1 == lit;
    QFrame *lamp = receiveLed_[std::size_t(i)];
    // The property is invalid on the first call, so every lamp gets styled once; after that only a
    // lamp whose state changes is restyled.
    if (lamp->property("lit").isValid() && lamp->property("lit").toBool() == on) continue;
    lamp->setProperty("lit", on);
    lamp->setStyleSheet(QString("QFrame { background-color: %1; border: 1px solid #303030; border-radius: 7px; }")
                            .arg(on ? "#00FF00" : "#004000"));
  }
}

void TIOTestForm::UpdatePumpNames() {
  for (int p = 1; p <= SystemSetup::kPumpCount; ++p) {
    QString name = work_.PumpName(p);
    // A pump without a name in the workspace shows "Pump N".
    if (name.isEmpty()) name = QString("Pump %1").arg(p);
    pumpName_[std::size_t(p - 1)]->setText(name);
    pumpNameCal_[std::size_t(p - 1)]->setText(name);
  }
}

// --- Polling and replies -------------------------------------------------------------

void TIOTestForm::Send(const QByteArray &payload) {
  // The monitor notes the payload even when there is no link to send it on.
  monitor_.NoteSent(payload);
  if (work_.HasLink()) work_.Link().SendFrame(payload);
}

void TIOTestForm::UpdateTimerTimer() {
  // An empty request means the monitor has nothing to send on this tick.
  const QByteArray request = monitor_.Tick();
  if (!request.isEmpty()) Send(request);
  // The calibration advances only in Calibration mode and is fed the water low and high inputs
  // from the last status reply.
  if (monitor_.Mode == IOTestMode::Calibration)
    calibration_.Tick(monitor_.Status.WaterLow(), monitor_.Status.WaterHigh());
}

void TIOTestForm::ReadSetup() {
  // The setup is read again for each reply, so edits to the flow meter count or pressure level in
  // the image apply at once.
  monitor_.FlowMeterCount = SetupByte(work_.Image(), SystemSetup::kFlowMeterCount);
  monitor_.AnalogPressureLevel = SetupByte(work_.Image(), SystemSetup::kAnalogPressureLevel);
}

void TIOTestForm::HandleReplyFrame(const std::uint8_t *bytes, int n) {
  ReadSetup();
  switch (monitor_.HandleReplyFrame(bytes, n)) {
    case IOTestMonitor::ReplyStatus:
      // The calibration gets the measured volume before the status is drawn.
      calibration_.SetMeasuredVolume(monitor_.MeasuredVolume);
      ShowStatus();
      break;
    case IOTestMonitor::ReplySingleMachine: ShowSingleMachine(); break;
    case IOTestMonitor::ReplyTrigger: ShowTrigger(); break;
    // A dropped reply changes nothing on screen.
    case IOTestMonitor::ReplyDropped: break;
  }
}

void TIOTestForm::ShowStatus() {
  const StatusReply &s = monitor_.Status;
  DrawOutputs();
  for (int p = 1; p <= SystemSetup::kPumpCount; ++p) {
    SetIndicator(pumpAlarm_[std::size_t(p - 1)], LabelStyle::Alarm, s.PumpAlarm(p));
    SetIndicator(soapLevel_[std::size_t(p - 1)], LabelStyle::OnOff, s.SoapLevel(p));
  }
  SetIndicator(waterInHigh_, LabelStyle::OnOff, s.WaterHigh());
  SetIndicator(waterInLow_, LabelStyle::OnOff, s.WaterLow());
  SetIndicator(flowSignal_, LabelStyle::OnOff, s.FlowSignal());
  // The pressure switch stays green whichever it shows.
  SetLabel(digitalPressure_, s.DigitalPressure() ? "On" : "Off", kGreen);
  SetLabel(fuseTest_, s.FuseGood() ? "OK" : "Fail", s.FuseGood() ? kGreen : kRed);
  // Only a long status form carries the extern alarm and analog pressure; a short form disables
  // both, shows the alarm as a green "Off" and blanks the pressure.
  externAlarm_->setEnabled(s.longForm);
  externAlarmLabel_->setEnabled(s.longForm);
  if (s.longForm) {
    SetLabel(externAlarm_, s.ExternAlarm() ? "ON" : "Off", s.ExternAlarm() ? kRed : kGreen);
    analogPressure_->setText(QString::asprintf("%2.2f bar  ", AnalogPressureBar(s.AnalogPressure())));
  } else {
    SetLabel(externAlarm_, "Off", kGreen);
    analogPressure_->setText(QString());
  }
  // The label is restyled only when it switches between high and normal; an empty style sheet
  // returns it to the default look.
  const QString colour = monitor_.PressureHigh ? "red" : "face";
  if (analogPressure_->property("colour").toString() != colour) {
    analogPressure_->setProperty("colour", colour);
    analogPressure_->setStyleSheet(monitor_.PressureHigh ? QString("QLabel { background-color: %1; }").arg(kRed.name())
                                                         : QString());
  }
  flowVolume_->setText(FlowVolumeText(s.FlowCounter(), monitor_.FlowMeterCount));
  gsmSignalLevel_->setText(GsmSignalText(s.GsmQuality()));
  SetLamp(monitor_.ReceiveLamp);
}

void TIOTestForm::ShowSingleMachine() {
  // While the monitor's HoldOff is nonzero, single-machine replies are not drawn.
  if (monitor_.HoldOff != 0) return;
  const SingleMachineReply &r = monitor_.Single;
  for (int i = 1; i <= Machine::kInputCount; ++i) SetIndicator(triggerInputState_[std::size_t(i - 1)], LabelStyle::OnOff, r.Input(i));
  for (int k = 0; k < kMachineKeyCount; ++k) SetIndicator(keys_[std::size_t(k)], LabelStyle::OnOff, r.Key(MachineKey(k)));
  DrawLeds();
}

void TIOTestForm::ShowTrigger() {
  const TriggerReply &t = monitor_.Trigger;
  // Locked triggers read Yes/No and unlocked ones On/Off; SetIndicator repaints on a style change
  // even when the inputs stay the same.
  const LabelStyle style = t.locked ? LabelStyle::YesNo : LabelStyle::OnOff;
  for (int m = 1; m <= Region::kMachineCount; ++m)
    for (int i = 1; i <= Machine::kInputCount; ++i) SetIndicator(tigger_[std::size_t(m - 1)][std::size_t(i - 1)], style, t.Input(m, i));
}

// --- Machine and mode ------------------------------------------------------------------

void TIOTestForm::MachineNoComboBoxChange() {
  // The program editor's pending edits first: the captions come from the image.
  work_.StoreEditors();
  // Every caption is reset to "Input N" first, so inputs no trigger names do not keep the previous
  // machine's names.
  for (int i = 1; i <= Machine::kInputCount; ++i) {
    auto *caption = findChild<QLabel *>(QString("TriggerInput%1").arg(i));
    if (!caption) {
      // A missing caption is reported as an internal error with this line, and the update stops.
      work_.prompter().InternalError("IOTest", __LINE__);
      return;
    }
    caption->setText(QString("Input %1").arg(i));
  }
  const int machine = machineNo_->currentIndex();
  monitor_.Machine = machine;
  // "All" (index 0) gives machine 0, which is not single, and the all-machines grid is shown
  // instead.
  const bool single = machine >= 1 && machine <= Region::kMachineCount;
  triggerGroup_->setVisible(single);
  keyGroup_->setVisible(single);
  ledGroup_->setVisible(single);
  triggerAllGroup_->setVisible(!single);
  inputSignalBtn_->setVisible(!single);
  triggerLockedBtn_->setVisible(!single);
  if (!single) return;
  MachineRecord record(work_.EditImage(), machine);
  // A later trigger row wins when two name the same input.
  for (int r = 1; r <= Machine::kTriggerCount; ++r) {
    const int input = record.TriggerInput(r);
    // Trigger rows whose input is outside 1..kInputCount, such as 0, name no caption.
    if (input < 1 || input > Machine::kInputCount) continue;
    auto *caption = findChild<QLabel *>(QString("TriggerInput%1").arg(input));
    if (!caption) {
      work_.prompter().InternalError("IOTest", __LINE__);
      return;
    }
    caption->setText(record.InputName(r));
  }
}

void TIOTestForm::ModeClick(IOTestMode mode) {
  monitor_.Mode = mode;
  ApplyMode();
}

void TIOTestForm::ApplyMode() {
  const IOTestMode mode = monitor_.Mode;
  const bool outputs = mode == IOTestMode::ControlOutputs;
  for (QPushButton *b : outputs_) b->setEnabled(outputs);
  for (QPushButton *b : leds_) b->setEnabled(outputs);
  // Adding the group to the stack made the stack its parent; the cast guards the page switch
  // anyway.
  auto *stack = qobject_cast<QStackedWidget *>(machineGroup_->parentWidget());
  if (stack) stack->setCurrentWidget(mode == IOTestMode::Calibration ? calibrationGroup_ : machineGroup_);
  // Leaving Calibration stops any run.
  if (mode != IOTestMode::Calibration) StopCalibration();
  // Every mode change starts the timer (or restarts it if it is running) and lights the first
  // receive lamp.
  UpdateTimer->start();
  monitor_.ReceiveLamp = 1;
  SetLamp(1);
}

// --- Calibration ---------------------------------------------------------------------------

void TIOTestForm::StopCalibration() { calibration_.Stop(); }

QLineEdit *TIOTestForm::CalibrationEdit(CalibrationField field, int pump) const {
  // A linear search over the map's values; returns nullptr when no edit has that field and pump.
  for (auto it = calibrationEdits_.constBegin(); it != calibrationEdits_.constEnd(); ++it)
    if (it.value().first == field && it.value().second == pump) return it.key();
  return nullptr;
}

void TIOTestForm::CalibationRunClick(const QString &buttonName) {
  const QChar last = buttonName.isEmpty() ? QChar() : buttonName.back();
  // A name without a trailing digit gives pump 0; a false result from Run is reported as an
  // internal error.
  const int pump = last.isDigit() ? last.digitValue() : 0;
  if (!calibration_.Run(pump)) work_.prompter().InternalError("IOTest", __LINE__);
}

void TIOTestForm::CalibationSaveClick() {
  // A field still being edited is left first, as a click elsewhere would.
  if (auto *e = qobject_cast<QLineEdit *>(focusWidget()); e && calibrationEdits_.contains(e)) {
    const auto [field, pump] = calibrationEdits_.value(e);
    calibration_.ExitField(field, pump);
  }
  // The system setup editor's pending edits go into the image first: it
  // shows the image again afterwards.
  work_.StoreEditors();
  // The calibration writes into the workspace's image.
  work_.ChangeSystemSetup("calibration Save", [this](ControllerImage &) {
    return calibration_.Save() == PumpCalibration::SaveResult::Saved;
  });
}

void TIOTestForm::ShowState(const QString &text) {
  if (calibrateStateLabel_->text() != text) calibrateStateLabel_->setText(text);
}

void TIOTestForm::ShowFlowVolume(const QString &text) { flowVolume_->setText(text); }

void TIOTestForm::FieldChanged(CalibrationField field, int pump) {
  // Only an edit registered for that field and pump is updated; other fields are ignored.
  if (QLineEdit *e = CalibrationEdit(field, pump)) {
    // The whole text, also one longer than typing allows (a value read from
    // a file).
    const int max = e->maxLength();
    const QString text = calibration_.Text(field, pump);
    if (text.size() > max) e->setMaxLength(int(text.size()));
    e->setText(text);
    e->setMaxLength(max);
  }
}

void TIOTestForm::SetRunEnabled(bool enabled) {
  // Every pump's Run button is enabled or disabled together.
  for (QPushButton *b : runButtons_) b->setEnabled(enabled);
}

void TIOTestForm::SetSaveEnabled(bool enabled) { saveButton_->setEnabled(enabled); }

void TIOTestForm::Notice(const QString &text) {
  // Polling stops while the notice box is open and resumes only if it was running before.
  const bool running = UpdateTimer->isActive();
  UpdateTimer->stop();
  work_.prompter().NoticeBox(text);
  if (running) UpdateTimer->start();
}

// True when the warning box is not accepted, i.e. WarningBox returns false.
bool TIOTestForm::Ignored(const QString &text) { return !work_.prompter().WarningBox(text); }

// --- Window life -----------------------------------------------------------------------------

void TIOTestForm::ShowFromMenu() {
  PlaceToolWindow(this, work_);
  show();
  raise();
  activateWindow();
}

void TIOTestForm::ClaimPort(bool report) {
  // Without a link, or when the port is already in I/O test use, nothing is done.
  if (!work_.HasLink() || work_.Link().ActiveUser() == PortUserIOTest) return;
  work_.Link().SetUser(PortUserIOTest, this);
  QString error;
  // Only Opened asks for a report; the silent reclaim on each activation shows no failure box.
  if (!work_.Link().ClaimPort(PortUserIOTest, &error) && report) work_.prompter().FailureBox(error);
}

void TIOTestForm::Opened() {
  // The first activation after opening: the port, the machine, the
  // calibration fields from the image, Monitoring.
  opened_ = true;
  // Opening also counts in closings_, so a close still waiting can tell that the window was opened
  // again.
  ++closings_;
  ClaimPort(true);
  ReadSetup();
  // This sets the monitor's machine and the trigger captions from the edit image.
  MachineNoComboBoxChange();
  calibration_.Load();
  SetRunEnabled(true);
  SetSaveEnabled(true);
  if (auto *control = findChild<QGroupBox *>("ControlBox")) control->setFocus();
  // Checking an already checked button emits no toggled, so ModeClick is called directly;
  // otherwise the check triggers it. Either way ApplyMode starts the poll timer.
  if (modeMonitor_->isChecked())
    ModeClick(IOTestMode::Monitoring);
  else
    modeMonitor_->setChecked(true);
}

void TIOTestForm::FormActivate() {
  // Activations before the first show, or after a close, are ignored.
  if (!opened_) return;
  ClaimPort(false);
  MachineNoComboBoxChange();
}

void TIOTestForm::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  // Only the first show after opening (or after a close) runs Opened.
  if (!opened_) Opened();
}

bool TIOTestForm::event(QEvent *e) {
  // Each activation of the window reclaims the port silently and refreshes the captions.
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QWidget::event(e);
}

void TIOTestForm::closeEvent(QCloseEvent *e) {
  e->accept();
  // A window that was never opened is simply closed.
  if (!opened_) return;
  opened_ = false;
  const int closing = ++closings_;
  // The timer runs only once a mode has been applied, so the output switch-off and the wait happen
  // only after polling has started.
  if (UpdateTimer->isActive()) {
    UpdateTimer->stop();
    StopCalibration();
    // Outputs switched on by hand are not left running.
    if (monitor_.OutputsLeftOn()) Send(SetOutputsPayload(OutputBytes{}));
    // The window is hidden first, so the wait happens with it already gone.
    hide();
    if (closeWait) closeWait(kCloseWaitMs);
  }
  // Opened again while waiting: the new opening keeps the port.
  if (closing == closings_ && work_.HasLink()) work_.Link().ReleasePort(PortUserIOTest);
}

void TIOTestForm::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

bool TIOTestForm::eventFilter(QObject *watched, QEvent *e) {
  auto *edit = qobject_cast<QLineEdit *>(watched);
  // Widgets that are not calibration edits get the end iterator and only the Escape handling.
  const auto it = edit ? calibrationEdits_.constFind(edit) : calibrationEdits_.constEnd();
  switch (e->type()) {
    case QEvent::KeyPress: {
      auto *k = static_cast<QKeyEvent *>(e);
      // Only a plain Escape closes the window; Escape with a modifier goes on to the widget.
      if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier) {
        close();
        return true;
      }
      if (it == calibrationEdits_.constEnd()) break;
      // Return or Enter is consumed and leaves the field through the calibration, as a focus
      // change would.
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        calibration_.ExitField(it->first, it->second);
        return true;
      }
      break;  // typing: the edit's own filter (FilterTyping)
    }
    case QEvent::FocusIn:
      // Focus entering a calibration edit tells the calibration which field is being edited.
      if (it != calibrationEdits_.constEnd()) calibration_.EnterField(it->first, it->second);
      break;
    case QEvent::FocusOut:
      // Losing focus because the window was deactivated or a popup opened does not count as
      // leaving the field.
      if (it != calibrationEdits_.constEnd() && static_cast<QFocusEvent *>(e)->reason() != Qt::ActiveWindowFocusReason &&
          static_cast<QFocusEvent *>(e)->reason() != Qt::PopupFocusReason)
        calibration_.ExitField(it->first, it->second);
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, e);
}
