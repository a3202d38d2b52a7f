/*
 * Runs the debug log window, a read-only fixed-font memo that receives the controller's debug text
 * one byte at a time through LogChar and formats it with DebugLogText using times from clockMs.
 * HoldBtnClick switches between listening and holding. When Hold is unchecked it claims
 * PortUserLogWindow and starts the timer that sends the selection mask. When Hold is checked, or
 * the window closes, it stops the timer and releases the port. The form registers as the link's
 * user for that port at construction and unregisters in the destructor.
 */
#include "tool/link/DebugForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "link/Commands.h"
#include "tool/link/DebugSelectionBoxes.h"

namespace {
// A log window left running for days keeps this many lines.
constexpr int kMaxMemoLines = 100000;

// One static timer serves every caller and starts at the first call, so all readings through it
// count from the same origin.
qint64 ProcessClockMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}
}  // namespace

TDebugForm::TDebugForm(Workspace &work, QWidget *parent)
    : QWidget(parent, Qt::Window), clockMs(ProcessClockMs), work_(work) {
  setObjectName("DebugForm");
  setWindowTitle("Debug");
  ProcessClockMs();  // the process clock starts no later than the window

  HoldBtn = new QCheckBox("Hold", this);
  HoldBtn->setObjectName("HoldBtn");
  Selection = new TDebugSelectionBoxes(this);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Once the memo holds kMaxMemoLines blocks, the oldest are dropped from the top, so a long run
  // keeps memory bounded.
  Memo->setMaximumBlockCount(kMaxMemoLines);
  Memo->setMinimumSize(560, 300);
  // The filter lets Escape and Delete act while the memo has the focus; see eventFilter.
  Memo->installEventFilter(this);

  auto *top = new QHBoxLayout;
  top->addWidget(Selection, 1);
  top->addWidget(HoldBtn, 0, Qt::AlignTop);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Memo, 1);

  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Timer->setInterval(kDebugSelectionMs);
  connect(Timer, &QTimer::timeout, this, &TDebugForm::TimerTimer);
  connect(HoldBtn, &QCheckBox::clicked, this, &TDebugForm::HoldBtnClick);

  if (work_.HasLink()) work_.Link().SetUser(PortUserLogWindow, this);
}

TDebugForm::~TDebugForm() {
  if (!work_.HasLink()) return;
  // The port is released only if it was claimed; the registration is then cleared so the link
  // keeps no pointer to this form once it is destroyed.
  if (listening_) work_.Link().ReleasePort(PortUserLogWindow);
  work_.Link().SetUser(PortUserLogWindow, nullptr);
}

void TDebugForm::ShowFromMenu() {
  adjustSize();
  PlaceToolWindow(this, work_);
  show();
  raise();
  activateWindow();
}

void TDebugForm::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  // Only a show from the program, not one from the window system, runs the hold logic, so opening
  // the window starts listening unless Hold is checked.
  if (!e->spontaneous()) HoldBtnClick();
}

std::uint16_t TDebugForm::Mask() const { return Selection->Selection().Mask(); }

// Also runs on every showEvent. listening_ prevents a second claim, while the timer start and the
// start line repeat each time.
void TDebugForm::HoldBtnClick() {
  if (HoldBtn->isChecked()) {
    Timer->stop();
    if (listening_) work_.Link().ReleasePort(PortUserLogWindow);
    listening_ = false;
    return;
  }
  Timer->start();
  if (!listening_) {
    QString error;
    // On a failed claim the port is released anyway, the timer stops and the error is shown,
    // leaving listening_ false.
    if (!work_.Link().ClaimPort(PortUserLogWindow, &error)) {
      work_.Link().ReleasePort(PortUserLogWindow);
      Timer->stop();
      work_.prompter().FailureBox(error);
      return;
    }
    listening_ = true;
  }
  // Append drops this leading newline when the memo is empty, so the start marker never follows a
  // blank line.
  Append(QString("\n") + TrafficText::kStartLine);
}

void TDebugForm::TimerTimer() {
  // Not while a modem is being dialled or hung up: a frame would abort the
  // call or spoil the guard time of "+++".
  if (HoldBtn->isChecked() || work_.Link().ModemDialogueActive()) return;
  // Each tick resends the current mask, so a changed box reaches the controller within one
  // kDebugSelectionMs interval.
  work_.Link().SendFrame(SelectDebugOutputPayload(Mask()));
}

void TDebugForm::LogChar(std::uint8_t b) {
  if (HoldBtn->isChecked()) return;
  // text_ assembles the bytes with the clock reading; only non-empty text it returns reaches the
  // memo.
  const QString text = text_.LogChar(b, clockMs());
  if (!text.isEmpty()) Append(text);
}

void TDebugForm::Append(QString text) {
  if (text.startsWith('\n') && Memo->document()->isEmpty()) text.remove(0, 1);
  QScrollBar *bar = Memo->verticalScrollBar();
  // The memo follows the tail only if the view was already at the bottom, so a user who scrolled
  // up to read stays put.
  const bool atEnd = bar->value() == bar->maximum();
  QTextCursor end(Memo->document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);
  if (atEnd) bar->setValue(bar->maximum());
}

void TDebugForm::ClearMemo() {
  Memo->clear();
  // The receiver reset and the restart of text_ make the next text begin fresh, with times counted
  // from the clear.
  work_.Link().ResetReceiver();
  text_.Restart(clockMs());
}

bool TDebugForm::eventFilter(QObject *watched, QEvent *e) {
  // Delete and Escape are handled here only for the memo; other keys go on to its normal handling.
  if (watched == Memo && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(e)->key();
    if (key == Qt::Key_Escape) {
      close();
      return true;
    }
    if (key == Qt::Key_Delete) {
      ClearMemo();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void TDebugForm::keyPressEvent(QKeyEvent *e) {
  // Only a bare Escape closes; with a modifier the key goes to the base handler.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TDebugForm::closeEvent(QCloseEvent *e) {
  // Closing stops sending and gives the port back, but the link registration stays until
  // destruction, so reopening needs only a new claim.
  Timer->stop();
  if (listening_) work_.Link().ReleasePort(PortUserLogWindow);
  listening_ = false;
  QWidget::closeEvent(e);
}
