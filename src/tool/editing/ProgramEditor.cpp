/*
 * Builds and runs the editor for one machine record and one of its programs: machine buttons,
 * program buttons over a grid of step rows, and tabbed configuration pages. Take*View reads the
 * controls into MachineView/ProgramView values and Put*View writes them back. Show*Data fills a
 * view from work_.Image(), Store*Data writes one into work_.EditImage(), and Check*Data runs the
 * checks with warning boxes. Changing machine or program checks and stores the shown record before
 * selecting and showing the next. User edits end in OnDataChange, which stamps date and user and
 * marks the workspace modified, except while work_.Storing() is true.
 */
#include "tool/editing/ProgramEditor.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtMath>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "editing/ProgramCheck.h"
#include "image/Cp1252.h"
#include "system/SystemSetup.h"
#include "tool/app/Workspace.h"
#include "tool/editing/CopyForm.h"
#include "tool/widgets/FocusColour.h"
#include "tool/widgets/StartUpFonts.h"
#include "tool/widgets/TypingFilter.h"
#include "tool/widgets/VerticalTextImage.h"

using namespace Machine;

namespace {
// Key bits in the order of the keyboard page's rows and of KeyBit.
constexpr KeyBit kKeyBits[kKeyCount] = {KeyColor, KeyWhite, KeyWool, KeyHigh, KeyMiddle, KeyLow, KeySkylle, KeyZENO};
// Same index order as kKeyBits. Used both as row captions and inside object names such as
// "KeyHighActive".
constexpr const char *kKeyNames[kKeyCount] = {"Color", "White", "Wool", "High", "Middle", "Low", "Skylle", "ZENO"};
// Indices into kKeyBits, kKeyNames, keyActive_ and keyDefault_.
constexpr int kColor = 0, kWhite = 1, kWool = 2, kHigh = 3, kMiddle = 4, kLow = 5, kSkylle = 6, kZENO = 7;

void SetRadioChecked(QAbstractButton *b, bool on) {
  // An exclusive radio button cannot be cleared directly.
  const bool exclusive = b->autoExclusive();
  // With exclusivity off, checking one button does not clear its siblings either. That is why
  // PutMachineView sets every default button itself from the bits.
  b->setAutoExclusive(false);
  b->setChecked(on);
  b->setAutoExclusive(exclusive);
}

// Used for the selection buttons: the selected machine and program read in bold as well as
// checked.
void SetBold(QPushButton *b, bool bold) {
  QFont f = b->font();
  f.setBold(bold);
  b->setFont(f);
}

// Windows' "long time" has no time zone; Qt's long format carries one.
QString LongTimeText(const QLocale &locale, const QTime &time) {
  // Drops every unquoted 't' (the zone field) and keeps quoted text and the quote marks. For
  // example, "HH:mm:ss t" becomes "HH:mm:ss " and is trimmed to "HH:mm:ss".
  QString format = locale.timeFormat(QLocale::LongFormat);
  QString cleaned;
  bool quoted = false;
  for (QChar ch : format) {
    if (ch == '\'') quoted = !quoted;
    if (!quoted && ch == 't') continue;
    cleaned += ch;
  }
  return locale.toString(time, cleaned.trimmed());
}

// True when w is the ancestor itself or lies anywhere below it. A null w gives false, so focus
// arriving from nowhere counts as entering a group.
bool IsDescendant(const QWidget *w, const QWidget *ancestor) {
  for (; w; w = w->parentWidget())
    if (w == ancestor) return true;
  return false;
}

// Writes the BEL character to standard output. FilterTyping calls it when a key is refused.
void Bell() {
  std::fputc(7, stdout);
  std::fflush(stdout);
}
}  // namespace

// The groups are built first, because the connections below call methods that use their controls.
// Only then is the editor registered with the workspace.
TProgramEditor::TProgramEditor(Workspace &work, QWidget *parent) : QWidget(parent), work_(work) {
  setObjectName("ProgramEditor");
  auto *layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *machineRow = new QWidget(this);
  BuildMachineGroup(machineRow);
  layout->addWidget(machineRow, 0, 0);
  layout->addWidget(BuildChangeGroup(this), 0, 1);
  layout->addWidget(BuildProgramGroup(this), 1, 0);
  layout->addWidget(BuildConfigurationGroup(this), 1, 1);
  layout->setColumnStretch(0, 0);
  layout->setColumnStretch(1, 1);
  // Remembered now because the copy form is built lazily. When it is first opened, the program
  // selected at this point becomes its source.
  copyFormProgram_ = work_.SelectedProgram();
  work_.AddEditor(this);
  connect(&work_, &Workspace::UpdatePumpNames, this, &TProgramEditor::UpdatePumpNames);
  connect(&work_, &Workspace::DataChanged, this, &TProgramEditor::OnDataChange);
  connect(&work_, &Workspace::SystemSetupShown, this, &TProgramEditor::UpdateMachineButtons);
  // Drives the groupFirst_ focus redirection in GroupEntered. The destructor disconnects it before
  // the controls go.
  connect(qApp, &QApplication::focusChanged, this, &TProgramEditor::GroupEntered);
}

TProgramEditor::~TProgramEditor() {
  // Focus moves while the controls are deleted: no more group entries.
  disconnect(qApp, nullptr, this, nullptr);
  // Unregisters from the workspace that AddEditor registered with in the constructor.
  work_.RemoveEditor(this);
}

// --- Building the controls -------------------------------------------------------

void TProgramEditor::BuildMachineGroup(QWidget *holder) {
  auto *outer = new QVBoxLayout(holder);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *group = new QGroupBox(" Machine ", holder);
  group->setObjectName("MachineGroup");
  outer->addWidget(group);
  auto *row = new QHBoxLayout(group);
  // Button n is stored at machineBtn_[n - 1] and passes n to MachineClick. Which buttons are
  // visible is decided later by UpdateMachineButtons from the image's active mask.
  for (int n = 1; n <= Region::kMachineCount; ++n) {
    auto *b = new QPushButton(QString::number(n), group);
    b->setObjectName(QString("MachineBtn%1").arg(n));
    b->setCheckable(true);
    b->setFixedWidth(36);
    connect(b, &QPushButton::clicked, this, [this, n] { MachineClick(n); });
    machineBtn_[n - 1] = b;
    row->addWidget(b);
  }
  row->addStretch();
}

QGroupBox *TProgramEditor::BuildChangeGroup(QWidget *parent) {
  // Both labels are written only by PutMachineView (from the record) and OnDataChange (the new
  // stamp).
  auto *change = new QGroupBox(" Date / time for last change ", parent);
  change->setObjectName("ChangeGroup");
  auto *row = new QHBoxLayout(change);
  programDateTime_ = new QLabel(change);
  programDateTime_->setObjectName("ProgramDateTime");
  programDateTime_->setMinimumWidth(200);
  programUserName_ = new QLabel(change);
  programUserName_->setObjectName("ProgramUserName");
  programUserName_->setMinimumWidth(70);
  row->addWidget(programDateTime_);
  row->addWidget(new QLabel("...by user:", change));
  row->addWidget(programUserName_);
  row->addStretch();
  return change;
}

QGroupBox *TProgramEditor::BuildProgramGroup(QWidget *parent) {
  auto *group = new QGroupBox(" Program ", parent);
  group->setObjectName("ProgramGroup");
  auto *outer = new QVBoxLayout(group);
  auto *buttons = new QHBoxLayout;
  // The button captions are the program names; ProgramName reads them back from here.
  for (int p = 1; p <= kProgramCount; ++p) {
    auto *b = new QPushButton(kProgramNames[p - 1], group);
    b->setObjectName(QString("ProgramBtn%1").arg(p));
    b->setCheckable(true);
    connect(b, &QPushButton::clicked, this, [this, p] { ProgramBtnClick(p); });
    programBtn_[p - 1] = b;
    buttons->addWidget(b);
  }
  buttons->addStretch();
  outer->addLayout(buttons);

  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  // The null heading marks the delay column. Its label is kept in programDelayLabel_ because
  // ShowProgramData rewrites it with DelayHeading for the image.
  const char *headings[] = {"Trigger", "OneShot", "Low [ml]", "Mid [ml]", "High [ml]", nullptr, "Pump"};
  for (int c = 0; c < 7; ++c) {
    QLabel *h;
    if (headings[c]) {
      h = new QLabel(headings[c], group);
    } else {
      h = programDelayLabel_ = new QLabel("Delay [* 5s]", group);
      h->setObjectName("ProgramDelayLabel");
    }
    h->setAlignment(Qt::AlignCenter);
    grid->addWidget(h, 0, c + 1);
  }
  for (int s = 1; s <= kStepCount; ++s) {
    StepRow &row = steps_[s - 1];
    grid->addWidget(new QLabel(QString::number(s), group), s, 0);
    row.trigger = new QComboBox(group);
    row.trigger->setObjectName(QString("Trigger%1").arg(s));
    // Entry 0 is blank. Entries 1..kTriggerCount get their text from TakeTriggerName, so a list
    // index equals a trigger number and 0 means none.
    row.trigger->addItem(QString());
    for (int k = 1; k <= kTriggerCount; ++k) row.trigger->addItem(QString());

    row.oneShot = new QCheckBox(group);
    row.oneShot->setObjectName(QString("OneShot%1").arg(s));
    MarkOnClick(row.oneShot);
    row.low = NumericEdit(QString("Low%1").arg(s), group);
    row.mid = NumericEdit(QString("Mid%1").arg(s), group);
    row.high = NumericEdit(QString("High%1").arg(s), group);
    row.delay = NumericEdit(QString("Delay%1").arg(s), group);
    row.pump = new QComboBox(group);
    row.pump->setObjectName(QString("Pump%1").arg(s));
    row.pump->addItem(QString());
    // Same scheme for pumps: 0 blank, and entries 1..kPumpCount named by UpdatePumpNames.
    for (int p = 1; p <= SystemSetup::kPumpCount; ++p) row.pump->addItem(QString());

    // activated is emitted only for a user's choice, not for setCurrentIndex, so showing a program
    // does not stamp a change.
    for (QComboBox *box : {row.trigger, row.pump})
      connect(box, qOverload<int>(&QComboBox::activated), this, [this] { OnDataChange(); });
    grid->addWidget(row.trigger, s, 1);
    grid->addWidget(row.oneShot, s, 2, Qt::AlignCenter);
    grid->addWidget(row.low, s, 3);
    grid->addWidget(row.mid, s, 4);
    grid->addWidget(row.high, s, 5);
    grid->addWidget(row.delay, s, 6);
    grid->addWidget(row.pump, s, 7);
  }
  outer->addLayout(grid);
  outer->addStretch();
  return group;
}

QGroupBox *TProgramEditor::BuildConfigurationGroup(QWidget *parent) {
  auto *group = new QGroupBox(" Configuration ", parent);
  group->setObjectName("ConfigurationGroup");
  auto *layout = new QVBoxLayout(group);
  pages_ = new QTabWidget(group);
  pages_->setObjectName("ConfigurationPageControl");
  pages_->addTab(BuildTriggerPage(), "Trigger");
  pages_->addTab(BuildFlushPage(), "Flush");
  pages_->addTab(BuildKeyboardPage(), "Keyboard");
  pages_->addTab(BuildLockResetPage(), "Lock / Reset");
  pages_->addTab(BuildTriggerOptionsPage(), "Trigger options");
  pages_->addTab(triggerLockPage_ = BuildTriggerLockPage(), "Trigger lock");
  pages_->setUsesScrollButtons(false);
  // The vertical trigger names are drawn only when the trigger lock page becomes current, or when
  // a name changes while it is current.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int i) {
    if (pages_->widget(i) == triggerLockPage_) PageTriggerLockShow();
  });
  layout->addWidget(pages_);
  return group;
}

QWidget *TProgramEditor::BuildTriggerPage() {
  auto *page = new QWidget;
  page->setObjectName("PageTrigger");
  auto *outer = new QVBoxLayout(page);
  auto *group = new QGroupBox(" Trigger ", page);
  outer->addWidget(group);
  outer->addStretch();
  auto *grid = new QGridLayout(group);
  const char *headings[] = {"Name", "Input", "Filter [s]", "Hold [s]"};
  for (int c = 0; c < 4; ++c) grid->addWidget(new QLabel(headings[c], group), 0, c);
  for (int k = 1; k <= kTriggerCount; ++k) {
    // The event filter routes focus-out of a name field to InputNameExit, which spreads the name
    // to the step lists and lock labels.
    auto *name = inputName_[k - 1] = new QLineEdit(group);
    name->setObjectName(QString("InputName%1").arg(k));
    name->setMaxLength(kInputNameMaxChars);
    name->setMinimumWidth(name->fontMetrics().horizontalAdvance(QString(14, 'x')));
    name->installEventFilter(this);
    connect(name, &QLineEdit::textEdited, this, [this] { OnDataChange(); });
    triggerInput_[k - 1] = InputList(QString("TriggerInput%1").arg(k), group);
    triggerFilter_[k - 1] = NumericEdit(QString("TriggerFilter%1").arg(k), group);
    // A hold runs up to 9999 s: four places, or a stored 9999 would come
    // back from the field as 999.
    triggerHold_[k - 1] = NumericEdit(QString("TriggerHold%1").arg(k), group, 4);
    grid->addWidget(name, k, 0);
    grid->addWidget(triggerInput_[k - 1], k, 1);
    grid->addWidget(triggerFilter_[k - 1], k, 2);
    grid->addWidget(triggerHold_[k - 1], k, 3);
  }
  return page;
}

QWidget *TProgramEditor::BuildFlushPage() {
  auto *page = new QWidget;
  page->setObjectName("FlushPump");
  auto *outer = new QVBoxLayout(page);
  auto *row = new QHBoxLayout;
  row->addWidget(new QLabel("Soap flush time [s]", page));
  row->addWidget(flushTime_ = NumericEdit("FlushTime", page));
  row->addStretch();
  outer->addLayout(row);
  outer->addStretch();
  return page;
}

QWidget *TProgramEditor::BuildKeyboardPage() {
  auto *page = new QWidget;
  page->setObjectName("TabSheet3");
  auto *outer = new QVBoxLayout(page);

  auto *program = new QGroupBox(" Program ", page);
  program->setObjectName("ConfigurationKeyBoardBox");
  auto *pg = new QGridLayout(program);
  pg->addWidget(new QLabel("Active", program), 0, 1, Qt::AlignCenter);
  pg->addWidget(new QLabel("Default", program), 0, 2, Qt::AlignCenter);
  // The Program block holds four of the eight keys and the Dosering block three; Skylle sits alone
  // below. Together they fill every index, so loops over kKeyCount meet no null button.
  const int programRows[] = {kColor, kWhite, kWool, kZENO};
  int r = 1;
  for (int i : programRows) {
    pg->addWidget(new QLabel(kKeyNames[i], program), r, 0);
    keyActive_[i] = FocusCheckBox(QString("Key%1Active").arg(kKeyNames[i]), QString(), program);
    // Radio buttons are exclusive within their parent box, so clicking picks one default in the
    // Program box (No program included) and one in the Dosering box.
    keyDefault_[i] = FocusRadioButton(QString("Key%1Default").arg(kKeyNames[i]), QString(), program);
    pg->addWidget(keyActive_[i], r, 1, Qt::AlignCenter);
    pg->addWidget(keyDefault_[i], r, 2, Qt::AlignCenter);
    ++r;
  }
  pg->addWidget(new QLabel("No program", program), r, 0);
  keyNoProgramActive_ = FocusCheckBox("KeyNoProgramActive", QString(), program);
  keyNoDefaultProgram_ = FocusRadioButton("KeyNoDefaultProgram", QString(), program);
  pg->addWidget(keyNoProgramActive_, r, 1, Qt::AlignCenter);
  pg->addWidget(keyNoDefaultProgram_, r, 2, Qt::AlignCenter);
  pg->setColumnStretch(3, 1);
  outer->addWidget(program);
  // Focus entering this box from outside goes to the Color Active check box (see GroupEntered).
  groupFirst_.insert(program, keyActive_[kColor]);

  auto *level = new QGroupBox(" Dosering ", page);
  level->setObjectName("ConfigurationLevelAdjustBox");
  auto *lg = new QGridLayout(level);
  lg->addWidget(new QLabel("Active", level), 0, 1, Qt::AlignCenter);
  lg->addWidget(new QLabel("Default", level), 0, 2, Qt::AlignCenter);
  r = 1;
  for (int i : {kHigh, kMiddle, kLow}) {
    lg->addWidget(new QLabel(kKeyNames[i], level), r, 0);
    keyActive_[i] = FocusCheckBox(QString("Key%1Active").arg(kKeyNames[i]), QString(), level);
    keyDefault_[i] = FocusRadioButton(QString("Key%1Default").arg(kKeyNames[i]), QString(), level);
    lg->addWidget(keyActive_[i], r, 1, Qt::AlignCenter);
    lg->addWidget(keyDefault_[i], r, 2, Qt::AlignCenter);
    ++r;
  }
  lg->setColumnStretch(3, 1);
  outer->addWidget(level);
  groupFirst_.insert(level, keyActive_[kHigh]);

  auto *skylle = new QGridLayout;
  skylle->addWidget(new QLabel("Skyllemiddel", page), 0, 0);
  keyActive_[kSkylle] = FocusCheckBox("KeySkylleActive", QString(), page);
  // Skylle's default is a check box, independent of the radio groups above. SetRadioChecked
  // handles it like the others.
  keyDefault_[kSkylle] = FocusCheckBox("KeySkylleDefault", QString(), page);
  skylle->addWidget(keyActive_[kSkylle], 0, 1, Qt::AlignCenter);
  skylle->addWidget(keyDefault_[kSkylle], 0, 2, Qt::AlignCenter);
  skylle->setColumnStretch(3, 1);
  skylle->setContentsMargins(10, 0, 0, 0);
  outer->addLayout(skylle);
  outer->addStretch();
  // The Active and Default columns of all three blocks line up.
  for (QGridLayout *g : {pg, lg, skylle}) {
    g->setColumnMinimumWidth(0, 90);
    g->setColumnMinimumWidth(1, 50);
    g->setColumnMinimumWidth(2, 50);
  }
  return page;
}

QWidget *TProgramEditor::BuildLockResetPage() {
  auto *page = new QWidget;
  page->setObjectName("PageLockReset");
  auto *outer = new QVBoxLayout(page);
  auto *lock = new QGroupBox(" Lock keyboard ", page);
  lock->setObjectName("GroupBox8");
  auto *lg = new QGridLayout(lock);
  // Lock rows carry the trigger names that TakeTriggerName writes into lockInputName_.
  for (int k = 1; k <= kTriggerCount; ++k) {
    lockInputName_[k - 1] = new QLabel(lock);
    lockInputName_[k - 1]->setObjectName(QString("LockInputName%1").arg(k));
    lockInputName_[k - 1]->setMinimumWidth(lockInputName_[k - 1]->fontMetrics().horizontalAdvance(QString(14, 'x')));
    keyLock_[k - 1] = FocusCheckBox(QString("KeyLock%1").arg(k), QString(), lock);
    lg->addWidget(lockInputName_[k - 1], k - 1, 0);
    lg->addWidget(keyLock_[k - 1], k - 1, 1);
  }
  lg->addWidget(new QLabel("Input", lock), kTriggerCount, 0);
  lg->addWidget(keyboardLockInput_ = InputList("KeyboardLockInput", lock), kTriggerCount, 1);
  lg->setColumnStretch(2, 1);
  outer->addWidget(lock);
  groupFirst_.insert(lock, keyLock_[0]);

  auto *reset = new QGroupBox(" Reset ", page);
  reset->setObjectName("ConfigurationResetInput");
  auto *rg = new QGridLayout(reset);
  rg->addWidget(new QLabel("Input", reset), 0, 0);
  rg->addWidget(resetInput_ = InputList("ResetInput", reset), 0, 1);
  rg->addWidget(new QLabel("Delay [s]", reset), 1, 0);
  rg->addWidget(resetDelay_ = NumericEdit("ResetDelay", reset), 1, 1);
  resetFallingEdge_ = FocusCheckBox("ResetFallingEdge", "Falling edge", reset);
  rg->addWidget(resetFallingEdge_, 2, 0, 1, 2);
  rg->setColumnStretch(2, 1);
  outer->addWidget(reset);
  outer->addStretch();
  groupFirst_.insert(reset, resetInput_);
  return page;
}

QWidget *TProgramEditor::BuildTriggerOptionsPage() {
  auto *page = new QWidget;
  page->setObjectName("PageZQM620");
  auto *outer = new QVBoxLayout(page);
  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel("Machine", page), 0, 0);
  protocolTypeBox_ = new QComboBox(page);
  protocolTypeBox_->setObjectName("ProtocolTypeBox");
  // The list order is kProtocolTypes' order, so currentIndex is the protocolTypePosition of the
  // view.
  for (const ProtocolTypeEntry &e : kProtocolTypes) protocolTypeBox_->addItem(e.listText);
  // A user's choice stamps the change and re-runs the enabling rule, which can also rewrite the
  // max weight text.
  connect(protocolTypeBox_, qOverload<int>(&QComboBox::activated), this, [this] {
    OnDataChange();
    ApplyEnablingRule();
  });
  grid->addWidget(protocolTypeBox_, 0, 1, 1, 2);
  highVolumeAdjustLabel_ = new QLabel("High volume adjust (+%)", page);
  highVolumeAdjustLabel_->setObjectName("HighVolumeAdjustLabel");
  lowVolumeAdjustLabel_ = new QLabel("Low volume adjust (-%)", page);
  lowVolumeAdjustLabel_->setObjectName("LowVolumeAdjustLabel");
  maxWeigthLabel_ = new QLabel("Max. weight", page);
  maxWeigthLabel_->setObjectName("MaxWeigthLabel");
  highVolumeAdjust_ = NumericEdit("HighVolumeAdjust", page);
  lowVolumeAdjust_ = NumericEdit("LowVolumeAdjust", page);
  maxWeigthEdit_ = new QLineEdit(page);
  maxWeigthEdit_->setObjectName("MaxWeigthEdit");
  // Up to five characters. Its own key filter also admits '.' and turns ',' into '.'.
  maxWeigthEdit_->setMaxLength(5);
  maxWeigthEdit_->setAlignment(Qt::AlignRight);
  maxWeigthEdit_->setFixedWidth(maxWeigthEdit_->fontMetrics().horizontalAdvance("0000000") + 12);
  maxWeigthEdit_->installEventFilter(this);
  FilterTyping(maxWeigthEdit_, [this](QChar c) { return MaxWeigthEditKeyPress(c); }, Bell);
  connect(maxWeigthEdit_, &QLineEdit::textEdited, this, [this] { OnDataChange(); });
  grid->addWidget(highVolumeAdjustLabel_, 1, 0);
  grid->addWidget(highVolumeAdjust_, 1, 1);
  grid->addWidget(lowVolumeAdjustLabel_, 2, 0);
  grid->addWidget(lowVolumeAdjust_, 2, 1);
  grid->addWidget(maxWeigthLabel_, 3, 0);
  grid->addWidget(maxWeigthEdit_, 3, 1);
  grid->setColumnStretch(2, 1);
  outer->addLayout(grid);
  outer->addStretch();
  return page;
}

QWidget *TProgramEditor::BuildTriggerLockPage() {
  // Fixed geometry: the grid's columns sit under the vertical headings.
  auto *page = new QWidget;
  page->setObjectName("PageTriggerLock");
  const QFontMetrics vm(TVerticalTextImage::VerticalFont());
  // Row labels are as wide as the widest trigger name in the editor font, plus 16.
  const int rowLabelWidth = LongestNameWidth(font()) + 16;
  // Room for names of the full 16 characters of the widest letter.
  const int headingLength = LongestNameWidth(TVerticalTextImage::VerticalFont()) + 6;
  // The heading image reaches past the last column's x by one text height, so the last vertical
  // name fits.
  const int imageWidth = TVerticalTextImage::ColumnX(kTriggerCount) + vm.height() + 8;
  const int top = fontMetrics().height() + 6;

  auto *lockGroup = new QGroupBox(" Lock trigger ", page);
  lockGroup->setObjectName("LockTriggerGroup");
  verticalText_ = new TVerticalTextImage(lockGroup);
  verticalText_->setGeometry(8, top, imageWidth, headingLength);
  // The lock group starts right of the row labels so its heading columns sit over the check boxes
  // below.
  const int lockX = 4 + rowLabelWidth;
  lockGroup->setGeometry(lockX, 4, imageWidth + 16, top + headingLength + 8);

  auto *signalGroup = new QGroupBox(" Trigger signal ", page);
  signalGroup->setObjectName("TriggerSignalGroup");
  const int rowHeight = 26;
  // The signal group is placed 6 pixels under the lock group's bottom edge.
  const int signalY = lockGroup->geometry().bottom() + 6;
  signalGroup->setGeometry(4, signalY, lockX + imageWidth + 16 - 4, top + rowHeight * kTriggerCount + 10);
  const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth);
  for (int r = 1; r <= kTriggerCount; ++r) {
    auto *label = triggerLockName_[r - 1] = new QLabel(signalGroup);
    label->setObjectName(QString("TriggerLockName%1").arg(r));
    label->setGeometry(8, top + rowHeight * (r - 1), rowLabelWidth - 8, rowHeight);
    for (int c = 1; c <= kTriggerCount; ++c) {
      // triggerLock_[c - 1][r - 1] is column c (the locking trigger) in row r (the signal). Object
      // names follow the same order, so "TriggerLock23" is column 2, row 3.
      auto *box = triggerLock_[c - 1][r - 1] = FocusCheckBox(QString("TriggerLock%1%2").arg(c).arg(r), QString(), signalGroup);
      // Centre of the column heading, in the signal group's coordinates.
      const int centre = lockX + 8 + TVerticalTextImage::ColumnX(c) + vm.height() / 2 - 4;
      // lockX + 8 is the heading image's left edge on the page and ColumnX(c) + h/2 the column's
      // middle within it. The −4 takes off the signal group's own x on the page. The box is then
      // centred on that x around the indicator's width.
      box->setGeometry(centre - indicator / 2 - 2, top + rowHeight * (r - 1), indicator + 6, rowHeight);
    }
  }
  // Entering either group puts focus on the top-left lock box.
  groupFirst_.insert(signalGroup, triggerLock_[0][0]);
  groupFirst_.insert(lockGroup, triggerLock_[0][0]);
  // The page has no layout, so its minimum size is what lets the tab widget make room for the
  // fixed geometry.
  page->setMinimumSize(signalGroup->geometry().right() + 8, signalGroup->geometry().bottom() + 8);
  return page;
}

QLineEdit *TProgramEditor::NumericEdit(const QString &name, QWidget *parent, int maxLength) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setMaxLength(maxLength);
  e->setAlignment(Qt::AlignRight);
  // Measured once per font: laying the text out costs more than the edit.
  if (!(e->font() == numericEditFont_) || numericEditWidth_ < 0) {
    numericEditFont_ = e->font();
    // Room for four digits plus 12 pixels of frame and margin.
    numericEditWidth_ = e->fontMetrics().horizontalAdvance("0000") + 12;
  }
  e->setFixedWidth(numericEditWidth_);
  e->installEventFilter(this);
  // NumericKeyPress decides each typed character; a refused one rings Bell.
  FilterTyping(e, [this](QChar c) { return NumericKeyPress(c); }, Bell);
  connect(e, &QLineEdit::textEdited, this, [this] { OnDataChange(); });
  return e;
}

// The event filter colours the button while it has focus, and a user's click stamps a change.
QCheckBox *TProgramEditor::FocusCheckBox(const QString &name, const QString &caption, QWidget *parent) {
  auto *b = new QCheckBox(caption, parent);
  b->setObjectName(name);
  b->installEventFilter(this);
  MarkOnClick(b);
  return b;
}

QRadioButton *TProgramEditor::FocusRadioButton(const QString &name, const QString &caption, QWidget *parent) {
  auto *b = new QRadioButton(caption, parent);
  b->setObjectName(name);
  b->installEventFilter(this);
  MarkOnClick(b);
  return b;
}

QComboBox *TProgramEditor::InputList(const QString &name, QWidget *parent) {
  auto *box = new QComboBox(parent);
  box->setObjectName(name);
  box->addItem(QString());
  // Index 0 is blank and index i reads "i", so the current index equals the input number.
  for (int i = 1; i <= kInputCount; ++i) box->addItem(QString::number(i));
  box->setMinimumContentsLength(3);
  connect(box, qOverload<int>(&QComboBox::activated), this, [this] { OnDataChange(); });
  return box;
}

// The step lists are as wide as their longest entry: the width is set at
// once, not only at the first show, so the window's laid-out size is known
// before it is shown. It is measured once for all the lists of a kind (they
// hold the same entries) and set as their minimum width, with the size the
// style gives a list of those entries (what QComboBox's AdjustToContents
// would, without building each list's popup for it) as the floor.
void TProgramEditor::FitStepLists(QComboBox *StepRow::*list) {
  // All lists of the kind hold the same entries, so the first row's list is measured for all.
  const QComboBox *first = steps_[0].*list;
  const QFontMetrics fm = first->fontMetrics();
  // The width of six 'x' is the floor even when all entries are shorter or empty.
  int widest = fm.horizontalAdvance(QString(6, 'x'));
  int inked = 0;
  for (int i = 0; i < first->count(); ++i) {
    const QString text = first->itemText(i);
    widest = std::max(widest, fm.horizontalAdvance(text));
    inked = std::max(inked, fm.boundingRect(text).width());
  }
  QStyleOptionComboBox option;
  option.initFrom(first);
  option.editable = first->isEditable();
  option.frame = first->hasFrame();
  option.currentText = first->currentText();
  const QSize contents(inked, std::max(qCeil(QFontMetricsF(fm).height()), 14) + 2);
  const int styled = first->style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, first).width();
  // The 34 pixels leave room for the arrow and frame. For example, a widest entry of 80 pixels
  // gives 114, unless the style asks for more.
  const int width = std::max(widest + 34, styled);
  // Set as a minimum width, so a later refit with shorter names does not shrink the lists below
  // the layout's other demands.
  for (const StepRow &row : steps_) (row.*list)->setMinimumWidth(width);
}

TCopyForm *TProgramEditor::CopyForm() {
  // Its standard buttons load the desktop's icon theme, which no other part
  // of the main window needs: built when first opened, in the state it would
  // have had if built with the editor (the program selected then is the
  // source).
  if (!copyForm_) {
    // Built once with the main window as parent. The source index is the remembered program minus
    // one, so program 1 gives index 0.
    copyForm_ = new TCopyForm(work_, work_.MainWindow());
    copyForm_->SourceComboBox()->setCurrentIndex(copyFormProgram_ - 1);
  }
  return copyForm_;
}

void TProgramEditor::MarkOnClick(QAbstractButton *button) {
  // clicked is emitted for user action, not for setChecked, so filling the controls does not stamp
  // a change.
  connect(button, &QAbstractButton::clicked, this, [this] { OnDataChange(); });
}

// --- Views of the controls ------------------------------------------------------

MachineView TProgramEditor::TakeMachineView() const {
  MachineView v;
  v.changeDateTime = programDateTime_->text();
  v.changeUser = programUserName_->text();
  for (int k = 0; k < kTriggerCount; ++k) {
    v.inputName[k] = inputName_[k]->text();
    v.triggerInput[k] = triggerInput_[k]->currentIndex();
    v.triggerFilter[k] = triggerFilter_[k]->text();
    v.triggerHold[k] = triggerHold_[k]->text();
    v.keyLock[k] = keyLock_[k]->isChecked();
    for (int r = 0; r < kTriggerCount; ++r) v.triggerLock[k][r] = triggerLock_[k][r]->isChecked();
  }
  v.keyboardLockInput = keyboardLockInput_->currentIndex();
  v.resetInput = resetInput_->currentIndex();
  v.resetDelay = resetDelay_->text();
  v.resetFallingEdge = resetFallingEdge_->isChecked();
  for (int i = 0; i < kKeyCount; ++i) {
    // Each checked button adds its key's bit. For example, High and Low checked give KeyHigh |
    // KeyLow.
    if (keyActive_[i]->isChecked()) v.keyActive |= kKeyBits[i];
    if (keyDefault_[i]->isChecked()) v.keyDefault |= kKeyBits[i];
  }
  v.noProgramActive = keyNoProgramActive_->isChecked();
  v.noDefaultProgram = keyNoDefaultProgram_->isChecked();
  v.protocolTypePosition = protocolTypeBox_->currentIndex();
  // It has no control: the value last put by PutMachineView is handed back unchanged.
  v.unlistedProtocolCode = unlistedProtocolCode_;
  v.highVolumeAdjust = highVolumeAdjust_->text();
  v.lowVolumeAdjust = lowVolumeAdjust_->text();
  v.maxWeight = maxWeigthEdit_->text();
  v.flushTime = flushTime_->text();
  return v;
}

void TProgramEditor::PutMachineView(const MachineView &v) {
  programUserName_->setText(v.changeUser);
  programDateTime_->setText(v.changeDateTime);
  for (int k = 1; k <= kTriggerCount; ++k) {
    inputName_[k - 1]->setText(v.inputName[k - 1]);
    // Spreads each name to the step trigger lists and both label sets before the step lists are
    // refitted below.
    TakeTriggerName(k);
    triggerInput_[k - 1]->setCurrentIndex(v.triggerInput[k - 1]);
    triggerFilter_[k - 1]->setText(v.triggerFilter[k - 1]);
    triggerHold_[k - 1]->setText(v.triggerHold[k - 1]);
    keyLock_[k - 1]->setChecked(v.keyLock[k - 1]);
    for (int r = 0; r < kTriggerCount; ++r) triggerLock_[k - 1][r]->setChecked(v.triggerLock[k - 1][r]);
  }
  // The step lists refitted once for all the names.
  FitStepLists(&StepRow::trigger);
  // A hidden trigger lock page is redrawn when it next becomes current.
  if (pages_->currentWidget() == triggerLockPage_) PageTriggerLockShow();
  keyboardLockInput_->setCurrentIndex(v.keyboardLockInput);
  resetDelay_->setText(v.resetDelay);
  resetInput_->setCurrentIndex(v.resetInput);
  resetFallingEdge_->setChecked(v.resetFallingEdge);
  for (int i = 0; i < kKeyCount; ++i) {
    keyActive_[i]->setChecked((v.keyActive & kKeyBits[i]) != 0);
    SetRadioChecked(keyDefault_[i], (v.keyDefault & kKeyBits[i]) != 0);
  }
  keyNoProgramActive_->setChecked(v.noProgramActive);
  SetRadioChecked(keyNoDefaultProgram_, v.noDefaultProgram);
  protocolTypeBox_->setCurrentIndex(v.protocolTypePosition);
  unlistedProtocolCode_ = v.unlistedProtocolCode;
  // The rule is applied after the protocol index is set but before the max weight text, so the
  // record's own text replaces any text the rule writes.
  ApplyEnablingRule();
  maxWeigthEdit_->setText(v.maxWeight);
  highVolumeAdjust_->setText(v.highVolumeAdjust);
  lowVolumeAdjust_->setText(v.lowVolumeAdjust);
  flushTime_->setText(v.flushTime);
}

ProgramView TProgramEditor::TakeProgramView() const {
  ProgramView v;
  for (int s = 0; s < kStepCount; ++s) {
    const StepRow &row = steps_[s];
    StepView &step = v.steps[s];
    step.trigger = row.trigger->currentIndex();
    step.oneShot = row.oneShot->isChecked();
    step.low = row.low->text();
    step.mid = row.mid->text();
    step.high = row.high->text();
    step.delay = row.delay->text();
    step.pump = row.pump->currentIndex();
  }
  return v;
}

void TProgramEditor::PutProgramView(const ProgramView &v) {
  for (int s = 0; s < kStepCount; ++s) {
    const StepRow &row = steps_[s];
    const StepView &step = v.steps[s];
    row.trigger->setCurrentIndex(step.trigger);
    row.oneShot->setChecked(step.oneShot);
    row.low->setText(step.low);
    row.mid->setText(step.mid);
    row.high->setText(step.high);
    row.delay->setText(step.delay);
    row.pump->setCurrentIndex(step.pump);
  }
}

// --- Show and store -------------------------------------------------------------

void TProgramEditor::ShowMachineData() {
  if (work_.SelectedMachine() < 1 || work_.SelectedMachine() > Region::kMachineCount) {
    work_.prompter().InternalError("MainUpdate", __LINE__);
    return;
  }
  // Starts from the controls' current view, which ShowMachineView fills from the image for the
  // selected machine before it is put back.
  MachineView v = TakeMachineView();
  ShowMachineView(work_.Image(), work_.SelectedMachine(), v);
  PutMachineView(v);
}

void TProgramEditor::ShowProgramData() {
  if (work_.SelectedMachine() < 1 || work_.SelectedMachine() > Region::kMachineCount || work_.SelectedProgram() < 1 ||
      work_.SelectedProgram() > kProgramCount) {
    work_.prompter().InternalError("MainUpdate", __LINE__);
    return;
  }
  // The delay column's heading depends on the image, so it is refreshed with every program shown.
  programDelayLabel_->setText(DelayHeading(work_.Image()));
  // The trigger inputs come from the screen's machine half. The machine must therefore be shown
  // first, which is the order ShowBoth and MachineClick keep.
  PutProgramView(ShowProgramView(work_.Image(), work_.SelectedMachine(), work_.SelectedProgram(),
                                 TakeMachineView().triggerInput));
}

void TProgramEditor::StoreMachineData() {
  if (work_.SelectedMachine() < 1 || work_.SelectedMachine() > Region::kMachineCount) {
    work_.prompter().InternalError("MainUpdate", __LINE__);
    return;
  }
  // Shows read work_.Image(); stores write through work_.EditImage().
  StoreMachineView(work_.EditImage(), work_.SelectedMachine(), TakeMachineView());
}

void TProgramEditor::StoreProgramData() {
  if (work_.SelectedMachine() < 1 || work_.SelectedMachine() > Region::kMachineCount || work_.SelectedProgram() < 1 ||
      work_.SelectedProgram() > kProgramCount) {
    work_.prompter().InternalError("MainUpdate", __LINE__);
    return;
  }
  // The same on-screen trigger inputs are passed as when showing, so a store and a show of a
  // program agree on them.
  StoreProgramView(work_.EditImage(), work_.SelectedMachine(), work_.SelectedProgram(), TakeProgramView(),
                   TakeMachineView().triggerInput);
}

QString TProgramEditor::ProgramName(int program) const {
  // An out-of-range program gives an empty name.
  return program >= 1 && program <= kProgramCount ? programBtn_[program - 1]->text() : QString();
}

bool TProgramEditor::CheckMachineData() {
  // The global check, given a warning callback that reports the user's answer back to it.
  return ::CheckMachineData(work_.SelectedMachine(), TakeMachineView(),
                            [this](const QString &m) { return work_.prompter().WarningBox(m); });
}

bool TProgramEditor::CheckProgramData() {
  if (work_.SelectedProgram() < 1 || work_.SelectedProgram() > kProgramCount) {
    work_.prompter().InternalError("MainCheck", __LINE__);
    return false;
  }
  // The check receives the view by reference and may change its values. Those changes are copied
  // back into the fields below.
  ProgramView program = TakeProgramView();
  const bool passed = ::CheckProgramData(
      work_.SelectedMachine(), ProgramName(work_.SelectedProgram()), DelayUnitSeconds(work_.Image()), TakeMachineView(),
      program, [this](const QString &m) { return work_.prompter().WarningBox(m); });
  // Ignored values above 250 now read "250" on the screen as well.
  for (int s = 0; s < kStepCount; ++s) {
    const StepView &v = program.steps[s];
    const StepRow &row = steps_[s];
    // setText does not emit textEdited, so these corrections do not stamp a change. Only fields
    // that differ are rewritten.
    if (row.low->text() != v.low) row.low->setText(v.low);
    if (row.mid->text() != v.mid) row.mid->setText(v.mid);
    if (row.high->text() != v.high) row.high->setText(v.high);
    if (row.delay->text() != v.delay) row.delay->setText(v.delay);
  }
  return passed;
}

// --- Selection ------------------------------------------------------------------

void TProgramEditor::UpdateSelectionButtons() {
  for (int n = 1; n <= Region::kMachineCount; ++n) {
    // A selection of 0 leaves every button unchecked and plain.
    machineBtn_[n - 1]->setChecked(n == work_.SelectedMachine());
    SetBold(machineBtn_[n - 1], n == work_.SelectedMachine());
  }
  for (int p = 1; p <= kProgramCount; ++p) {
    programBtn_[p - 1]->setChecked(p == work_.SelectedProgram());
    SetBold(programBtn_[p - 1], p == work_.SelectedProgram());
  }
}

void TProgramEditor::MachineClick(int machine) {
  if (machine < 1 || machine > Region::kMachineCount) {
    work_.prompter().InternalError("MainUpdate", __LINE__);
    return;
  }
  // With no machine selected (after Restart) there is nothing to check or store.
  if (work_.SelectedMachine() != 0) {
    const bool program = work_.SelectedProgram() != 0;
    if (!CheckMachineData() || (program && !CheckProgramData())) {
      // Qt has already toggled the clicked checkable button. This puts the checks back to the
      // unchanged selection.
      UpdateSelectionButtons();
      return;
    }
    work_.StoreEdits([&] {
      StoreMachineData();
      if (program) StoreProgramData();
    });
  }
  work_.SetSelectedMachine(machine);
  {
    Workspace::StoringScope storing(work_);
    ShowMachineData();
    // With no program selected, only the machine half is shown.
    if (work_.SelectedProgram() != 0) ShowProgramData();
  }
  UpdateSelectionButtons();
}

void TProgramEditor::ProgramBtnClick(int program) {
  if (program < 1 || program > kProgramCount) {
    work_.prompter().InternalError("MainUpdate", __LINE__);
    return;
  }
  if (work_.SelectedProgram() != 0 && work_.SelectedMachine() != 0) {
    if (!CheckProgramData()) {
      UpdateSelectionButtons();
      return;
    }
    work_.StoreEdits([this] { StoreProgramData(); });
  }
  work_.SetSelectedProgram(program);
  // Without a selected machine, only the selection changes.
  if (work_.SelectedMachine() != 0) {
    Workspace::StoringScope storing(work_);
    ShowProgramData();
  }
  UpdateSelectionButtons();
}

void TProgramEditor::Restart() {
  // Both selections are cleared so that MachineClick(1) skips its checks and shows only machine 1.
  // ProgramBtnClick(1) then finds program 0, skips its check as well, and shows program 1.
  work_.SetSelectedMachine(0);
  work_.SetSelectedProgram(0);
  UpdateSelectionButtons();
  UpdateMachineButtons();
  UpdatePumpNames();
  MachineClick(1);
  ProgramBtnClick(1);
}

void TProgramEditor::Refill() {
  UpdateMachineButtons();
  // Either selection at 0 means there is no shown record to keep, so the editor starts over at
  // machine 1, program 1.
  if (work_.SelectedMachine() < 1 || work_.SelectedProgram() < 1) {
    Restart();
    return;
  }
  ShowBoth();
}

void TProgramEditor::ShowBoth() {
  Workspace::StoringScope storing(work_);
  // Machine first, because ShowProgramData reads the trigger inputs from the machine half on the
  // screen.
  ShowMachineData();
  ShowProgramData();
}

void TProgramEditor::UpdateMachineButtons() {
  const std::uint8_t mask = MachineActiveMask(work_.Image());
  // Bit n − 1 stands for machine n. For example, a mask of 0b101 shows buttons 1 and 3 and hides
  // the rest.
  for (int n = 1; n <= Region::kMachineCount; ++n) machineBtn_[n - 1]->setVisible((mask & (1 << (n - 1))) != 0);
}

void TProgramEditor::UpdatePumpNames() {
  for (int p = 1; p <= SystemSetup::kPumpCount; ++p) {
    const QString name = work_.PumpName(p);
    // Entry 0 stays blank. Each row's list gets the same name at index p, so selected pumps keep
    // their index.
    for (const StepRow &row : steps_) row.pump->setItemText(p, name);
  }
  FitStepLists(&StepRow::pump);
}

// --- Change marking and field handlers -----------------------------------------

void TProgramEditor::OnDataChange() {
  // No stamp and no modified mark while the workspace is storing or refilling the controls.
  if (work_.Storing()) return;
  const QLocale locale = QLocale::system();
  const QDateTime now = QDateTime::currentDateTime();
  // Short date from the system locale and the long time without its zone.
  programDateTime_->setText(
      ChangeStampText(locale.toString(now.date(), QLocale::ShortFormat), LongTimeText(locale, now.time())));
  programUserName_->setText(work_.UserName());
  work_.MarkModified();
}

void TProgramEditor::InputNameExit(int trigger) {
  // TakeTriggerName returns false only for a trigger number out of range, and nothing more is done
  // then.
  if (!TakeTriggerName(trigger)) return;
  FitStepLists(&StepRow::trigger);
  if (pages_->currentWidget() == triggerLockPage_) PageTriggerLockShow();
}

bool TProgramEditor::TakeTriggerName(int trigger) {
  if (trigger < 1 || trigger > kTriggerCount) {
    work_.prompter().InternalError("MainUpdate", __LINE__);
    return false;
  }
  const QString name = inputName_[trigger - 1]->text();
  // The entry's text changes in place: a step that has this trigger selected
  // keeps it.
  for (const StepRow &row : steps_) {
    // These two branches grow a list that is too short. The lists built in BuildProgramGroup are
    // already full, so there the entry's text is replaced.
    if (row.trigger->count() == 0) row.trigger->addItem(QString());
    if (row.trigger->count() < trigger + 1) row.trigger->addItem(name);
    else row.trigger->setItemText(trigger, name);
  }
  // The trigger lock rows and the lock keyboard rows show the same name.
  triggerLockName_[trigger - 1]->setText(name);
  lockInputName_[trigger - 1]->setText(name);
  return true;
}

void TProgramEditor::PageTriggerLockShow() {
  QStringList names;
  // The names come from the trigger lock labels, which TakeTriggerName keeps current.
  for (QLabel *l : triggerLockName_) names << l->text();
  verticalText_->Draw(names);
}

void TProgramEditor::ApplyEnablingRule() {
  const TriggerOptionsEnabling e = EnablingForProtocolPosition(protocolTypeBox_->currentIndex());
  highVolumeAdjust_->setEnabled(e.volumeAdjust);
  lowVolumeAdjust_->setEnabled(e.volumeAdjust);
  highVolumeAdjustLabel_->setEnabled(e.volumeAdjust);
  lowVolumeAdjustLabel_->setEnabled(e.volumeAdjust);
  maxWeigthEdit_->setEnabled(e.maxWeight);
  maxWeigthLabel_->setEnabled(e.maxWeight);
  // setText does not emit textEdited, so the text the rule writes is not stamped as an edit.
  if (e.setMieleWeight) maxWeigthEdit_->setText(kMieleMaxWeightText);
}

Typing TProgramEditor::NumericKeyPress(QChar c) {
  // Return passes without stamping a change. Digits, space and backspace stamp and pass; any other
  // character is refused, and FilterTyping rings Bell.
  if (c == '\r') return Typing::Pass;
  if ((c >= '0' && c <= '9') || c == ' ' || c == '\b') {
    OnDataChange();
    return Typing::Pass;
  }
  return Typing::Refuse;
}

Typing TProgramEditor::MaxWeigthEditKeyPress(QChar c) {
  if (c == '\r') return Typing::Pass;
  // A comma is taken and a point is inserted in its place. For example, typing "12,5" leaves
  // "12.5".
  if (c == ',') {
    OnDataChange();
    maxWeigthEdit_->insert(".");
    return Typing::Taken;
  }
  if ((c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '\b') {
    OnDataChange();
    return Typing::Pass;
  }
  return Typing::Refuse;
}

void TProgramEditor::GroupEntered(QWidget *old, QWidget *now) {
  if (!now) return;
  // Focus moving into a group from outside goes to that group's first control, if that control is
  // enabled and visible and is not already the target. Only the first matching group acts.
  for (auto it = groupFirst_.cbegin(); it != groupFirst_.cend(); ++it) {
    QWidget *group = it.key();
    if (IsDescendant(now, group) && !IsDescendant(old, group) && now != it.value() &&
        it.value()->isEnabled() && it.value()->isVisible()) {
      it.value()->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

bool TProgramEditor::eventFilter(QObject *watched, QEvent *event) {
  // At most one of edit and button is non-null for any watched object.
  auto *edit = qobject_cast<QLineEdit *>(watched);
  auto *button = qobject_cast<QAbstractButton *>(watched);
  switch (event->type()) {
    case QEvent::FocusIn:
      // The max weight field keeps its text on focus in; it is reformatted only on focus out.
      if (edit == maxWeigthEdit_) break;
      // Name fields keep their text on focus in. Other edits get ValueOnEnter's form of their
      // text, and buttons take the focus colour.
      if (edit && std::find(inputName_.begin(), inputName_.end(), edit) == inputName_.end())
        edit->setText(ValueOnEnter(edit->text()));
      else if (button) FocusColour(button, true);
      break;
    case QEvent::FocusOut:
      if (edit == maxWeigthEdit_) {
        edit->setText(MaxWeightOnExit(edit->text()));
      } else if (edit) {
        const auto it = std::find(inputName_.begin(), inputName_.end(), edit);
        // A name field's index plus one is its trigger number: inputName_[0] is trigger 1.
        if (it != inputName_.end()) InputNameExit(static_cast<int>(it - inputName_.begin()) + 1);
        else edit->setText(ValueOnExit(edit->text()));
      } else if (button) {
        FocusColour(button, false);
      }
      break;
    default: break;
  }
  // Every event is passed on; the filter only reacts and never consumes.
  return QWidget::eventFilter(watched, event);
}
