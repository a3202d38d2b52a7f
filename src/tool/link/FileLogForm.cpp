/*
 * Runs the log-to-file window, which appends the controller's debug text to a chosen file as
 * timestamped lines split by FileLogLines. Checking Log data starts a session in this order: open
 * the file for append, claim PortUserFileLog, write the opened marker, reset the counters, start
 * the timer that sends the selection mask. Unchecking writes any held partial line and the closed
 * marker, closes the file and releases the port. The link feeds LogChar while the form is
 * registered as that port's user, from construction to destruction.
 */
#include "tool/link/FileLogForm.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "link/Commands.h"
#include "tool/link/DebugSelectionBoxes.h"

TFileLogForm::TFileLogForm(Workspace &work, QWidget *parent)
    : QWidget(parent, Qt::Window), now([] { return QDateTime::currentDateTime(); }), work_(work) {
  setObjectName("FileLogForm");
  setWindowTitle("Log til file...");

  FileNameBtn = new QPushButton("...", this);
  FileNameBtn->setObjectName("FileNameBtn");
  FileNameLabel = new QLabel(this);
  FileNameLabel->setObjectName("FileNameLabel");
  FileNameLabel->setMinimumWidth(360);
  FileNameLabel->setFrameShape(QFrame::StyledPanel);
  FileNameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LogDataCheckBox = new QCheckBox("Log data", this);
  LogDataCheckBox->setObjectName("LogDataCheckBox");
  SYNFilterCheckBox = new QCheckBox("'SYN' filter", this);
  SYNFilterCheckBox->setObjectName("SYNFilterCheckBox");
  // The SYN filter starts on; LogChar copies its state into lines_ before each byte, so toggling
  // it takes effect at once.
  SYNFilterCheckBox->setChecked(true);
  LineCountLabel = new QLabel("0", this);
  LineCountLabel->setObjectName("LineCountLabel");
  SkipCountLabel = new QLabel("0", this);
  SkipCountLabel->setObjectName("SkipCountLabel");
  Selection = new TDebugSelectionBoxes(this);

  auto *fileRow = new QHBoxLayout;
  fileRow->addWidget(FileNameLabel, 1);
  fileRow->addWidget(FileNameBtn);
  auto *counts = new QGridLayout;
  counts->addWidget(LogDataCheckBox, 0, 0);
  counts->addWidget(new QLabel("Lines:", this), 0, 1);
  counts->addWidget(LineCountLabel, 0, 2);
  counts->addWidget(SYNFilterCheckBox, 1, 0);
  counts->addWidget(new QLabel("Skipped:", this), 1, 1);
  counts->addWidget(SkipCountLabel, 1, 2);
  counts->setColumnStretch(3, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(fileRow);
  layout->addLayout(counts);
  layout->addWidget(Selection);
  // The window takes its layout's size hint and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Timer->setInterval(kDebugSelectionMs);
  connect(Timer, &QTimer::timeout, this, &TFileLogForm::TimerTimer);
  connect(FileNameBtn, &QPushButton::clicked, this, &TFileLogForm::FileNameBtnClick);
  connect(LogDataCheckBox, &QCheckBox::clicked, this, &TFileLogForm::LogDataCheckBoxClick);

  if (work_.HasLink()) work_.Link().SetUser(PortUserFileLog, this);
}

TFileLogForm::~TFileLogForm() {
  if (!work_.HasLink()) return;
  // A running session is closed fully, with the held line and closed marker written, before the
  // registration is dropped.
  if (Logging()) StopLogging();
  work_.Link().SetUser(PortUserFileLog, nullptr);
}

void TFileLogForm::ShowFromMenu() {
  adjustSize();
  PlaceToolWindow(this, work_);
  show();
  raise();
  activateWindow();
}

std::uint16_t TFileLogForm::Mask() const { return Selection->Selection().Mask(); }

void TFileLogForm::FileNameBtnClick() {
  Prompter::FileDialog dialog{"Log file name", FileNameLabel->text(), "Text file (*.txt)|*.txt|Any file (*.*)|*.*",
                              ".txt", false};
  const QString path = work_.prompter().SaveFileName(dialog);
  // The label holds native separators, which StartLogging converts back; an empty result from the
  // dialog leaves the name unchanged.
  if (!path.isEmpty()) FileNameLabel->setText(QDir::toNativeSeparators(path));
}

void TFileLogForm::LogDataCheckBoxClick() {
  if (LogDataCheckBox->isChecked())
    StartLogging();
  else
    StopLogging();
}

void TFileLogForm::StartLogging() {
  // Without a file there is nothing to log to: the box stays unchecked.
  auto refuse = [this](const QString &reason) {
    LogDataCheckBox->setChecked(false);
    work_.prompter().FailureBox(reason);
  };
  const QString path = QDir::fromNativeSeparators(FileNameLabel->text());
  if (path.isEmpty()) {
    refuse(kNoFile);
    return;
  }
  file_.setFileName(path);
  // Append mode keeps earlier sessions in the same file, each beginning with the opened marker.
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
    const QString reason = QString("%1: %2").arg(FileNameLabel->text(), file_.errorString());
    refuse(reason);
    return;
  }
  QString error;
  // A failed claim also closes the file, so no file stays open while the box is unchecked.
  if (!work_.Link().ClaimPort(PortUserFileLog, &error)) {
    work_.Link().ReleasePort(PortUserFileLog);
    file_.close();
    refuse(error);
    return;
  }
  WriteLine(TrafficText::kOpened);
  // The counters start from zero for each session and are shown at once.
  lines_.Restart();
  ShowCounts();
  Timer->start();
}

void TFileLogForm::StopLogging() {
  Timer->stop();
  // With no open file, after a refused start or a second stop, this ends here, so the port is
  // released only after a session really ran.
  if (!file_.isOpen()) return;
  const QByteArray held = lines_.TakeHeld();
  if (!held.isEmpty()) WriteLine(held);
  WriteLine(TrafficText::kClosed);
  file_.close();
  work_.Link().ReleasePort(PortUserFileLog);
}

void TFileLogForm::TimerTimer() {
  // Not while a modem is being dialled or hung up (see the log window).
  if (work_.Link().ModemDialogueActive()) return;
  work_.Link().SendFrame(SelectDebugOutputPayload(Mask()));
}

void TFileLogForm::WriteLine(const QByteArray &text) {
  // Each write is flushed at once, so the file is complete up to the last line even if the program
  // ends abruptly.
  file_.write(FileLogLine(now(), text));
  file_.flush();
}

void TFileLogForm::ShowCounts() {
  LineCountLabel->setText(QString::number(lines_.LineCount));
  SkipCountLabel->setText(QString::number(lines_.SkipCount));
}

void TFileLogForm::LogChar(std::uint8_t b) {
  // Bytes are dropped while the window is hidden, the box is unchecked or no file is open; a
  // hidden window keeps its session but records nothing.
  if (!isVisible() || !LogDataCheckBox->isChecked() || !file_.isOpen()) return;
  lines_.synFilter = SYNFilterCheckBox->isChecked();
  QByteArray line;
  // A finished line is written and counted, a skipped one only updates the counters, and None
  // leaves both untouched.
  switch (lines_.LogChar(b, &line)) {
    case FileLogLines::Outcome::Line:
      WriteLine(line);
      ShowCounts();
      break;
    case FileLogLines::Outcome::Skipped: ShowCounts(); break;
    case FileLogLines::Outcome::None: break;
  }
}
