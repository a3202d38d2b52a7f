/*
 * Builds the modem dialog and passes its buttons and timers on to the core dialogue returned by
 * Dialogue(), which drives the form back through the ModemEffects overrides: timers, caption, dial
 * controls, errors and closing. Timer calls Tick repeatedly once the dialogue starts it,
 * SettleTimer calls CheckModem once per StartSettleWait, and ResetDelayTimer calls ModemDisconnect
 * once after a reset. Escape and the close button only ask the dialogue to cancel, and the
 * dialogue decides whether the window closes by calling CloseDialog. Run must go through
 * PlaceOverMainWindow so that the dialogue is reset before each showing.
 */
#include "tool/link/ModemForm.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "link/Commands.h"

namespace {
constexpr int kResetControllerFrames = 6;
constexpr int kResetDisconnectMs = 500;
constexpr const char *kResetOnlyOnline = "Reset KT750 only possible when modem connection is active";
constexpr const char *kResetWarning = "Reset KT750";
}  // namespace

TModemForm::TModemForm(Workspace &work, QWidget *parent)
    : QDialog(parent), LinkModem(work.Link()), work_(work) {
  setObjectName("ModemForm");
  setWindowTitle(ModemText::kCaption);
  setModal(true);

  Label1 = new QLabel("GSM data number:", this);
  Label1->setObjectName("Label1");
  NumberEdit = new QLineEdit(this);
  NumberEdit->setObjectName("NumberEdit");
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setBold(true);
  // pointSize() is -1 when the window font is sized in pixels; the fixed font then keeps its own
  // size, otherwise it is two points larger, so 9 pt gives 11 pt.
  mono.setPointSize(font().pointSize() > 0 ? font().pointSize() + 2 : mono.pointSize());
  NumberEdit->setFont(mono);
  // Wide enough for 20 digits of the bold fixed font plus 12 pixels of frame.
  NumberEdit->setMinimumWidth(NumberEdit->fontMetrics().horizontalAdvance(QString(20, '0')) + 12);
  CallBtn = new QPushButton("Call", this);
  CallBtn->setObjectName("CallBtn");
  CallBtn->setAutoDefault(false);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setAutoDefault(false);
  for (QPushButton *b : {CallBtn, CancelBtn})
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
  GSMCheckBox = new QCheckBox("GSM modem", this);
  GSMCheckBox->setObjectName("GSMCheckBox");

  auto *grid = new QGridLayout(this);
  grid->addWidget(Label1, 0, 0, 1, 2);
  grid->addWidget(NumberEdit, 1, 0, 1, 2);
  grid->addWidget(GSMCheckBox, 2, 0, 1, 2);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(CallBtn);
  buttons->addWidget(CancelBtn);
  grid->addLayout(buttons, 3, 0, 1, 2);
  // The dialog takes the layout's size and cannot be resized by the user.
  grid->setSizeConstraint(QLayout::SetFixedSize);

  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  // Only a default, because StartTimer restarts the timer with the interval the dialogue asks for.
  Timer->setInterval(kModemTickMs);
  connect(Timer, &QTimer::timeout, this, [this] { Dialogue().Tick(); });
  SettleTimer = new QTimer(this);
  SettleTimer->setSingleShot(true);
  connect(SettleTimer, &QTimer::timeout, this, [this] { Dialogue().CheckModem(); });
  ResetDelayTimer = new QTimer(this);
  ResetDelayTimer->setSingleShot(true);
  ResetDelayTimer->setInterval(kResetDisconnectMs);
  connect(ResetDelayTimer, &QTimer::timeout, this, [this] { Dialogue().ModemDisconnect(); });

  connect(CallBtn, &QPushButton::clicked, this, &TModemForm::CallBtnClick);
  // Return dials only while Call is enabled, so disabling the dial controls also blocks Enter.
  connect(NumberEdit, &QLineEdit::returnPressed, this, [this] {
    if (CallBtn->isEnabled()) CallBtnClick();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &TModemForm::CancelBtnClick);
}

void TModemForm::PlaceOverMainWindow() {
  Dialogue().ModemReset();
  adjustSize();
  if (const QWidget *main = work_.MainWindow()) {
    const QRect m = main->frameGeometry();
    const QSize d = frameGeometry().size();
    // Centred across the main window and vertically in the area below its top 50 pixels: a 800×600
    // main window at (100,100) and a 300×200 dialog give x = 100+250 = 350 and y = 100+50+175 =
    // 325.
    move(m.left() + (m.width() - d.width()) / 2, m.top() + 50 + (m.height() - d.height() - 50) / 2);
  }
}

void TModemForm::Run() {
  PlaceOverMainWindow();
  NumberEdit->setFocus();
  exec();
}

void TModemForm::CallBtnClick() { Dialogue().Call(NumberEdit->text().trimmed(), GSMCheckBox->isChecked()); }

void TModemForm::reject() {
  // While closing_ is set the dialog closes directly. Otherwise the dialogue's Cancel decides what
  // happens.
  if (closing_) {
    QDialog::reject();
    return;
  }
  Dialogue().Cancel();
}

void TModemForm::CloseDialog() {
  closing_ = true;
  // done() runs only when the dialog is shown, but DialogClosed is reported in every case,
  // including after PlaceOverMainWindow alone.
  if (isVisible()) done(QDialog::Rejected);
  closing_ = false;
  Dialogue().DialogClosed();
}

void TModemForm::StartTimer(int intervalMs) { Timer->start(intervalMs); }

void TModemForm::StopTimer() { Timer->stop(); }

void TModemForm::StartSettleWait(int ms) { SettleTimer->start(ms); }

void TModemForm::ShowError(const QString &text) { work_.prompter().Ask(Prompter::Icon::Error, text, Prompter::Abort); }

void TModemForm::SetDialControlsEnabled(bool enabled) {
  CallBtn->setEnabled(enabled);
  NumberEdit->setEnabled(enabled);
}

void TModemForm::SetNumberText(const QString &number) { NumberEdit->setText(number); }

void TModemForm::ResetKT750BtnClick() {
  if (!Dialogue().IsModemOnline()) {
    work_.prompter().NoticeBox(kResetOnlyOnline);
    return;
  }
  // A true result from the warning abandons the reset before anything is sent.
  if (work_.prompter().WarningBox(kResetWarning)) return;
  const QByteArray reset = ResetControllerPayload();
  // The same frame is sent kResetControllerFrames times. The disconnect follows from the
  // single-shot delay timer, not straight after the sends.
  for (int i = 0; i < kResetControllerFrames; ++i) Link().SendFrame(reset);
  ResetDelayTimer->start();
}
