/*
 * Tool window that adds up the image's data log for one machine or for all machines over a
 * From..To range of periods. RebuildPeriodList fills the period boxes from a scan of the image,
 * and RefreshDataLogView turns the selection into sums. Those sums go into grid labels found by
 * object name and, as monthly sums, into the chart pane. Clearing claims the serial port and
 * starts a DataLogDeletion. Link replies and timer expiry are forwarded to that deletion, which
 * drives the wait dialog through the effect callbacks implemented here. Export writes a text file
 * of the selected range.
 */
#include "tool/logs/DataLogForm.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>

#include "system/Login.h"
#include "editing/MachineRecord.h"
#include "image/Cp1252.h"
#include "image/ImageFile.h"
#include "logs/DataLog.h"
#include "logs/DataLogExport.h"
#include "tool/app/Workspace.h"
#include "tool/link/WaitForm.h"
#include "tool/logs/DataLogChart.h"

namespace {
// The columns: the programs, then their sum.
constexpr int kColumnCount = DataLog::kSumRow + 1;
// Column order is the program order, with the sum at index kSumRow. s.trigger[c] and s.volume[c]
// are read by this same index c.
const char *const kColumns[kColumnCount] = {"Color", "White", "Wool", "ZENO", "Sum"};
// Object name prefixes: each value label is named prefix plus 1-based row, such as TriggerColor3.
// Label() looks labels up by exactly this name, so a rename here must match both SumGroup and
// RefreshDataLogView.
const char *const kTriggerPrefixes[kColumnCount] = {"TriggerColor", "TriggerWhite", "TriggerWool", "TriggerZENO",
                                                    "TriggerSum"};
const char *const kVolumePrefixes[kColumnCount] = {"VolumeColor", "VolumeWhite", "VolumeWool", "VolumeZENO",
                                                   "VolumeSum"};
// Only the initial row captions. For a single machine, RefreshDataLogView overwrites them with
// that machine's input names.
const char *const kTriggerCaptions[Machine::kTriggerCount] = {"Forvask", "Klarvask (K)", "Klarvask (V)", "Skylle",
                                                              "Ekstra"};
const char *const kPumpCaptions[DataLog::kPumps] = {"Kul\xC3\xB8r", "Hvid", "Blege", "Uld", "Skylle"};
// Handed to the prompter's file dialog as it stands.
constexpr const char *kExportFilter = "Text file (*.txt)|*.txt|Any file (*.*)|*.*";

// A group of rows (a name and a sum per column) under the column captions.
template <int kRows>
QGroupBox *SumGroup(const QString &title, const char *name, const char *rowPrefix,
                    const char *const (&prefixes)[kColumnCount], const char *const (&captions)[kRows], QWidget *parent) {
  auto *group = new QGroupBox(title, parent);
  group->setObjectName(name);
  auto *grid = new QGridLayout(group);
  grid->setHorizontalSpacing(14);
  grid->setColumnStretch(0, 1);
  // A fixed minimum width from a sample number keeps the columns from shifting as the values
  // change.
  const int digits = group->fontMetrics().horizontalAdvance("00000,000");
  for (int c = 0; c < kColumnCount; ++c) {
    auto *head = new QLabel(kColumns[c], group);
    head->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = head->font();
    bold.setBold(true);
    head->setFont(bold);
    grid->addWidget(head, 0, c + 1);
  }
  // Rows start at 1 because row 0 of the grid holds the column headers. The same 1-based number
  // goes into the object names.
  for (int r = 1; r <= kRows; ++r) {
    auto *caption = new QLabel(QString::fromUtf8(captions[r - 1]), group);
    // Caption names such as PumpName1 let RefreshDataLogView replace the pump captions with the
    // workspace's pump names.
    caption->setObjectName(QString("%1%2").arg(rowPrefix).arg(r));
    caption->setMinimumWidth(group->fontMetrics().horizontalAdvance("WWWWWWWWWWWWWW"));
    grid->addWidget(caption, r, 0);
    for (int c = 0; c < kColumnCount; ++c) {
      auto *value = new QLabel("-", group);
      value->setObjectName(QString("%1%2").arg(prefixes[c]).arg(r));
      value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      value->setMinimumWidth(digits);
      grid->addWidget(value, r, c + 1);
    }
  }
  return group;
}
}  // namespace

// workAlive_ watches the same workspace that work_ refers to, so the destructor can tell whether
// the reference is still usable.
TDataLogForm::TDataLogForm(Workspace &work, QWidget *parent) : QWidget(parent, Qt::Window), work_(work), workAlive_(&work) {
  setObjectName("DataLogForm");
  setWindowTitle("Nordvask - Information");
  KeySource = [] { return QRandomGenerator::global()->generate(); };
  Today = [] { return QDate::currentDate(); };
  // The lambda reads KeySource at each call, so a test's later replacement takes effect. A cleared
  // KeySource yields key 0.
  deletion_ = std::make_unique<DataLogDeletion>(*this, [this] { return KeySource ? KeySource() : 0u; });
  Build();
  // Registration routes this port user's acknowledgements and reply frames to HandleAck and
  // HandleReplyFrame.
  if (work_.HasLink()) work_.Link().SetUser(PortUserDataLog, this);
  connect(&work_, &Workspace::ImageReplaced, this, [this] { RebuildPeriodList(); });
  connect(&work_, &Workspace::UpdatePumpNames, this, [this] { RefreshDataLogView(); });
  connect(&work_, &Workspace::AccessLevelChanged, this, [this](int level) { ApplyAccessLevel(level); });
  ApplyAccessLevel(work_.AccessLevel());
  // The view exists from start-up, so the rebuild of the first image is
  // never lost: it runs here.
  RebuildPeriodList();
}

TDataLogForm::~TDataLogForm() {
  if (workAlive_ && work_.HasLink()) {
    work_.Link().SetUser(PortUserDataLog, nullptr);
    work_.Link().ReleasePort(PortUserDataLog);
  }
}

void TDataLogForm::Build() {
  auto *selection = new QHBoxLayout;
  auto add = [&](const QString &caption, QComboBox *&box, const char *name) {
    auto *label = new QLabel(caption, this);
    box = new QComboBox(this);
    box->setObjectName(name);
    label->setBuddy(box);
    selection->addWidget(label);
    selection->addWidget(box);
  };
  add("Machine", MachineNoComboBox, "MachineNoComboBox");
  // The item index is the machine number, with "All" at index 0, which SelectedMachine relies on.
  MachineNoComboBox->addItems({"All", " 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8"});
  add("From", FromComboBox, "FromComboBox");
  add("To", ToComboBox, "ToComboBox");
  // Sized from the longest starting item, plus room for the drop-down arrow.
  const int monthWidth = fontMetrics().horizontalAdvance("Since last reset") + 40;
  FromComboBox->setMinimumWidth(monthWidth);
  ToComboBox->setMinimumWidth(monthWidth);
  // Placeholders only; RebuildPeriodList replaces them in the constructor.
  FromComboBox->addItems({"Since last reset", "Total"});
  ToComboBox->addItems({"Since last reset", "Total"});
  selection->addStretch(1);

  TriggerLogGroupBox = SumGroup(" Trigger (no. activtions) ", "TriggerLogGroupBox", "TriggerName",
                                kTriggerPrefixes, kTriggerCaptions, this);
  NoTriggerLogData = new QLabel("Trigger log data not available.", this);
  NoTriggerLogData->setObjectName("NoTriggerLogData");
  NoTriggerLogData->setAlignment(Qt::AlignCenter);
  // The label gets the group's preferred size, so swapping the two does not make the layout jump.
  NoTriggerLogData->setMinimumSize(TriggerLogGroupBox->sizeHint());
  VolumeLogGroupBox = SumGroup(" Pump (output volume [litre]) ", "VolumeLogGroupBox", "PumpName", kVolumePrefixes,
                               kPumpCaptions, this);
  NoVolumeLogData = new QLabel("Volume log data not available.", this);
  NoVolumeLogData->setObjectName("NoVolumeLogData");
  NoVolumeLogData->setAlignment(Qt::AlignCenter);
  NoVolumeLogData->setMinimumSize(VolumeLogGroupBox->sizeHint());
  // Each group and its "not available" label take the same place; one of
  // the two is shown.
  TriggerLogGroupBox->hide();
  VolumeLogGroupBox->hide();

  auto *washes = new QGroupBox(" Wash counter ", this);
  washes->setObjectName("WashCounterGroupBox");
  auto *washRow = new QHBoxLayout(washes);
  washRow->addWidget(new QLabel("Total wash count", washes));
  TotalWashCount = new QLabel("-", washes);
  TotalWashCount->setObjectName("TotalWashCount");
  TotalWashCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont bold = TotalWashCount->font();
  bold.setBold(true);
  TotalWashCount->setFont(bold);
  washRow->addWidget(TotalWashCount, 1);

  ClearDataLogBtn = new QPushButton("Clear Data log", this);
  ClearDataLogBtn->setObjectName("ClearDataLogBtn");
  // The minimum width is the text plus padding, so the caption is never cut off.
  ClearDataLogBtn->setMinimumWidth(ClearDataLogBtn->fontMetrics().horizontalAdvance(ClearDataLogBtn->text()) + 28);
  auto *exportGroup = new QGroupBox(" Export ", this);
  exportGroup->setObjectName("ExportGroupBox");
  auto *exportRow = new QHBoxLayout(exportGroup);
  ExportBtn = new QPushButton("Save...", exportGroup);
  ExportBtn->setObjectName("ExportBtn");
  ExportBtn->setMinimumWidth(ExportBtn->fontMetrics().horizontalAdvance(ExportBtn->text()) + 28);
  exportRow->addWidget(ExportBtn);

  auto *bottom = new QHBoxLayout;
  bottom->addWidget(washes, 1);
  bottom->addWidget(exportGroup);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(ClearDataLogBtn);
  buttons->addStretch(1);

  auto *sums = new QVBoxLayout;
  sums->addLayout(selection);
  sums->addWidget(TriggerLogGroupBox);
  sums->addWidget(NoTriggerLogData);
  sums->addWidget(VolumeLogGroupBox);
  sums->addWidget(NoVolumeLogData);
  sums->addLayout(bottom);
  sums->addLayout(buttons);
  sums->addStretch(1);

  Chart = new TDataLogChart(this);
  auto *layout = new QHBoxLayout(this);
  layout->addLayout(sums);
  layout->addWidget(Chart, 1);
  resize(1080, 620);

  ResponseTimer = new QTimer(this);
  ResponseTimer->setObjectName("ResponseTimer");
  ResponseTimer->setSingleShot(true);
  // A child of the form, so the dialog opens centred over it and is destroyed with it.
  WaitForm = new TWaitForm(this);

  for (QComboBox *box : {MachineNoComboBox, FromComboBox, ToComboBox})
    connect(box, &QComboBox::currentIndexChanged, this, [this] {
      // clear(), addItems() and setCurrentIndex() during a rebuild each emit currentIndexChanged.
      // The flag skips those, and RebuildPeriodList refreshes once at its end.
      if (!rebuilding_) RefreshDataLogView();
    });
  connect(ClearDataLogBtn, &QPushButton::clicked, this, &TDataLogForm::ClearDataLogBtnClick);
  connect(ExportBtn, &QPushButton::clicked, this, &TDataLogForm::ExportBtnClick);
  connect(ResponseTimer, &QTimer::timeout, this, &TDataLogForm::ResponseTimerTimer);
  // Closing the wait dialog (OK or Cancel) gives the port back; a deletion
  // under way keeps its supervision, which then reports the missing answer.
  connect(WaitForm, &QDialog::finished, this, [this] {
    // finished fires for both accept and reject, so any close of the dialog releases the port.
    if (work_.HasLink()) work_.Link().ReleasePort(PortUserDataLog);
  });
}

void TDataLogForm::ApplyAccessLevel(int level) {
  ClearDataLogBtn->setVisible(ItemOffered("ClearDataLogBtn", level));
}

QLabel *TDataLogForm::Label(const char *prefix, int row, int line) {
  auto *label = findChild<QLabel *>(QString("%1%2").arg(prefix).arg(row));
  // A missing label is reported with the caller's source line and null is returned. Every caller
  // skips a null label.
  if (!label) work_.prompter().InternalError("DataLog", line);
  return label;
}

int TDataLogForm::SelectedMachine() const {
  const int i = MachineNoComboBox->currentIndex();
  // Indices outside 1..kMachineCount, including -1 after an empty scan, count as 0, the same as
  // "All".
  return i >= 1 && i <= Region::kMachineCount ? i : 0;
}

bool TDataLogForm::Overmodem() const {
  // modemOnline is checked for being set before it is called.
  return work_.HasLink() && work_.Link().modemOnline && work_.Link().modemOnline();
}

void TDataLogForm::RebuildPeriodList() {
  rebuilding_ = true;
  periods_ = ScanDataLogPeriods(work_.Image());
  FromComboBox->clear();
  ToComboBox->clear();
  if (periods_.Empty()) {
    for (QComboBox *box : {FromComboBox, ToComboBox}) {
      box->addItem("--Empty--");
      box->setCurrentIndex(0);
      box->setEnabled(false);
    }
    // -1 leaves no machine selected while the log is empty.
    MachineNoComboBox->setCurrentIndex(-1);
    MachineNoComboBox->setEnabled(false);
  } else {
    FromComboBox->addItems(periods_.items);
    ToComboBox->addItems(periods_.items);
    FromComboBox->setCurrentIndex(0);
    // From the first entry to the last, so a new image starts with its whole range selected.
    ToComboBox->setCurrentIndex(ToComboBox->count() - 1);
    MachineNoComboBox->setCurrentIndex(0);
    for (QComboBox *box : {MachineNoComboBox, FromComboBox, ToComboBox}) box->setEnabled(true);
  }
  rebuilding_ = false;
  // The single refresh after all boxes are set, with rebuilding_ already cleared.
  RefreshDataLogView();
}

void TDataLogForm::RefreshDataLogView() {
  // A hidden view is not refreshed. showEvent refreshes it when it appears.
  if (!isVisible()) return;
  QStringList pumpNames;
  for (int p = 1; p <= DataLog::kPumps; ++p) {
    pumpNames << work_.PumpName(p);
    // Pump captions are refreshed on every pass, so a UpdatePumpNames signal shows up without a
    // rebuild.
    if (QLabel *l = Label("PumpName", p, __LINE__)) l->setText(work_.PumpName(p));
  }
  const int from = FromComboBox->currentIndex(), to = ToComboBox->currentIndex();
  const int machine = SelectedMachine();
  // For example From at position 5 and To at position 2 select no months. All sums are blanked and
  // the chart explains why.
  if (periods_.Empty() || from < 0 || to < 0 || from > to) {
    TriggerLogGroupBox->hide();
    VolumeLogGroupBox->hide();
    NoTriggerLogData->show();
    NoVolumeLogData->show();
    TotalWashCount->setText("-");
    Chart->Show({}, pumpNames, QString());
    Chart->NoChartData->setText(periods_.Empty() ? "The data log is empty." : "From is after To: no months selected.");
    return;
  }
  // The combo positions are counted from periods_.oldest, and SlotOfPosition maps them to data log
  // slots for the sum.
  const DataLogSums s =
      SumDataLog(work_.Image(), SlotOfPosition(periods_.oldest, from), SlotOfPosition(periods_.oldest, to), machine);

  // Trigger rows are read from one machine's record, so with "All" only the "not available" label
  // is shown.
  if (machine == 0) {
    TriggerLogGroupBox->hide();
    NoTriggerLogData->show();
  } else {
    NoTriggerLogData->hide();
    TriggerLogGroupBox->show();
    // Stores pending edits first, so the input names and trigger inputs read below include them.
    work_.StoreEditors();  // the program editor's pending edits
    const MachineRecord r(work_.Image(), machine);
    for (int row = 1; row <= Machine::kTriggerCount; ++row) {
      if (QLabel *l = Label("TriggerName", row, __LINE__)) l->setText(r.InputName(row));
      // n is the machine's input for this trigger row. With n = 3 the value is s.trigger[c][2]. An
      // n outside 1..kTriggerInputs shows "-".
      const int n = r.TriggerInput(row);
      for (int c = 0; c < kColumnCount; ++c)
        if (QLabel *l = Label(kTriggerPrefixes[c], row, __LINE__))
          l->setText(n >= 1 && n <= DataLog::kTriggerInputs ? QString::number(s.trigger[c][n - 1]) : "-");
    }
  }
  NoVolumeLogData->hide();
  VolumeLogGroupBox->show();
  for (int p = 1; p <= DataLog::kPumps; ++p)
    for (int c = 0; c < kColumnCount; ++c)
      if (QLabel *l = Label(kVolumePrefixes[c], p, __LINE__))
        l->setText(LitresText(s.volume[c][p - 1]));
  TotalWashCount->setText(QString::number(s.TotalWashes()));
  // The chart gets per-month sums for the same positions and machine, with a subject for its
  // titles.
  Chart->Show(MonthlySums(work_.Image(), periods_, from, to, machine), pumpNames,
              machine == 0 ? QString("all machines") : QString("machine %1").arg(machine));
}

void TDataLogForm::ShowView() {
  if (!isVisible()) {
    // Placed by the size of what it is about to show.
    RefreshDataLogView();
    PlaceToolWindow(this, work_);
  }
  show();
  raise();
  activateWindow();
  // An already visible view gets no showEvent, so this call is what refreshes it.
  RefreshDataLogView();
}

void TDataLogForm::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  RefreshDataLogView();
}

void TDataLogForm::changeEvent(QEvent *e) {
  QWidget::changeEvent(e);
  // Each time the window becomes active it re-reads the image, so changes made in other windows
  // show.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) RefreshDataLogView();
}

void TDataLogForm::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

// ---- deletion in the controller ----

void TDataLogForm::ClearDataLogBtnClick() {
  // Asks first; without a link the confirmed request then does nothing.
  if (!work_.prompter().ConfirmBox("Delete Data log, Are you sure?")) return;
  if (!work_.HasLink()) return;
  QString error;
  if (!work_.ClaimPort(PortCommand::DataLog, PortUserDataLog, &error)) {
    // The port is released even when the claim fails, and then the claim's error is shown.
    work_.Link().ReleasePort(PortUserDataLog);
    work_.prompter().FailureBox(error);
    return;
  }
  // Whether the link runs over a modem is passed to the deletion when it starts.
  deletion_->Start(Overmodem());
  WaitForm->Label1->setText("Deleting Data log.");
  // The bar's range is the deletion's step count; DeletionProgress then moves it.
  WaitForm->ProgressBar->setRange(0, DataLogDeletion::kSteps);
  WaitForm->ProgressBar->setValue(0);
  // Resets the text, because a finished earlier deletion left the button reading OK.
  WaitForm->BitBtn->setText("Cancel");
  WaitForm->adjustSize();
  // adjustSize runs first so the width and height used to centre the dialog over this form are
  // current.
  WaitForm->move(mapToGlobal(QPoint((width() - WaitForm->width()) / 2, (height() - WaitForm->height()) / 2)));
  WaitForm->open();  // modal; the answers arrive while it is shown
}

// Link callbacks and timer expiry only forward to deletion_, which answers through the effect
// methods below.
void TDataLogForm::HandleAck() { deletion_->HandleAck(); }

void TDataLogForm::HandleReplyFrame(const std::uint8_t *bytes, int n) { deletion_->HandleReplyFrame(bytes, n); }

void TDataLogForm::ResponseTimerTimer() { deletion_->Timeout(); }

void TDataLogForm::SendFrame(const QByteArray &payload) {
  if (work_.HasLink()) work_.Link().SendFrame(payload);
}

// ResponseTimer is single-shot, so each StartTimeout arms one expiry.
void TDataLogForm::StartTimeout(int ms) { ResponseTimer->start(ms); }

void TDataLogForm::StopTimeout() { ResponseTimer->stop(); }

void TDataLogForm::DeletionProgress(int position) { WaitForm->ProgressBar->setValue(position); }

void TDataLogForm::DeletionCompleted() {
  WaitForm->SetDone();
  // After the controller confirms, the local copy in the edited image is cleared. The period lists
  // are then rebuilt, which leaves the view empty.
  ClearLocalDataLog(work_.EditImage());
  RebuildPeriodList();
}

void TDataLogForm::DeletionTimedOut() {
  // Closes the dialog only if it is still open. Its finished handler and the next line both
  // release the port.
  if (WaitForm->isVisible()) WaitForm->reject();
  work_.prompter().FailureBox(SerialLink::kNoResponse);
  if (work_.HasLink()) work_.Link().ReleasePort(PortUserDataLog);
}

// ---- export ----

void TDataLogForm::ExportBtnClick() {
  const int from = FromComboBox->currentIndex(), to = ToComboBox->currentIndex();
  if (periods_.Empty() || from < 0 || to < 0 || from > to) return;
  // A cleared Today falls back to the real date.
  const QDate today = Today ? Today() : QDate::currentDate();
  const QString name = DataLogExportFileName(work_.Image(), today);
  const QString last = work_.LastDataLogExport();
  // Keeps the folder of the last export but uses today's name. A last export at /x/old.txt gives
  // /x/ plus the new name.
  const QString preset = last.isEmpty() ? name : QDir(QFileInfo(last).path()).filePath(name);
  Prompter::FileDialog dialog{"Export data log", preset, kExportFilter, "txt", true};
  const QString path = work_.prompter().SaveFileName(dialog);
  // An empty path means the dialog was cancelled; nothing is written.
  if (path.isEmpty()) return;

  DataLogExportRange range;
  range.oldest = periods_.oldest;
  range.fromPosition = from;
  range.toPosition = to;
  // The export takes bytes, so the range texts and pump names are converted to CP1252.
  range.fromText = ToCp1252(FromComboBox->currentText());
  range.toText = ToCp1252(ToComboBox->currentText());
  std::array<QByteArray, DataLog::kPumps> pumps;
  for (int p = 1; p <= DataLog::kPumps; ++p) pumps[p - 1] = ToCp1252(work_.PumpName(p));
  QString error;
  // On a failed write the error is shown and the remembered export path stays as it was.
  if (!WriteFileAtomically(path, DataLogExport(work_.Image(), range, today, pumps), &error)) {
    work_.prompter().FailureBox(error);
    return;
  }
  work_.SetLastDataLogExport(path);
}
