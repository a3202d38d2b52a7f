/*
 * Runs the "System reset" sequence: it checks the identity fields, claims the link port and sends
 * a set-clock frame with the PC time. On the acknowledgement it builds a new image carrying the
 * identity and hands the data log deletion to deletion_, which calls back through SendFrame,
 * StartTimeout, StopTimeout and the Deletion methods. ResetState and running_ are the shared state
 * that HandleAck, the timer handler and those callbacks read to place each reply or timeout in the
 * sequence. The single ResponseTimer is both the reply supervision and the pause before the write,
 * so its handler tells the two apart by ResetState.
 */
#include "tool/system/SystemSetupForm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>

#include "link/Commands.h"
#include "link/Frame.h"
#include "system/Clock.h"
#include "tool/link/WaitForm.h"
#include "tool/widgets/ClockEdits.h"

namespace {
// The identity edits take at most seven characters, and the serial is cut to this length before it
// reaches the image.
constexpr int kIdentityMaxLength = 7;

// A whole number as the conversion reads it: optional sign, decimal digits,
// blanks around it.
bool WholeNumber(const QString &text, int *value) {
  bool ok = false;
  // Base 10 only, so " 12" passes after trimming while "0x10" or "1.5" fails; on failure *value is
  // left untouched.
  const int v = text.trimmed().toInt(&ok, 10);
  if (ok) *value = v;
  return ok;
}
}  // namespace

// now and random are initialised before deletion_, and the key lambda reads random each time it is
// called, so a test may replace random later; an empty random gives the key 0.
TSystemSetupForm::TSystemSetupForm(Workspace &work, QWidget *parent)
    : QWidget(parent, Qt::Window),
      now([] { return QDateTime::currentDateTime(); }),
      random([] { return QRandomGenerator::global()->generate(); }),
      work_(work),
      deletion_(*this, [this] { return random ? random() : 0u; }) {
  setObjectName("SystemSetupForm");
  setWindowTitle(SystemSetupText::kCaption);

  SystemResetBtn = new QPushButton("System reset", this);
  SystemResetBtn->setObjectName("SystemResetBtn");
  auto edit = [this](const char *name, const QString &text, QWidget *parent) {
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setMaxLength(kIdentityMaxLength);
    // Wide enough for nine zeros (the maximum length plus two) and a 12-pixel margin.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(kIdentityMaxLength + 2, '0')) + 12);
    return e;
  };
  auto *unit = new QGroupBox("Main unit", this);
  unit->setObjectName("MainUnitGroup");
  SerialEdit = edit("SerialEdit", "0000000", unit);
  YearEdit = edit("YearEdit", "2002", unit);
  WeekEdit = edit("WeekEdit", "00", unit);
  auto *unitGrid = new QGridLayout(unit);
  unitGrid->addWidget(new QLabel("Serial", unit), 0, 0);
  unitGrid->addWidget(SerialEdit, 0, 1);
  unitGrid->addWidget(new QLabel("Production year", unit), 1, 0);
  unitGrid->addWidget(YearEdit, 1, 1);
  unitGrid->addWidget(new QLabel("Production week", unit), 2, 0);
  unitGrid->addWidget(WeekEdit, 2, 1);

  auto *clock = new QGroupBox("Clock", this);
  clock->setObjectName("ClockGroup");
  SystemDateEdit = new QLineEdit(clock);
  SystemDateEdit->setObjectName("SystemDateEdit");
  SetUpClockDateEdit(SystemDateEdit);
  // The clock edits only display the time sent or read; they take no typing.
  SystemDateEdit->setEnabled(false);
  SystemTimeEdit = new QLineEdit(clock);
  SystemTimeEdit->setObjectName("SystemTimeEdit");
  SetUpClockTimeEdit(SystemTimeEdit);
  SystemTimeEdit->setEnabled(false);
  for (QLineEdit *e : {SystemDateEdit, SystemTimeEdit})
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance("00-00-00000") + 16);
  auto *clockLayout = new QVBoxLayout(clock);
  clockLayout->addWidget(SystemDateEdit);
  clockLayout->addWidget(SystemTimeEdit);
  clockLayout->addStretch(1);

  CloseBtn = new QPushButton("OK", this);
  CloseBtn->setObjectName("CloseBtn");

  auto *groups = new QHBoxLayout;
  groups->addWidget(unit);
  groups->addWidget(clock);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(SystemResetBtn);
  buttons->addStretch(1);
  buttons->addWidget(CloseBtn);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(groups);
  layout->addLayout(buttons);
  // The window takes exactly the layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  for (QPushButton *b : {SystemResetBtn, CloseBtn})
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);

  ResponseTimer = new QTimer(this);
  ResponseTimer->setObjectName("ResponseTimer");
  ResponseTimer->setSingleShot(true);
  ResponseTimer->setInterval(kResponseMs);
  connect(ResponseTimer, &QTimer::timeout, this, &TSystemSetupForm::ResponseTimerTimer);
  WaitForm = new TWaitForm(this);

  connect(SystemResetBtn, &QPushButton::clicked, this, &TSystemSetupForm::SystemResetBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, &TSystemSetupForm::CloseBtnClick);
  // Without a link the window still shows and edits the identity, but nothing is registered to
  // receive replies.
  if (work_.HasLink()) work_.Link().SetUser(PortUserSystemSetup, this);
}

TSystemSetupForm::~TSystemSetupForm() {
  // Nothing was registered without a link, so there is nothing to release.
  if (!work_.HasLink()) return;
  work_.Link().ReleasePort(PortUserSystemSetup);
  work_.Link().SetUser(PortUserSystemSetup, nullptr);
}

void TSystemSetupForm::ShowFromMenu() {
  PlaceToolWindow(this, work_);
  show();
  raise();
  activateWindow();
  // Called directly as well, so the fields are refreshed even before the activation event arrives;
  // a second call only rereads the image.
  FormActivate();
}

bool TSystemSetupForm::event(QEvent *e) {
  // Every activation rereads the header, so identity text typed but not yet used is replaced when
  // the window regains focus.
  if (e->type() == QEvent::WindowActivate) FormActivate();
  if (e->type() == QEvent::Close) {
    // Closing by the window's frame is closing by "OK".
    ResponseTimer->stop();
    deletion_.Reset();
    running_ = false;
    WaitForm->hide();
    if (work_.HasLink()) work_.Link().ReleasePort(PortUserSystemSetup);
  }
  return QWidget::event(e);
}

void TSystemSetupForm::FormActivate() {
  const ControllerImage &image = work_.Image();
  SerialEdit->setText(image.Text(Region::kSerialNumber, Region::kSerialNumberWidth));
  YearEdit->setText(QString::number(image.Le16(Region::kProductionYear)));
  WeekEdit->setText(QString::number(image.Byte(Region::kProductionWeek)));
}

void TSystemSetupForm::CloseBtnClick() { close(); }

void TSystemSetupForm::SystemResetBtnClick() {
  // The identity is checked before anything is sent or reset.
  int year = 0, week = 0;
  // The year is checked before the week, and only the first field that fails is named in the box.
  for (const auto &[edit, value] : {std::pair{YearEdit, &year}, std::pair{WeekEdit, &week}}) {
    if (!WholeNumber(edit->text(), value)) {
      work_.prompter().FailureBox(QString::asprintf(SystemSetupText::kNotInteger, edit->text().toUtf8().constData()));
      return;
    }
  }
  // An invalid PC clock stops the press before any port is claimed or state changed.
  const ClockTime t = ClockTimeOf(now());
  if (!ClockTimeValid(t)) {
    work_.prompter().FailureBox(Clock::kInvalid);
    return;
  }
  // Snapshot of the identity: edits made while the sequence runs do not change what goes into the
  // new image.
  serial_ = SerialEdit->text().left(kIdentityMaxLength);
  year_ = year;
  week_ = week;

  // A second press starts over.
  ResponseTimer->stop();
  deletion_.Reset();
  WaitForm->hide();
  ResetState = ResetClock;
  QString error;
  // A failed claim releases the port, clears running_ and shows the link's error text.
  if (!work_.ClaimPort(PortCommand::SystemReset, PortUserSystemSetup, &error)) {
    work_.Link().ReleasePort(PortUserSystemSetup);
    running_ = false;
    work_.prompter().FailureBox(error);
    return;
  }
  running_ = true;
  // The edits show the time being sent, before the controller has acknowledged it.
  SystemDateEdit->setText(ClockDateText(t));
  SystemTimeEdit->setText(ClockTimeText(t));
  work_.Link().SendFrame(SetClockPayloadOf(t));
  // With no acknowledgement within kResponseMs the timer handler finds the deletion idle and calls
  // Fail.
  ResponseTimer->start(kResponseMs);
}

void TSystemSetupForm::HandleAck() {
  // An acknowledgement outside a sequence starts nothing.
  if (!running_) return;
  // The pause before the write is not a supervision: it runs out.
  if (ResetState == ResetDeleted) return;
  switch (ResetState) {
    case ResetClock: {
      ResponseTimer->stop();
      if (!work_.NewImage()) {
        // The user keeps the unsaved changes: nothing more is sent; the port
        // stays claimed until the window closes.
        running_ = false;
        return;
      }
      ControllerImage &image = work_.EditImage();
      // Zeroing the whole field first means a serial shorter than the field leaves zeros after it,
      // not bytes of the old image.
      image.Fill(Region::kSerialNumber, Region::kSerialNumberWidth, 0);
      image.SetText(Region::kSerialNumber, Region::kSerialNumberWidth, serial_, kIdentityMaxLength);
      // Kept to 16 bits, little-endian: 2024 is 0x07E8 and is stored as E8 07; the week keeps its
      // low byte, so 300 becomes 44.
      image.SetLe16(Region::kProductionYear, std::uint16_t(year_ & 0xFFFF));
      image.SetByte(Region::kProductionWeek, std::uint8_t(week_ & 0xFF));
      // Set before Start so the acknowledgement of the first delete command finds
      // ResetFirstDelete.
      ResetState = ResetFirstDelete;
      deletion_.Start(work_.Link().IsModemOnline());
      WaitForm->Label1->setText(SystemSetupText::kDeleting);
      WaitForm->ProgressBar->setMaximum(DataLogDeletion::kSteps);
      WaitForm->ProgressBar->setValue(0);
      WaitForm->adjustSize();
      const QRect me = frameGeometry();
      const QSize wait = WaitForm->frameGeometry().size();
      // Centres the wait dialog over this window: a 400-pixel window and a 200-pixel dialog put it
      // 100 pixels in from the left.
      WaitForm->move(me.left() + (me.width() - wait.width()) / 2, me.top() + (me.height() - wait.height()) / 2);
      WaitForm->show();
      break;
    }
    case ResetFirstDelete:
      // From here HandleReplyFrame passes the delete-log replies on to deletion_.
      ResetState = ResetDeleting;
      deletion_.HandleAck();
      break;
    // The deletion's supervision runs until its last progress frame, also
    // when the controller acknowledges the second command.
    case ResetDeleting:
    case ResetDeleted: break;
  }
}

void TSystemSetupForm::HandleReplyFrame(const std::uint8_t *bytes, int n) {
  // Null, empty or bad-checksum frames are dropped.
  if (!bytes || n < 1 || !FrameSumValid(bytes, n)) return;
  if (bytes[0] == Command::DeleteDataLog && ResetState == ResetDeleting) {
    deletion_.HandleReplyFrame(bytes, n);
  } else if (bytes[0] == Command::ReadClock) {
    ClockRecord record;
    if (!ClockReply(bytes, n, &record)) return;
    const ClockTime t = DecodeClockRecord(record, now().date().year());
    SystemDateEdit->setText(ClockDateText(t));
    SystemTimeEdit->setText(ClockTimeText(t));
  }
}

void TSystemSetupForm::SendFrame(const QByteArray &payload) { work_.Link().SendFrame(payload); }

// The deletion's supervision reuses ResponseTimer, so its expiry arrives in ResponseTimerTimer
// while deletion_ is not Idle.
void TSystemSetupForm::StartTimeout(int ms) { ResponseTimer->start(ms); }

void TSystemSetupForm::StopTimeout() { ResponseTimer->stop(); }

void TSystemSetupForm::DeletionProgress(int position) { WaitForm->ProgressBar->setValue(position); }

void TSystemSetupForm::DeletionCompleted() {
  // ResetDeleted turns the next expiry into the write, 100 ms later; HandleAck ignores
  // acknowledgements during that pause.
  ResetState = ResetDeleted;
  ResponseTimer->start(kWritePauseMs);
  WaitForm->hide();
}

void TSystemSetupForm::DeletionTimedOut() { Fail(); }

void TSystemSetupForm::ResponseTimerTimer() {
  ResponseTimer->stop();
  // Checked first, since in this state the expiry is the pause before the write, not a lost reply.
  if (ResetState == ResetDeleted) {
    ResetState = ResetClock;
    running_ = false;
    if (writeSystemSetup) writeSystemSetup();
    return;
  }
  // While the deletion runs, its own timeout handling decides, reporting through DeletionTimedOut
  // and then Fail.
  if (deletion_.state() != DataLogDeletion::Idle) {
    deletion_.Timeout();  // reports through DeletionTimedOut
    return;
  }
  Fail();
}

void TSystemSetupForm::Fail() {
  // Everything is returned to ResetClock, so the next press starts afresh; unlike HandleAck's
  // NewImage refusal, this releases the port.
  ResponseTimer->stop();
  deletion_.Reset();
  WaitForm->hide();
  ResetState = ResetClock;
  running_ = false;
  work_.prompter().FailureBox(SerialLink::kNoResponse);
  work_.Link().ReleasePort(PortUserSystemSetup);
}
