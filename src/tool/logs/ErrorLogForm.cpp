/*
 * Tool window showing, in a read-only monospaced text, either the error log listing or the current
 * error state built from the workspace image, as the radio buttons choose. It redraws on show, on
 * activation, on a new image while visible and on any stored region that overlaps the error log.
 * Clearing claims the port, sends the clear payload and arms a single-shot timer. The next
 * acknowledgement with clearing_ set shows the cleared listing and clears the local copy; expiry
 * instead reports no response and releases the port. Closing the window also releases the port.
 */
#include "tool/logs/ErrorLogForm.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "system/Login.h"
#include "link/Commands.h"
#include "logs/ErrorLog.h"
#include "tool/app/Workspace.h"

namespace {
// Milliseconds to wait for the acknowledgement of a clear: the first directly, the second over a
// modem.
constexpr int kAckTimeoutMs = 1000;
constexpr int kModemAckTimeoutMs = 5000;
}  // namespace

TErrorLogForm::TErrorLogForm(Workspace &work, QWidget *parent) : QWidget(parent, Qt::Window), work_(work), workAlive_(&work) {
  setObjectName("ErrorLogForm");
  setWindowTitle("Nordvask - Error log");

  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  const QFontMetrics fm(Memo->font());
  // Wide enough for 94 characters plus room for the scroll bar, and 24 lines high.
  Memo->setMinimumSize(fm.horizontalAdvance(QString(94, '0')) + 40, fm.lineSpacing() * 24);
  Memo->setPlainText("Number of errors:  0.");

  ErrorLogBtn = new QRadioButton("Error log", this);
  ErrorLogBtn->setObjectName("ErrorLogBtn");
  ErrorLogBtn->setChecked(true);
  CurrentErrorStateBtn = new QRadioButton("Current error state", this);
  CurrentErrorStateBtn->setObjectName("CurrentErrorStateBtn");
  UpdateBtn = new QPushButton("Update", this);
  UpdateBtn->setObjectName("UpdateBtn");
  UpdateBtn->setMinimumWidth(UpdateBtn->fontMetrics().horizontalAdvance(UpdateBtn->text()) + 28);
  ClearErrorLogBtn = new QPushButton("Clear error log", this);
  ClearErrorLogBtn->setObjectName("ClearErrorLogBtn");
  ClearErrorLogBtn->setMinimumWidth(ClearErrorLogBtn->fontMetrics().horizontalAdvance(ClearErrorLogBtn->text()) + 28);
  ResponseTimer = new QTimer(this);
  ResponseTimer->setObjectName("ResponseTimer");
  ResponseTimer->setSingleShot(true);

  auto *controls = new QHBoxLayout;
  controls->addWidget(ErrorLogBtn);
  controls->addWidget(CurrentErrorStateBtn);
  controls->addStretch(1);
  controls->addWidget(UpdateBtn);
  controls->addWidget(ClearErrorLogBtn);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Memo, 1);
  layout->addLayout(controls);

  // The two radio buttons are exclusive, so every switch toggles ErrorLogBtn, and this one
  // connection covers both.
  connect(ErrorLogBtn, &QRadioButton::toggled, this, [this] { RefreshErrorView(); });
  connect(UpdateBtn, &QPushButton::clicked, this, &TErrorLogForm::UpdateBtnClick);
  connect(ClearErrorLogBtn, &QPushButton::clicked, this, &TErrorLogForm::ClearErrorLogBtnClick);
  connect(ResponseTimer, &QTimer::timeout, this, &TErrorLogForm::ResponseTimerTimer);
  connect(&work_, &Workspace::RegionStored, this, [this](int start, int length) {
    // The written range [start, start+length) and the error log region intersect. For a region at
    // 100 of size 50, a store at 140 of length 20 passes both tests and redraws.
    if (start < Region::kErrorLogRegion + Region::kErrorLogSize && start + length > Region::kErrorLogRegion)
      RefreshErrorView();
  });
  connect(&work_, &Workspace::ImageReplaced, this, [this] {
    if (isVisible()) RefreshErrorView();
  });
  connect(&work_, &Workspace::AccessLevelChanged, this, [this](int level) { ApplyAccessLevel(level); });
  ApplyAccessLevel(work_.AccessLevel());
  // Registration routes this port user's acknowledgements to HandleAck.
  if (work_.HasLink()) work_.Link().SetUser(PortUserErrorLog, this);
}

TErrorLogForm::~TErrorLogForm() {
  if (workAlive_ && work_.HasLink()) {
    work_.Link().SetUser(PortUserErrorLog, nullptr);
    work_.Link().ReleasePort(PortUserErrorLog);
  }
}

void TErrorLogForm::ApplyAccessLevel(int level) {
  ClearErrorLogBtn->setVisible(ItemOffered("ClearErrorLogBtn", level));
}

bool TErrorLogForm::OverModem() const {
  return work_.HasLink() && work_.Link().modemOnline && work_.Link().modemOnline();
}

void TErrorLogForm::ShowLines(const QStringList &lines) { Memo->setPlainText(lines.join('\n')); }

void TErrorLogForm::RefreshErrorView() {
  ShowLines(ErrorLogBtn->isChecked() ? ErrorLogListing(work_.Image()) : CurrentErrorState(work_.Image()));
}

void TErrorLogForm::ShowView() {
  // Placed only when it first appears; an open window keeps its place.
  if (!isVisible()) PlaceToolWindow(this, work_);
  show();
  raise();
  activateWindow();
}

void TErrorLogForm::UpdateBtnClick() {
  // A reader, if one is set, runs first. The view is then redrawn from the image either way.
  if (ReadErrorLog) ReadErrorLog();
  RefreshErrorView();
}

void TErrorLogForm::ClearErrorLogBtnClick() {
  if (!work_.HasLink()) return;
  QString error;
  if (!work_.ClaimPort(PortCommand::ErrorLog, PortUserErrorLog, &error)) {
    work_.Link().ReleasePort(PortUserErrorLog);
    work_.prompter().FailureBox(error);
    return;
  }
  // Marks the next acknowledgement as the answer to this clear.
  clearing_ = true;
  work_.Link().SendFrame(ClearErrorLogPayload());
  ResponseTimer->start(OverModem() ? kModemAckTimeoutMs : kAckTimeoutMs);
}

void TErrorLogForm::HandleAck() {
  // Any acknowledgement ends the wait, but only one for a pending clear changes the log.
  ResponseTimer->stop();
  // Only the acknowledgement of a clearing empties the log here.
  if (!clearing_) return;
  clearing_ = false;
  ShowLines(ClearedErrorLogListing());
  // The display shows the cleared listing before the local copy in the edited image is emptied.
  ClearLocalErrorLog(work_.EditImage());
}

void TErrorLogForm::ResponseTimerTimer() {
  ResponseTimer->stop();
  // Dropping the flag makes a late acknowledgement change nothing.
  clearing_ = false;
  work_.prompter().FailureBox(SerialLink::kNoResponse);
  if (work_.HasLink()) work_.Link().ReleasePort(PortUserErrorLog);
}

void TErrorLogForm::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  RefreshErrorView();
}

void TErrorLogForm::changeEvent(QEvent *e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) RefreshErrorView();
}

void TErrorLogForm::closeEvent(QCloseEvent *e) {
  // Closing gives the port back, whether or not a clear is still waiting.
  if (work_.HasLink()) work_.Link().ReleasePort(PortUserErrorLog);
  QWidget::closeEvent(e);
}

void TErrorLogForm::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    // Esc closes the window.
    e->accept();
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}
