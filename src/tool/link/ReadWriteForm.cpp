/*
 * Runs one block transfer at a time in a dialog. Begin claims the port as PortUserBlockTransfer
 * and starts the engine; the link then passes reply frames, ACK, NAK and loss of connection to the
 * engine through the LinkUser overrides, and the engine reports back through the TransferEffects
 * overrides. Progress, label, retransmission count and log lines are kept in pending_.
 * ShowProgress shows them, through a zero-interval single-shot timer while the engine runs and at
 * once otherwise. done() is the single exit, and Fail either keeps the dialog open for Retry or
 * rejects it.
 */
#include "tool/link/ReadWriteForm.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "logs/PeriodYears.h"
#include "tool/app/Workspace.h"

TReadWriteForm::TReadWriteForm(Workspace &work, SerialLink &link, QWidget *parent)
    : QDialog(parent ? parent : work.MainWindow()), work_(work), link_(link) {
  setObjectName("ReadWriteForm");
  // With CustomizeWindowHint, only the title is drawn, so the title bar shows no buttons of its
  // own.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  LogFilePath = QDir::current().filePath("readwrite.log");

  ProgressLabel = new QLabel("0 %", this);
  ProgressLabel->setObjectName("ProgressLabel");
  QFont bold = ProgressLabel->font();
  bold.setBold(true);
  ProgressLabel->setFont(bold);
  ProgressLabel->setAlignment(Qt::AlignCenter);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setRange(0, 100);
  ProgressBar->setTextVisible(false);
  RetransmitLbl = new QLabel("Retransmit", this);
  RetransmitLbl->setObjectName("RetransmitLbl");
  RetransmitCountLbl = new QLabel("0", this);
  RetransmitCountLbl->setObjectName("RetransmitCountLbl");
  VerifyCheckBox = new QCheckBox("Verify", this);
  VerifyCheckBox->setObjectName("VerifyCheckBox");
  ConfirmBtn = new QPushButton("Cancel", this);
  ConfirmBtn->setObjectName("ConfirmBtn");
  RetryBtn = new QPushButton("Retry", this);
  RetryBtn->setObjectName("RetryBtn");
  RetryBtn->setToolTip("Go on reading from the block that failed; the blocks received stay");
  RetryBtn->hide();
  TimeoutTimer = new QTimer(this);
  TimeoutTimer->setObjectName("TimeoutTimer");
  TimeoutTimer->setSingleShot(true);
  TimeoutTimer->setInterval(kTransferTimeoutMs);
  DebugTimer = new QTimer(this);
  DebugTimer->setObjectName("DebugTimer");
  DebugTimer->setInterval(100);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(ProgressLabel);
  layout->addWidget(ProgressBar);
  auto *row = new QHBoxLayout;
  row->addWidget(RetransmitLbl);
  row->addWidget(RetransmitCountLbl);
  row->addStretch();
  row->addWidget(VerifyCheckBox);
  row->addWidget(RetryBtn);
  row->addWidget(ConfirmBtn);
  layout->addLayout(row);
  // The width is fixed at 360 and the height comes from the layout as it stands here, with Retry
  // hidden.
  setFixedSize(360, sizeHint().height());

  // Both "Cancel" and "OK" accept; done() cancels the engine either way.
  connect(ConfirmBtn, &QPushButton::clicked, this, [this] { accept(); });
  connect(RetryBtn, &QPushButton::clicked, this, &TReadWriteForm::RetryBtnClick);
  connect(VerifyCheckBox, &QCheckBox::toggled, this, [this](bool on) { engine_.SetVerifyChecked(on); });
  // The maker may untick "Verify" and sees the retransmission counter.
  connect(&work_, &Workspace::AccessLevelChanged, this, [this](AccessLevelValue level) { AccessLevel = level; });
  connect(TimeoutTimer, &QTimer::timeout, this, [this] { engine_.Timeout(); });
  connect(DebugTimer, &QTimer::timeout, this, [this] { engine_.Tick(); });
  showTimer_ = new QTimer(this);
  showTimer_->setSingleShot(true);
  // An interval of 0 fires on the next turn of the event loop, after the code that sent the
  // request has returned.
  showTimer_->setInterval(0);
  connect(showTimer_, &QTimer::timeout, this, &TReadWriteForm::ShowProgress);
}

TReadWriteForm::~TReadWriteForm() {
  // The kept lines are flushed before the form stops being the block-transfer user.
  ShowProgress();  // the log's last lines
  link_.SetUser(PortUserBlockTransfer, nullptr);
}

bool TReadWriteForm::Begin(TransferOperation op, bool showNow) {
  link_.SetUser(PortUserBlockTransfer, this);
  QString error;
  if (!link_.ClaimPort(PortUserBlockTransfer, &error)) {
    // The user is still registered here; only the claim is undone.
    link_.ReleasePort(PortUserBlockTransfer);
    work_.prompter().FailureBox(error);
    return false;
  }
  // The retransmission row follows the level at the start of each operation, so a level change
  // takes effect with the next one.
  const bool maker = AccessLevel == LevelMaker;
  RetransmitLbl->setVisible(maker);
  RetransmitCountLbl->setVisible(maker);
  open_ = true;
  RetryBtn->hide();
  // Cleared so that a configuration read that fails or is cancelled leaves LastConfiguration empty
  // rather than stale.
  if (op == TransferOperation::ReadConfiguration) lastConfiguration_.clear();
  op_ = op;
  engine_.SetChangedOnly(changedOnly_ && OperationInfo(op).write);
  // modemOnline may be unset, in which case the transfer starts as not online.
  engine_.Start(op, &work_.Image(), AccessLevel, link_.modemOnline && link_.modemOnline());
  ConfirmBtn->setText("Cancel");
  if (const QWidget *main = work_.MainWindow()) {
    const QRect m = main->frameGeometry();
    move(m.center() - QPoint(width() / 2, height() / 2));
  }
  DebugTimer->start();
  // open_ is checked again because Start can fail at once: Fail then rejects, and done() clears
  // open_, so Begin returns false without showing anything.
  if (open_ && showNow) show();
  return open_;
}

void TReadWriteForm::Run(TransferOperation op) {
  if (Begin(op, false)) exec();
}

void TReadWriteForm::StartTimeout(int ms) {
  TimeoutTimer->start(ms);
  // A request has just been sent: what the reply before it changed is shown
  // while the controller answers.
  if ((pending_.progress || pending_.label || pending_.retransmits || !pending_.log.isEmpty()) &&
      !showTimer_->isActive())
    showTimer_->start();
}

void TReadWriteForm::ShowProgress() {
  // Stopping the timer keeps a pending shot from flushing again after a direct call.
  showTimer_->stop();
  if (pending_.progress) {
    pending_.progress = false;
    ProgressBar->setMaximum(pending_.maximum);
    ProgressBar->setValue(pending_.position);
  }
  if (pending_.label) {
    pending_.label = false;
    ProgressLabel->setText(pending_.labelText);
  }
  if (pending_.retransmits) {
    pending_.retransmits = false;
    RetransmitCountLbl->setText(QString::number(pending_.retransmitCount));
  }
  if (!pending_.log.isEmpty()) {
    // Opened for each batch and closed again, so that what is written stays
    // on disk whatever happens to the program afterwards.
    QFile f(LogFilePath);
    if (f.open(QIODevice::Append))
      for (const QString &line : std::as_const(pending_.log)) f.write(line.toLatin1());
    pending_.log.clear();
  }
}

void TReadWriteForm::StopTimeout() { TimeoutTimer->stop(); }

void TReadWriteForm::LogLine(const QString &line) {
  pending_.log << line;
  // Once the engine has stopped (after Finished or Fail), lines appear at once.
  if (!engine_.Running())
    ShowProgress();
  else if (!showTimer_->isActive())
    showTimer_->start();  // on the next turn, after what this turn sends
}

// The three below only keep what they are told while an operation runs (the
// request that follows shows it); outside one, they show it at once.
void TReadWriteForm::SetProgress(int position, int maximum) {
  pending_.progress = true;
  pending_.position = position;
  pending_.maximum = maximum;
  if (!engine_.Running()) ShowProgress();
}

void TReadWriteForm::SetProgressLabel(const QString &text) {
  pending_.label = true;
  pending_.labelText = text;
  if (!engine_.Running()) ShowProgress();
}

void TReadWriteForm::SetRetransmitCount(int count) {
  pending_.retransmits = true;
  pending_.retransmitCount = count;
  if (!engine_.Running()) ShowProgress();
}

void TReadWriteForm::SetVerifyBox(bool enabled, bool checked) {
  // Blocking toggled keeps this update from going back to the engine through SetVerifyChecked.
  const QSignalBlocker block(VerifyCheckBox);
  VerifyCheckBox->setEnabled(enabled);
  VerifyCheckBox->setChecked(checked);
}

void TReadWriteForm::Finished() {
  ShowProgress();
  ConfirmBtn->setText("OK");
  // A read completes in ReadCompleted, which follows.
  if (OperationInfo(op_).write && ProgressLabel->text() == TransferText::kCompleted) emit TransferCompleted(op_);
}

void TReadWriteForm::Fail(const QString &text) {
  TimeoutTimer->stop();
  ShowProgress();
  work_.prompter().ErrorBox(text);
  // A read keeps the blocks it received: the dialog stays and offers to go
  // on from the failed block. The image changes only when all have come.
  if (engine_.CanResume() && open_) {
    // Only the message's first line fits the label.
    ProgressLabel->setText(text.section('\n', 0, 0));
    RetryBtn->show();
    return;
  }
  // reject() leads to done(), which cancels the engine and releases the port.
  reject();
}

void TReadWriteForm::RetryBtnClick() {
  if (!open_ || !engine_.CanResume()) return;
  // The port may have closed with the failure (an adapter unplugged).
  QString error;
  if (!link_.ClaimPort(PortUserBlockTransfer, &error)) {
    work_.prompter().FailureBox(error);
    return;
  }
  RetryBtn->hide();
  ConfirmBtn->setText("Cancel");
  // The engine carries on from the failed block with the current modem state.
  engine_.Resume(link_.modemOnline && link_.modemOnline());
}

void TReadWriteForm::ReadCompleted(TransferOperation op, const std::vector<std::uint8_t> &buffer) {
  // A buffer of any size other than the full image is ignored, and no TransferCompleted is
  // emitted.
  if (int(buffer.size()) != Region::kImageSize) return;
  if (op == TransferOperation::ReadAllData) {
    // The controller's image replaces the tool's whole; it is not put
    // through the file integrity check.
    ControllerImage read;
    std::copy(buffer.begin(), buffer.end(), read.data());
    // Applied to the copy, with the current year, before it replaces the image.
    FixPeriodYears(read, QDate::currentDate().year());
    work_.ReplaceImage(read, QString(), "Read");
  } else if (op == TransferOperation::ReadErrorLog) {
    // The buffer uses image addressing, so the error log is taken from its own offset within it.
    work_.StoreRegion(Region::kErrorLogRegion, buffer.data() + Region::kErrorLogRegion, Region::kErrorLogSize);
  } else if (op == TransferOperation::ReadConfiguration) {
    lastConfiguration_ = buffer;
  }
  emit TransferCompleted(op);
}

void TReadWriteForm::done(int result) {
  ShowProgress();
  DebugTimer->stop();
  TimeoutTimer->stop();
  engine_.Cancel();
  // open_ makes sure the port is released only once, even if done() runs again.
  if (open_) {
    open_ = false;
    link_.ReleasePort(PortUserBlockTransfer);
  }
  QDialog::done(result);
}
