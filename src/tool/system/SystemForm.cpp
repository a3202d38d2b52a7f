#include "tool/system/SystemForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "link/Commands.h"
#include "system/Clock.h"
#include "tool/widgets/ClockEdits.h"
#include "tool/widgets/FocusColour.h"
#include "tool/widgets/TypingFilter.h"
#include "tool/widgets/VerticalTextImage.h"

using namespace SystemSetup;

namespace {
namespace W = SystemFieldWidth;

// The rows of the alarm grid, top to bottom.
struct AlarmRow {
  const char *caption;
  const char *prefix;
  AlarmEvent event;
};
constexpr AlarmRow kAlarmRows[] = {
    {"Soap level", "SoapLevel", AlarmSoapLevel},
    {"Soap pump alarm", "SoapPump", AlarmSoapPump},
    {"Pressure sensor", "Pressure", AlarmPressure},
    {"Flow messurement", "FlowError", AlarmFlowError},
    {"No water available", "WaterIn", AlarmWaterIn},
    {"Trigger disconnected", "TriggerDisconnected", AlarmTriggerDisconnected},
    {"Valve driver status", "ValveStatus", AlarmValveStatus},
    {"Fuse", "FuseError", AlarmFuseError},
    {"Power on", "Miscellaneous", AlarmMiscellaneous},
    {"Extern alarm input", "ExternAlarm", AlarmExternAlarm},
};
// The grid has a box for that event and action (the Power on row has no
// Alarm box).
bool HasAlarmBox(int event, int action) {
  if (event == AlarmMiscellaneous && action == ActionAlarm) return false;
  for (const AlarmRow &r : kAlarmRows)
    if (r.event == event) return true;
  return false;
}
const char *const kAlarmBoxSuffix[kAlarmActionCount] = {"Log", "Alarm", "SMS1", "SMS2", "SMS3", "SMS4"};
const QStringList kAlarmCaptions = {"Log event", "Alarm", "Send SMS 1", "Send SMS 2", "Send SMS 3", "Send SMS 4"};

QLabel *Caption(const QString &text, QWidget *parent, const QString &name = QString()) {
  auto *l = new QLabel(text, parent);
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

QFont FixedBold(const QFont &base) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSize(base.pointSize() > 0 ? base.pointSize() : f.pointSize());
  f.setBold(true);
  return f;
}

bool UserFocusChange(const QFocusEvent *f) {
  // A window that is left or comes back, or a popup, is no entering or
  // leaving of the field.
  return f->reason() != Qt::ActiveWindowFocusReason && f->reason() != Qt::PopupFocusReason;
}
}  // namespace

TSystemForm::TSystemForm(Workspace &work, QWidget *parent) : QWidget(parent, Qt::Window), work_(work) {
  setObjectName("SystemForm");
  setWindowTitle("System setup");
  auto *layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("SystemPageControl");
  pages_->addTab(BuildPumpMachinePage(), "Pump && Machine");
  pages_->addTab(BuildAlarmPage(), "Alarm");
  pages_->addTab(BuildSmsPage(), "SMS alarm");
  pages_->addTab(BuildGsmClockPage(), "GSM && Clock");
  layout->addWidget(pages_);

  ResponseTimer = new QTimer(this);
  ResponseTimer->setObjectName("ResponseTimer");
  ResponseTimer->setSingleShot(true);
  ResponseTimer->setInterval(Clock::kResponseMs);
  connect(ResponseTimer, &QTimer::timeout, this, &TSystemForm::ResponseTimerTimer);

  // Escape closes the window whichever control has the focus.
  for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
  if (work_.HasLink()) work_.Link().SetUser(PortUserSystem, this);
  SuppressChanges = false;
}

// The main window's children go after its workspace and its link: the
// window lives as long as they do and leaves them alone here.
TSystemForm::~TSystemForm() = default;

// --- Building -------------------------------------------------------------------

QLineEdit *TSystemForm::Edit(const QString &name, QWidget *parent, int maxLength, EditRule rule,
                             bool reportsChanges) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(name);
  if (maxLength > 0) {
    e->setMaxLength(maxLength);
    // Room for the widest texts the field takes.
    const int chars = rule.exit == ExitFormat::Tenths ? maxLength + 1 : maxLength;
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(chars, 'W')) + 14);
    // A text longer than the keyboard may type (read from a file) stays
    // whole; typing stops at the field's maximum again once it is shorter.
    connect(e, &QLineEdit::textChanged, e, [e, maxLength](const QString &t) {
      e->setMaxLength(std::max<int>(maxLength, int(t.size())));
    });
  }
  rule.width = maxLength;
  rules_.insert(e, rule);
  FilterTyping(e, [keys = rule.keys](QChar c) { return KeyAccepted(keys, c) ? Typing::Pass : Typing::Refuse; });
  if (reportsChanges) connect(e, &QLineEdit::textChanged, this, &TSystemForm::Changed);
  return e;
}

QCheckBox *TSystemForm::Box(const QString &name, const QString &caption, QWidget *parent) {
  auto *b = new QCheckBox(caption, parent);
  b->setObjectName(name);
  connect(b, &QCheckBox::toggled, this, &TSystemForm::Changed);
  return b;
}

QRadioButton *TSystemForm::Radio(const QString &name, QWidget *parent) {
  auto *b = new QRadioButton(parent);
  b->setObjectName(name);
  connect(b, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Changed();
  });
  return b;
}

QWidget *TSystemForm::BuildPumpMachinePage() {
  auto *page = new QWidget;
  page->setObjectName("PumpMachinePage");
  auto *columns = new QHBoxLayout(page);
  auto *left = new QVBoxLayout;
  auto *right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);

  // --- Pump ---
  auto *pump = new QGroupBox(" Pump ", page);
  pump->setObjectName("PumpGroup");
  auto *grid = new QGridLayout(pump);
  grid->setHorizontalSpacing(10);
  grid->addWidget(Caption("Name", pump), 0, 1);
  grid->addWidget(Caption("Calibration", pump), 0, 2);
  reductionLabel1_ = Caption("Reduction", pump, "ReductionLabel1");
  grid->addWidget(reductionLabel1_, 0, 3);
  grid->addWidget(Caption("Start delay", pump), 0, 4);
  grid->addWidget(Caption("Skylle", pump), 0, 5, Qt::AlignHCenter);
  auto *timeBasedCaption = Caption("Time based dispenser", pump);
  timeBasedCaption->setAlignment(Qt::AlignCenter);
  grid->addWidget(timeBasedCaption, 0, 6, 2, 1, Qt::AlignHCenter | Qt::AlignBottom);
  grid->addWidget(Caption("Time[s]/100ml", pump), 1, 2);
  reductionLabel2_ = Caption("[ml]", pump, "ReductionLabel2");
  grid->addWidget(reductionLabel2_, 1, 3);
  grid->addWidget(Caption("Time [s]", pump), 1, 4);
  auto *skylle = new QButtonGroup(this);
  for (int p = 1; p <= kPumpCount; ++p) {
    const int row = p + 1;
    grid->addWidget(Caption(QString::number(p), pump), row, 0);
    pumpName_[p - 1] = Edit(QString("PumpName%1").arg(p), pump, W::kPumpName);
    grid->addWidget(pumpName_[p - 1], row, 1);
    pumpMaxTime_[p - 1] =
        Edit(QString("PumpMaxTime%1").arg(p), pump, W::kPumpMaxTime, {KeyFilter::Digits, true, ExitFormat::Integer});
    volumeReduction_[p - 1] = Edit(QString("VolumeReduction%1").arg(p), pump, W::kVolumeReduction,
                                   {KeyFilter::Digits, true, ExitFormat::Reduction});
    for (QLineEdit *e : {pumpMaxTime_[p - 1], volumeReduction_[p - 1]}) {
      e->setFont(FixedBold(font()));
      e->setFixedWidth(QFontMetrics(e->font()).horizontalAdvance("0000") + 14);
    }
    grid->addWidget(pumpMaxTime_[p - 1], row, 2);
    grid->addWidget(volumeReduction_[p - 1], row, 3);
    startDelayTime_[p - 1] = Edit(QString("StartDelayTime%1").arg(p), pump, W::kStartDelayTime,
                                  {KeyFilter::DelayKeys, true, ExitFormat::Tenths, 0, kStartDelayLimit});
    grid->addWidget(startDelayTime_[p - 1], row, 4);
    pumpSkylle_[p - 1] = Radio(QString("PumpSkylle%1").arg(p), pump);
    skylle->addButton(pumpSkylle_[p - 1]);
    grid->addWidget(pumpSkylle_[p - 1], row, 5, Qt::AlignHCenter);
    timeBased_[p - 1] = Box(QString("TimeBasedDispender%1").arg(p), QString(), pump);
    connect(timeBased_[p - 1], &QCheckBox::toggled, this, &TSystemForm::ApplyDispenserRule);
    grid->addWidget(timeBased_[p - 1], row, 6, Qt::AlignHCenter);
  }
  pumpSkylle_[kSkylleNone] = Radio("PumpSkylleNone", pump);
  skylle->addButton(pumpSkylle_[kSkylleNone]);
  grid->addWidget(pumpSkylle_[kSkylleNone], kPumpCount + 2, 5, Qt::AlignHCenter);
  auto *flow = new QGridLayout;
  flowControlTimeLimitLbl_ = Caption("Flow control timeout (in percent)", pump, "FlowControlTimeLimitLbl");
  flowControlTimeLimit_ = Edit("FlowControlTimeLimit", pump, W::kFlowControlTimeLimit, {KeyFilter::None, true, ExitFormat::Integer});
  flowMeterCount_ =
      Edit("FlowMeterCount", pump, W::kFlowMeterCount, {KeyFilter::None, true, ExitFormat::Integer}, false);
  flowMeterCount_->setText("000");
  flow->addWidget(flowControlTimeLimitLbl_, 0, 0);
  flow->addWidget(flowControlTimeLimit_, 0, 1);
  flow->addWidget(Caption("Flow count pr. litre", pump), 1, 0);
  flow->addWidget(flowMeterCount_, 1, 1);
  flow->addWidget(Caption("*100", pump), 1, 2);
  flow->setColumnStretch(3, 1);
  grid->addLayout(flow, kPumpCount + 3, 0, 1, 7);
  left->addWidget(pump);

  // --- Pressure sensor ---
  auto *pressure = new QGroupBox(" Pressure sensor ", page);
  pressure->setObjectName("PressureGroup");
  auto *pg = new QGridLayout(pressure);
  flushOnPressure_ = Box("FlushOnPressure", "Open drain flush on high pressure (no pump active)", pressure);
  stopPumpOnPressure_ = Box("StopPumpOnPressure", "Stop pumps on pressure alarm", pressure);
  pressureSensorDelay_ =
      Edit("PressureSensorDelay", pressure, W::kPressureSensorDelay, {KeyFilter::None, true, ExitFormat::Integer});
  analogPressureLevel_ = Edit("AnalogPressureLevel", pressure, W::kAnalogPressureLevel,
                              {KeyFilter::PressureKeys, false, ExitFormat::Tenths, 0, kAnalogPressureLimit});
  pg->addWidget(flushOnPressure_, 0, 0, 1, 2);
  pg->addWidget(stopPumpOnPressure_, 1, 0, 1, 2);
  pg->addWidget(Caption("Pressure sensor delay [s]", pressure), 2, 0);
  pg->addWidget(pressureSensorDelay_, 2, 1);
  pg->addWidget(Caption("Analog pressure sensor level (0 - 5.0 bar)", pressure), 3, 0);
  pg->addWidget(analogPressureLevel_, 3, 1);
  pg->setColumnStretch(2, 1);
  left->addWidget(pressure);
  left->addStretch();

  // --- Machine ---
  auto *machine = new QGroupBox(" Machine ", page);
  machine->setObjectName("MachineGroup");
  auto *mg = new QGridLayout(machine);
  for (int m = 1; m <= Region::kMachineCount; ++m) {
    machineActive_[m - 1] = Box(QString("MachineActive%1").arg(m), QString("Machine %1 active").arg(m), machine);
    mg->addWidget(machineActive_[m - 1], (m - 1) % 4, (m - 1) / 4 * 2, 1, 2);
  }
  intermediateFlushTime_ =
      Edit("IntermediateFlushTime", machine, W::kIntermediateFlushTime, {KeyFilter::None, true, ExitFormat::Integer});
  drainFlushTime_ = Edit("DrainFlushTime", machine, W::kDrainFlushTime, {KeyFilter::None, true, ExitFormat::Integer});
  triggerWatchDog_ =
      Edit("TriggerWatchDog", machine, W::kTriggerWatchDog, {KeyFilter::None, true, ExitFormat::Integer});
  mg->addWidget(Caption("Intermediate flush time [s]", machine), 4, 0, 1, 3);
  mg->addWidget(intermediateFlushTime_, 4, 3);
  mg->addWidget(Caption("Drain flush time [s]", machine), 5, 0, 1, 3);
  mg->addWidget(drainFlushTime_, 5, 3);
  mg->addWidget(Caption("Trigger watch-dog [min]", machine), 6, 0, 1, 3);
  mg->addWidget(triggerWatchDog_, 6, 3);
  right->addWidget(machine);

  // --- Miele logic ---
  auto *miele = new QGroupBox(" Miele logic ", page);
  miele->setObjectName("MieleGroup");
  auto *ml = new QVBoxLayout(miele);
  mieleKeys_ = new QTabWidget(miele);
  mieleKeys_->setObjectName("MielePageControl");
  for (int k = 1; k <= kMieleKeyCount; ++k) {
    auto *tab = new QWidget;
    tab->setObjectName(QString("MieleKey%1Page").arg(k));
    auto *tg = new QGridLayout(tab);
    mieleHeader_[k - 1] = Edit(QString("MieleKey%1Header").arg(k), tab, W::kMieleHeader);
    tg->addWidget(Caption("Header", tab), 0, 0);
    tg->addWidget(mieleHeader_[k - 1], 0, 1);
    for (int l = 1; l <= kMieleLedCount; ++l) {
      mieleLed_[k - 1][l - 1] = Edit(QString("MieleKey%1LED%2").arg(k).arg(l), tab, W::kMieleLed);
      tg->addWidget(Caption(QString("LED %1").arg(l), tab), l, 0);
      tg->addWidget(mieleLed_[k - 1][l - 1], l, 1, Qt::AlignLeft);
    }
    tg->setColumnStretch(2, 1);
    mieleKeys_->addTab(tab, QString("Key %1").arg(k));
  }
  connect(mieleKeys_, &QTabWidget::currentChanged, this, &TSystemForm::Changed);
  ml->addWidget(mieleKeys_);
  right->addWidget(miele);
  right->addStretch();
  return page;
}

QWidget *TSystemForm::BuildAlarmPage() {
  auto *page = new QWidget;
  page->setObjectName("AlarmPage");
  auto *outer = new QVBoxLayout(page);
  auto *group = new QGroupBox(" Alarm ", page);
  group->setObjectName("AlarmGroup");
  // Fixed geometry: the boxes sit under the painted column captions.
  const QFontMetrics vm(TVerticalTextImage::VerticalFont());
  int captionLength = 0;
  for (const QString &c : kAlarmCaptions) captionLength = std::max(captionLength, vm.horizontalAdvance(c));
  int rowLabelWidth = 0;
  for (const AlarmRow &r : kAlarmRows) rowLabelWidth = std::max(rowLabelWidth, fontMetrics().horizontalAdvance(r.caption));
  rowLabelWidth += 16;
  const int top = fontMetrics().height() + 6;
  const int imageX = 8 + rowLabelWidth;
  const int imageWidth = TVerticalTextImage::ColumnX(kAlarmActionCount) + vm.height() + 8;
  const int imageHeight = captionLength + 6;
  alarmCaptions_ = new TVerticalTextImage(group);
  alarmCaptions_->setGeometry(imageX, top, imageWidth, imageHeight);
  alarmCaptions_->Draw(kAlarmCaptions);
  const int rowHeight = 24;
  const int gridTop = top + imageHeight + 4;
  const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth);
  int row = 0;
  for (const AlarmRow &r : kAlarmRows) {
    const int y = gridTop + rowHeight * row++;
    auto *label = Caption(r.caption, group, QString("%1Lbl").arg(r.prefix));
    label->setGeometry(8, y, rowLabelWidth - 8, rowHeight);
    for (int a = 0; a < kAlarmActionCount; ++a) {
      if (!HasAlarmBox(r.event, a)) continue;
      auto *box = Box(QString("%1%2").arg(r.prefix, kAlarmBoxSuffix[a]), QString(), group);
      const int centre = imageX + TVerticalTextImage::ColumnX(a + 1) + vm.height() / 2 - 4;
      box->setGeometry(centre - indicator / 2 - 2, y, indicator + 6, rowHeight);
      alarm_[r.event][a] = box;
    }
  }
  group->setFixedSize(imageX + imageWidth + 8, gridTop + rowHeight * row + 8);
  outer->addWidget(group);
  auto *delay = new QHBoxLayout;
  alarmDelay_ = Edit("AlarmDelay", page, W::kAlarmDelay, {KeyFilter::None, true, ExitFormat::Integer});
  delay->addWidget(Caption("Alarm delay [s]", page));
  delay->addWidget(alarmDelay_);
  delay->addStretch();
  outer->addLayout(delay);
  outer->addStretch();
  return page;
}

QWidget *TSystemForm::BuildSmsPage() {
  auto *page = new QWidget;
  page->setObjectName("SmsPage");
  auto *grid = new QGridLayout(page);
  for (int g = 1; g <= Region::kSmsGroupCount; ++g) {
    auto *group = new QGroupBox(QString(" SMS %1 ").arg(g), page);
    group->setObjectName(QString("SMSGroup%1").arg(g));
    auto *gl = new QGridLayout(group);
    gl->addWidget(Caption("Number", group), 0, 1);
    gl->addWidget(Caption("Text", group), 0, 2);
    for (int r = 1; r <= kSmsRecipientCount; ++r) {
      gl->addWidget(Caption(QString::number(r), group), r, 0);
      smsNumber_[g - 1][r - 1] =
          Edit(QString("SMSNumber%1%2").arg(g).arg(r), group, W::kSmsNumber, {KeyFilter::PhoneKeys});
      smsText_[g - 1][r - 1] = Edit(QString("SMSText%1%2").arg(g).arg(r), group, W::kSmsText, {KeyFilter::SmsKeys});
      smsNumber_[g - 1][r - 1]->setFixedWidth(smsNumber_[g - 1][r - 1]->fontMetrics().horizontalAdvance(QString(15, '0')) + 14);
      smsText_[g - 1][r - 1]->setFixedWidth(smsText_[g - 1][r - 1]->fontMetrics().horizontalAdvance(QString(42, 'n')));
      gl->addWidget(smsNumber_[g - 1][r - 1], r, 1);
      gl->addWidget(smsText_[g - 1][r - 1], r, 2);
    }
    grid->addWidget(group, (g - 1) / 2, (g - 1) % 2);
  }
  grid->setRowStretch(2, 1);
  return page;
}

QWidget *TSystemForm::BuildGsmClockPage() {
  auto *page = new QWidget;
  page->setObjectName("GsmClockPage");
  auto *outer = new QHBoxLayout(page);
  auto *gsm = new QGroupBox(" GSM ", page);
  gsm->setObjectName("GSMGroup");
  auto *gl = new QGridLayout(gsm);
  gsmPinCode_ = Edit("GSMPinCode", gsm, W::kGsmPinCode);
  smsServiceCenter_ = Edit("SMSServiceCenter", gsm, 0);
  smsServiceCenter_->setFixedWidth(smsServiceCenter_->fontMetrics().horizontalAdvance(QString(18, '0')));
  gl->addWidget(Caption("PIN code", gsm), 0, 0);
  gl->addWidget(gsmPinCode_, 0, 1, Qt::AlignLeft);
  gl->addWidget(Caption("SMS service center", gsm), 1, 0);
  gl->addWidget(smsServiceCenter_, 1, 1);

  auto *clock = new QGroupBox(" Clock ", page);
  clock->setObjectName("ClockGroup");
  auto *cl = new QGridLayout(clock);
  systemDateEdit_ = new QLineEdit(clock);
  systemDateEdit_->setObjectName("SystemDateEdit");
  SetUpClockDateEdit(systemDateEdit_);
  systemTimeEdit_ = new QLineEdit(clock);
  systemTimeEdit_->setObjectName("SystemTimeEdit");
  SetUpClockTimeEdit(systemTimeEdit_);
  for (QLineEdit *e : {systemDateEdit_, systemTimeEdit_})
    e->setFixedWidth(e->fontMetrics().horizontalAdvance("00-00-00000") + 16);
  auto *get = new QPushButton("Get clock", clock);
  get->setObjectName("GetSystemClockBtn");
  auto *set = new QPushButton("Set clock", clock);
  set->setObjectName("SetSystemClockBtn");
  auto *pc = new QPushButton("PC clock", clock);
  pc->setObjectName("PCClockBtn");
  connect(get, &QPushButton::clicked, this, &TSystemForm::GetSystemClockBtnClick);
  connect(set, &QPushButton::clicked, this, &TSystemForm::SetSystemClockBtnClick);
  connect(pc, &QPushButton::clicked, this, &TSystemForm::PCClockBtnClick);
  cl->addWidget(systemDateEdit_, 0, 0);
  cl->addWidget(systemTimeEdit_, 1, 0);
  cl->addWidget(get, 0, 1);
  cl->addWidget(set, 1, 1);
  cl->addWidget(pc, 2, 1);
  outer->addWidget(gsm, 0, Qt::AlignTop);
  outer->addWidget(clock, 0, Qt::AlignTop);
  outer->addStretch();
  return page;
}

// --- Showing and storing ---------------------------------------------------------

QChar TSystemForm::DecimalSeparator() {
  // The fields show the locale's sign when it is one the parser reads.
  return QLocale().decimalPoint() == "," ? QChar(',') : QChar('.');
}

void TSystemForm::SetText(QLineEdit *edit, const QString &text) {
  if (edit->maxLength() < text.size()) edit->setMaxLength(int(text.size()));
  edit->setText(text);
}

void TSystemForm::SetChecked(QAbstractButton *box, bool checked) { box->setChecked(checked); }

void TSystemForm::ShowSystemSetup() {
  const QChar sep = DecimalSeparator();
  ShowView(ShownSystemSetup(::ShowSystemSetup(work_.Image(), sep), sep), true);
}

SystemSetupView TSystemForm::AsShown(SystemSetupView v) {
  if (v.skyllePump < 1 || v.skyllePump > kPumpCount) v.skyllePump = 0;  // the "none" button
  for (int e = 0; e < kAlarmEventCount; ++e)
    for (int a = 0; a < kAlarmActionCount; ++a)
      if (!HasAlarmBox(e, a)) v.alarm[e][a] = false;
  return v;
}

void TSystemForm::ShowView(const SystemSetupView &v, bool fromImage) {
  for (int p = 0; p < kPumpCount; ++p) SetText(pumpName_[p], v.pumpName[p]);
  UpdatePumpNames();
  for (int p = 0; p < kPumpCount; ++p) SetText(pumpMaxTime_[p], v.pumpMaxTime[p]);
  for (int p = 0; p < kPumpCount; ++p) SetText(volumeReduction_[p], v.volumeReduction[p]);
  for (int m = 0; m < Region::kMachineCount; ++m) SetChecked(machineActive_[m], v.machineActive[m]);
  if (fromImage) work_.NotifySystemSetupShown();
  SetText(intermediateFlushTime_, v.intermediateFlushTime);
  SetText(drainFlushTime_, v.drainFlushTime);
  SetText(triggerWatchDog_, v.triggerWatchDog);
  SetText(flowControlTimeLimit_, v.flowControlTimeLimit);
  SetText(flowMeterCount_, v.flowMeterCount);
  for (int p = 0; p < kPumpCount; ++p) SetText(startDelayTime_[p], v.startDelayTime[p]);
  for (int e = 0; e < kAlarmEventCount; ++e)
    for (int a = 0; a < kAlarmActionCount; ++a)
      if (alarm_[e][a]) SetChecked(alarm_[e][a], v.alarm[e][a]);
  SetText(alarmDelay_, v.alarmDelay);
  SetText(pressureSensorDelay_, v.pressureSensorDelay);
  SetText(analogPressureLevel_, v.analogPressureLevel);
  SetChecked(stopPumpOnPressure_, v.stopPumpOnPressure);
  for (int p = 0; p < kPumpCount; ++p) SetChecked(timeBased_[p], v.timeBasedDispenser[p]);
  ApplyDispenserRule();
  SetChecked(flushOnPressure_, v.flushOnPressure);
  SetChecked(pumpSkylle_[v.skyllePump >= 1 && v.skyllePump <= kPumpCount ? v.skyllePump - 1 : kSkylleNone], true);
  SetText(gsmPinCode_, v.gsmPinCode);
  SetText(smsServiceCenter_, v.smsServiceCenter);
  for (int g = 0; g < Region::kSmsGroupCount; ++g)
    for (int r = 0; r < kSmsRecipientCount; ++r) {
      SetText(smsNumber_[g][r], v.smsNumber[g][r]);
      SetText(smsText_[g][r], v.smsText[g][r]);
    }
  if (fromImage && !MieleTextValid(work_.Image()) && work_.prompter().WarningBox(kMieleChecksumError)) return;
  for (int k = 0; k < kMieleKeyCount; ++k) {
    SetText(mieleHeader_[k], v.mieleHeader[k]);
    for (int l = 0; l < kMieleLedCount; ++l) SetText(mieleLed_[k][l], v.mieleLed[k][l]);
  }
}

SystemSetupView TSystemForm::View() const {
  SystemSetupView v;
  for (int p = 0; p < kPumpCount; ++p) {
    v.pumpName[p] = pumpName_[p]->text();
    v.pumpMaxTime[p] = pumpMaxTime_[p]->text();
    v.volumeReduction[p] = volumeReduction_[p]->text();
    v.startDelayTime[p] = startDelayTime_[p]->text();
    v.timeBasedDispenser[p] = timeBased_[p]->isChecked();
    if (pumpSkylle_[p]->isChecked()) v.skyllePump = p + 1;
  }
  for (int m = 0; m < Region::kMachineCount; ++m) v.machineActive[m] = machineActive_[m]->isChecked();
  v.flowControlTimeLimit = flowControlTimeLimit_->text();
  v.flowMeterCount = flowMeterCount_->text();
  v.intermediateFlushTime = intermediateFlushTime_->text();
  v.drainFlushTime = drainFlushTime_->text();
  v.triggerWatchDog = triggerWatchDog_->text();
  for (int e = 0; e < kAlarmEventCount; ++e)
    for (int a = 0; a < kAlarmActionCount; ++a) v.alarm[e][a] = alarm_[e][a] && alarm_[e][a]->isChecked();
  v.alarmDelay = alarmDelay_->text();
  v.pressureSensorDelay = pressureSensorDelay_->text();
  v.analogPressureLevel = analogPressureLevel_->text();
  v.stopPumpOnPressure = stopPumpOnPressure_->isChecked();
  v.flushOnPressure = flushOnPressure_->isChecked();
  v.gsmPinCode = gsmPinCode_->text();
  v.smsServiceCenter = smsServiceCenter_->text();
  for (int g = 0; g < Region::kSmsGroupCount; ++g)
    for (int r = 0; r < kSmsRecipientCount; ++r) {
      v.smsNumber[g][r] = smsNumber_[g][r]->text();
      v.smsText[g][r] = smsText_[g][r]->text();
    }
  for (int k = 0; k < kMieleKeyCount; ++k) {
    v.mieleHeader[k] = mieleHeader_[k]->text();
    for (int l = 0; l < kMieleLedCount; ++l) v.mieleLed[k][l] = mieleLed_[k][l]->text();
  }
  return v;
}

void TSystemForm::StoreSystemSetup() { ::StoreSystemSetup(work_.EditImage(), View()); }

void TSystemForm::UpdatePumpNames() {
  QStringList names;
  for (QLineEdit *e : pumpName_) names << e->text();
  work_.SetPumpNames(names);
}

void TSystemForm::Changed() {
  if (SuppressChanges || work_.Storing()) return;
  work_.ReportDataChange();
}

void TSystemForm::ApplyDispenserRule() {
  std::array<bool, kPumpCount> ticked{};
  for (int p = 0; p < kPumpCount; ++p) ticked[p] = timeBased_[p]->isChecked();
  const DispenserEnabling e = TimeBasedDispenserRule(ticked);
  for (int p = 0; p < kPumpCount; ++p) volumeReduction_[p]->setEnabled(e.volumeReduction[p]);
  for (QWidget *w : std::initializer_list<QWidget *>{reductionLabel1_, reductionLabel2_, flowControlTimeLimit_,
                                                     flowControlTimeLimitLbl_})
    w->setEnabled(e.flowControl);
}

// --- Window life -----------------------------------------------------------------

void TSystemForm::ShowFromMenu() {
  PlaceToolWindow(this, work_);
  show();
  raise();
  activateWindow();
}

void TSystemForm::FormActivate() {
  if (!firstActivation_) return;
  firstActivation_ = false;
  PCClockBtnClick();
}

void TSystemForm::FormDeactivate() { UpdatePumpNames(); }

void TSystemForm::StoreAndShow() {
  if (work_.HasLink()) work_.Link().ReleasePort(PortUserSystem);
  const bool was = SuppressChanges;
  SuppressChanges = true;
  StoreSystemSetup();
  ShowSystemSetup();
  SuppressChanges = was;
}

bool TSystemForm::event(QEvent *e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  else if (e->type() == QEvent::WindowDeactivate) FormDeactivate();
  return QWidget::event(e);
}

void TSystemForm::closeEvent(QCloseEvent *e) {
  StoreAndShow();
  e->accept();
}

void TSystemForm::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

bool TSystemForm::eventFilter(QObject *watched, QEvent *e) {
  switch (e->type()) {
    case QEvent::KeyPress: {
      auto *k = static_cast<QKeyEvent *>(e);
      if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier) {
        close();
        return true;
      }
      break;  // typing: the edit's own filter (FilterTyping)
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
      if (!UserFocusChange(static_cast<QFocusEvent *>(e))) break;
      const bool in = e->type() == QEvent::FocusIn;
      if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
        if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)) FocusColour(button, in);
        break;
      }
      auto *edit = qobject_cast<QLineEdit *>(watched);
      const auto it = rules_.constFind(edit);
      if (it == rules_.constEnd()) break;
      if (in) {
        if (it->trim) SetText(edit, TrimOnEnter(edit->text()));
      } else if (it->exit != ExitFormat::None) {
        const ExitResult r = FormatOnExit(it->exit, edit->text(), it->width, it->limit, DecimalSeparator());
        if (!r.error.isEmpty()) work_.prompter().FailureBox(r.error);
        else SetText(edit, r.text);
      }
      break;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, e);
}

// --- The controller clock ---------------------------------------------------------

void TSystemForm::PCClockBtnClick() {
  const ClockTime t = ClockTimeOf(QDateTime::currentDateTime());
  systemDateEdit_->setText(ClockDateText(t));
  systemTimeEdit_->setText(ClockTimeText(t));
}

void TSystemForm::StartResponseTimer(int tag) {
  // A second command while one is awaited changes the tag; the running
  // timer keeps its first expiry time.
  ResponseTimerTag = tag;
  if (!ResponseTimer->isActive()) ResponseTimer->start(Clock::kResponseMs);
}

void TSystemForm::GetSystemClockBtnClick() {
  if (!work_.HasLink()) return;
  QString error;
  if (!work_.ClaimPort(PortCommand::SystemSetup, PortUserSystem, &error)) {
    work_.Link().ReleasePort(PortUserSystem);
    work_.prompter().FailureBox(error);
    return;
  }
  work_.Link().SendFrame(ReadClockPayload());
  StartResponseTimer(Clock::kTagReadClock);
}

void TSystemForm::SetSystemClockBtnClick() {
  // A date or time the clock cannot hold is never sent: its day or month
  // would carry into the year bits of the record.
  ClockTime t;
  if (!ParseClockTexts(systemDateEdit_->text(), systemTimeEdit_->text(), &t) || !ClockTimeValid(t)) {
    work_.prompter().FailureBox(Clock::kInvalid);
    return;
  }
  if (!work_.HasLink()) return;
  QString error;
  if (!work_.ClaimPort(PortCommand::SystemSetup, PortUserSystem, &error)) {
    work_.Link().ReleasePort(PortUserSystem);
    work_.prompter().FailureBox(error);
    return;
  }
  work_.Link().SendFrame(SetClockPayloadOf(t));
  StartResponseTimer(Clock::kTagSetClock);
}

void TSystemForm::HandleReplyFrame(const std::uint8_t *bytes, int n) {
  ClockRecord record;
  if (!ClockReply(bytes, n, &record)) return;
  if (ResponseTimerTag == Clock::kTagReadClock) ResponseTimer->stop();
  const ClockTime t = DecodeClockRecord(record, QDate::currentDate().year());
  systemDateEdit_->setText(ClockDateText(t));
  systemTimeEdit_->setText(ClockTimeText(t));
}

void TSystemForm::HandleAck() { ResponseTimer->stop(); }

void TSystemForm::ResponseTimerTimer() {
  ResponseTimer->stop();
  work_.prompter().FailureBox(SerialLink::kNoResponse);
}
