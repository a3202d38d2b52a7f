// The modem dialog, the log window and the file log in the main window,
// against the built-in controller with its modem in front.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "link/Commands.h"
#include "sim/lib/HayesModem.h"
#include "sim/lib/MainUnit.h"
#include "sim/lib/SimulatedLine.h"
#include "support/ScriptedPrompter.h"
#include "support/WaitUntil.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/link/DebugForm.h"
#include "tool/link/DebugSelectionBoxes.h"
#include "tool/link/FileLogForm.h"
#include "tool/link/ModemForm.h"
#include "tool/link/ToolLink.h"

namespace {
// Fixture: a fresh image, the link switched to the simulator, and the modem, log and file-log
// windows looked up by name. gtest builds a new fixture for each test, so no window or prompter
// state carries over.
class LinkWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main.NewImage();
    main.Link()->UseSimulator(true);
    // Short ring and guard times keep dialling and the escape pause well inside the WaitUntil
    // limits below: 5 s in Dial and 10 s in WaitIdle.
    modem().options.ringMs = 100;
    modem().options.guardMs = 200;
    // qobject_cast yields null when no window has that name or it is of another class; the ASSERT
    // below then stops the test before its body runs.
    modemForm = qobject_cast<TModemForm *>(main.Window("ModemForm"));
    debug = qobject_cast<TDebugForm *>(main.Window("DebugForm"));
    fileLog = qobject_cast<TFileLogForm *>(main.Window("FileLogForm"));
    ASSERT_TRUE(modemForm && debug && fileLog);
    // Every caption the dialog takes is recorded. The title returns to "Modem connect" afterwards,
    // so brief captions such as "Calling: ..." or "No carrier: ..." can only be checked from this
    // list.
    QObject::connect(modemForm, &QWidget::windowTitleChanged, [this](const QString &t) { captions << t; });
  }
  // Unticking the box goes through the same click handler the form uses, so the file log, like the
  // closed log window, stops being a port user before the main window is destroyed.
  void TearDown() override {
    debug->close();
    fileLog->LogDataCheckBox->setChecked(false);
    fileLog->LogDataCheckBoxClick();
  }
  HayesModem &modem() { return main.Link()->SimulatorModem(); }
  MainUnit &unit() { return main.Link()->Simulator(); }
  SerialLink &link() { return main.Link()->Link(); }
  QAction *Item(const char *name) { return main.Action(name); }
  // This is the button in the main window, looked up by object name. It is a separate widget from
  // the ModemDisconnectBtn action.
  QPushButton *DisconnectButton() { return main.findChild<QPushButton *>("ModemDisconnectBtn2"); }
  QString OnlineLabel() { return main.findChild<QLabel *>("OnlineLabel")->text(); }

  // Shows the dialog, calls (with Enter in the number field when asked), and
  // skips the pause before the first command.
  void Call(const QString &number, bool enter = false) {
    modemForm->PlaceOverMainWindow();
    modemForm->show();
    modemForm->NumberEdit->setText(number);
    // Enter in the number field takes the same path as the Call button; the second call in
    // FailedCallsShowTheirMessageOrCaption relies on this.
    if (enter)
      QTest::keyClick(modemForm->NumberEdit, Qt::Key_Return);
    else
      modemForm->CallBtnClick();
    // The timer is stopped before the direct call, so the first check is made once, now, and not
    // again when the pause ends.
    modemForm->SettleTimer->stop();
    modemForm->Dialogue().CheckModem();
  }
  void Dial() {
    Call("12345678");
    // On a timeout the failure message lists every prompt shown so far, which holds any error the
    // call produced.
    ASSERT_TRUE(WaitUntil([this] { return link().IsModemOnline(); }, 5000)) << prompter.Texts().join("; ").toStdString();
  }
  // Idle means the dialogue has finished its teardown. The 10 s limit covers the escape guard time
  // and the hang-up.
  bool WaitIdle() {
    return WaitUntil([this] { return modemForm->Dialogue().Idle(); }, 10000);
  }

  // The prompter is declared before main because main takes its address when constructed, and
  // members are built in declaration order.
  ScriptedPrompter prompter;
  TMainForm main{&prompter};
  TModemForm *modemForm = nullptr;
  TDebugForm *debug = nullptr;
  TFileLogForm *fileLog = nullptr;
  QStringList captions;
};

TEST_F(LinkWindowsTest, TrafficLogsSendNoSelectionWhileTheModemIsDialledOrHungUp) {
  // This box alone makes the mask 0x0001 that is awaited further down.
  debug->Selection->MachineBtn[0]->setChecked(true);
  debug->ShowFromMenu();
  // A longer ring keeps the call in Dialling long enough for the timer ticks below to happen
  // mid-call.
  modem().options.ringMs = 300;
  Call("12345678");
  ASSERT_TRUE(WaitUntil([this] { return modem().ModemState() == HayesModem::State::Dialling; }, 2000));
  debug->TimerTimer();  // a frame now would abort the call
  // The file log's timer must hold back its frame during dialling as well.
  fileLog->TimerTimer();
  ASSERT_TRUE(WaitUntil([this] { return link().IsModemOnline(); }, 3000));
  debug->TimerTimer();  // online: the selection goes to the controller
  ASSERT_TRUE(WaitUntil([this] { return unit().DebugMask() == 0x0001; }, 1000));
  // The hang-up is started while the log window is still listening, and the tick after it must
  // send nothing either.
  modemForm->ModemDisconnect();
  debug->TimerTimer();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(modem().HangUps(), 1);
  // No prompt at all shows that no frame disturbed the call or the hang-up.
  EXPECT_TRUE(prompter.shown.empty()) << prompter.Texts().join("; ").toStdString();
}

TEST_F(LinkWindowsTest, DialShowsTheOnlineTimeAndTheDisconnectButtonHangsUpInOrder) {
  // Before any call, only connecting is offered.
  EXPECT_TRUE(Item("ModemConnectBtn")->isEnabled());
  EXPECT_FALSE(Item("ModemDisconnectBtn")->isEnabled());
  // Placed centred over the main window, in the lower part of its height.
  main.show();
  main.FirstActivation();  // the settings are read before, not during, the call
  // The stored number is set before the dialog is placed, and placing it fills the number field
  // from it.
  main.Work().SetLastModem("4711");
  QApplication::processEvents();
  // The offline size is kept to show later that the online row leaves no gap.
  const QSize offline = main.size();
  modemForm->PlaceOverMainWindow();
  EXPECT_EQ(modemForm->NumberEdit->text(), "4711");
  const QRect m = main.frameGeometry(), d = modemForm->frameGeometry();
  EXPECT_EQ(d.left(), m.left() + (m.width() - d.width()) / 2);
  // The dialog is centred in the part of the main window below its top 50 pixels. Example: with a
  // frame top of 0, height 600 and dialog height 200, top = 0 + 50 + (600 - 200 - 50) / 2 = 225.
  EXPECT_EQ(d.top(), m.top() + 50 + (m.height() - d.height() - 50) / 2);
  Dial();
  EXPECT_FALSE(modemForm->isVisible());  // closed once online
  // A successful call replaces the stored last number with the one dialled.
  EXPECT_EQ(main.Work().LastModem(), "12345678");
  EXPECT_EQ(modem().DialledNumber(), "12345678");
  EXPECT_FALSE(Item("ModemConnectBtn")->isEnabled());
  EXPECT_TRUE(Item("ModemDisconnectBtn")->isEnabled());
  EXPECT_TRUE(DisconnectButton()->isVisibleTo(&main));
  EXPECT_TRUE(captions.contains("Modem connect - Calling: 12345678"));
  ASSERT_TRUE(WaitUntil([this] { return !OnlineLabel().isEmpty(); }, 1000));
  // The online time starts at zero as soon as the row appears.
  EXPECT_EQ(OnlineLabel(), "Online:    0:00");
  EXPECT_TRUE(link().Device()->IsOpen());

  DisconnectButton()->click();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(prompter.shown.empty()) << prompter.Texts().join("; ").toStdString();
  // Each step of the hang-up happens exactly once: the controller's request, the modem escape, the
  // hang-up itself.
  EXPECT_EQ(unit().HangUpRequests(), 1);
  EXPECT_EQ(modem().Escapes(), 1);
  EXPECT_EQ(modem().HangUps(), 1);
  EXPECT_FALSE(modem().Carrier());
  EXPECT_EQ(OnlineLabel(), "");
  EXPECT_FALSE(DisconnectButton()->isVisibleTo(&main));
  EXPECT_TRUE(Item("ModemConnectBtn")->isEnabled());
  EXPECT_FALSE(link().Device()->IsOpen());
  QApplication::processEvents();
  EXPECT_EQ(main.size(), offline) << "no empty band where the online row was";
}

TEST_F(LinkWindowsTest, LossOfCarrierOnTheSimulatedLineTearsDownAtOnce) {
  Dial();
  // The controller drops the line by itself.
  modem().options.remoteHangUpMs = 50;
  // The hang-up frame goes straight onto the link, bypassing the dialog, so the drop comes from
  // the far end.
  link().SendFrame(ModemHangUpPayload());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(modem().RemoteDrops(), 1);
  EXPECT_EQ(modem().Escapes(), 0);  // no AT commands on the way down
  EXPECT_TRUE(prompter.shown.empty());
  // Loss of carrier alone is enough to close the device and withdraw the disconnect action.
  EXPECT_FALSE(link().Device()->IsOpen());
  EXPECT_FALSE(Item("ModemDisconnectBtn")->isEnabled());
}

TEST_F(LinkWindowsTest, ResetKT750OnlyOnlineAndAfterTheWarning) {
  // While offline, the button only shows a warning and sends nothing.
  modemForm->ResetKT750BtnClick();
  EXPECT_EQ(prompter.Texts(), QStringList{"Reset KT750 only possible when modem connection is active"});
  Dial();
  // The queued Abort answers the warning, so this reset is declined.
  prompter.Answer(Prompter::Abort);
  const auto *line = dynamic_cast<const SimulatedLine *>(main.Link()->ChosenDevice());
  ASSERT_NE(line, nullptr);
  const qint64 writes = line->Writes();
  modemForm->ResetKT750BtnClick();
  EXPECT_EQ(line->Writes(), writes);  // counted the moment a frame is sent
  EXPECT_FALSE(modemForm->ResetDelayTimer->isActive());
  EXPECT_EQ(unit().ResetCount(), 0);
  EXPECT_TRUE(link().IsModemOnline());
  // Ignore accepts the warning, and the reset goes ahead.
  prompter.Answer(Prompter::Ignore);
  modemForm->ResetKT750BtnClick();
  // Waits until the simulated unit has counted six resets.
  ASSERT_TRUE(WaitUntil([this] { return unit().ResetCount() == 6; }, 1000));
  EXPECT_TRUE(link().IsModemOnline());  // the disconnect follows half a second later
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(modem().HangUps(), 1);
  // The last prompt shown is the reset warning itself.
  EXPECT_EQ(prompter.Texts().last(), "Reset KT750");
}

TEST_F(LinkWindowsTest, FailedCallsShowTheirMessageOrCaption) {
  // A silent modem: the ticks are driven here rather than waited for.
  modem().options.answer = ModemAnswer::Silent;
  Call("555");
  // The Call button stays disabled while a call is in progress.
  EXPECT_FALSE(modemForm->CallBtn->isEnabled());
  // With the timer stopped, the loop below drives the ticks, so the no-response limit is reached
  // without waiting.
  modemForm->Timer->stop();
  // After 31 ticks exactly one error message is expected, and the dialog and device are closed.
  for (int i = 0; i < 31; ++i) modemForm->Dialogue().Tick();
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text, "No response from modem.");
  EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Error);
  EXPECT_EQ(prompter.shown[0].buttons, Prompter::Abort);
  EXPECT_FALSE(modemForm->isVisible());
  EXPECT_FALSE(link().Device()->IsOpen());
  // One more tick finishes the teardown and returns the dialogue to Idle.
  modemForm->Dialogue().Tick();
  EXPECT_TRUE(modemForm->Dialogue().Idle());

  // Nobody answers: the caption names the number, the modem is hung up.
  modem().options.answer = ModemAnswer::NoCarrier;
  Call("555", true);
  ASSERT_TRUE(WaitUntil([this] { return captions.contains("Modem connect - No carrier: 555"); }, 5000));
  ASSERT_TRUE(WaitIdle());
  // No carrier changes only the caption; no new prompt appears beyond the one from the silent
  // modem.
  EXPECT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(modemForm->windowTitle(), "Modem connect");
  EXPECT_TRUE(modemForm->CallBtn->isEnabled());
  EXPECT_FALSE(link().Device()->IsOpen());

  // Cancel while dialling writes ATH: the modem gives up the call.
  modem().options.answer = ModemAnswer::Connect;
  // A 10 s ring keeps the call in Dialling until Cancel is pressed.
  modem().options.ringMs = 10000;
  Call("777");
  ASSERT_TRUE(WaitUntil([this] { return modem().ModemState() == HayesModem::State::Dialling; }, 2000));
  modemForm->CancelBtn->click();
  EXPECT_FALSE(modemForm->isVisible());
  ASSERT_TRUE(WaitIdle());
  // Cancelling while dialling leaves the modem back in command mode.
  EXPECT_EQ(modem().ModemState(), HayesModem::State::Command);
  // Escape (or the close button) cancels too.
  Call("777");
  QTest::keyClick(modemForm, Qt::Key_Escape);
  EXPECT_FALSE(modemForm->isVisible());
  // Straight after Escape the dialogue is still tearing down, not yet idle.
  EXPECT_EQ(modemForm->Dialogue().ModemState, ModemTeardown);
  ASSERT_TRUE(WaitIdle());
}

TEST_F(LinkWindowsTest, LogWindowListensSendsTheMaskAndStampsLines) {
  debug->Selection->MachineBtn[2]->setChecked(true);
  debug->Selection->GSMBtn->setChecked(true);
  // The mask combines the checked boxes: the third machine box and the GSM box give 0x0204.
  EXPECT_EQ(debug->Mask(), 0x0204);
  debug->ShowFromMenu();
  EXPECT_TRUE(link().PortUsers() & PortUserLogWindow);
  EXPECT_EQ(link().ActiveUser(), 0);  // listening never makes it the active user
  EXPECT_TRUE(debug->Timer->isActive());
  // Showing the window writes a start line into an empty memo.
  EXPECT_EQ(debug->Memo->toPlainText(), "---------- Start log ----------");
  // One tick sends the mask to the controller; the traffic then appears with source prefixes.
  debug->TimerTimer();
  ASSERT_TRUE(WaitUntil([this] { return unit().DebugMask() == 0x0204; }, 1000));
  ASSERT_TRUE(WaitUntil([this] { return debug->Memo->toPlainText().contains("GSM: SYN"); }, 3000));
  EXPECT_TRUE(debug->Memo->toPlainText().contains("M3: "));

  // Hold: no text, no mask; unchecking adds another start line.
  debug->HoldBtn->click();
  EXPECT_FALSE(link().PortUsers() & PortUserLogWindow);
  EXPECT_FALSE(debug->Timer->isActive());
  const QString held = debug->Memo->toPlainText();
  debug->LogChar('x');
  EXPECT_EQ(debug->Memo->toPlainText(), held);
  debug->HoldBtn->click();
  EXPECT_EQ(debug->Memo->toPlainText().count("---------- Start log ----------"), 2);

  // Delete: the stamps count from the Delete.
  qint64 now = 10000;
  // An injected clock makes the time stamps predictable.
  debug->clockMs = [&now] { return now; };
  // Delete empties the memo and returns the link's receiver to RxIdle. Stamps then count from this
  // moment.
  QTest::keyClick(debug->Memo, Qt::Key_Delete);
  EXPECT_EQ(debug->Memo->toPlainText(), "");
  EXPECT_EQ(link().RxState(), RxIdle);
  now = 12500;
  debug->LogChar('A');
  debug->LogChar('\n');
  // 12500 - 10000 = 2500 ms is shown as seconds with two decimals, right-aligned to ten
  // characters, then a space and the text. The newline ends the line without adding a trailing
  // break.
  EXPECT_EQ(debug->Memo->toPlainText(), "      2.50 A");

  QTest::keyClick(debug->Memo, Qt::Key_Escape);
  EXPECT_FALSE(debug->isVisible());
  EXPECT_FALSE(link().PortUsers() & PortUserLogWindow);
  EXPECT_FALSE(debug->Timer->isActive());

  // Escape closes the window from its other controls as well.
  for (QWidget *control : {static_cast<QWidget *>(debug->HoldBtn), static_cast<QWidget *>(debug->Selection)}) {
    debug->ShowFromMenu();
    ASSERT_TRUE(debug->isVisible());
    QWidget *target = control;
    // For the selection group, Escape is sent to a check box inside it, since the group itself
    // does not hold focus.
    if (auto *box = control->findChild<QCheckBox *>()) target = box;  // a box inside the selection
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(debug->isVisible()) << target->metaObject()->className();
  }
}

TEST_F(LinkWindowsTest, FileLogWritesFilteredLinesWhileShown) {
  QTemporaryDir dir;
  // A fixed clock makes every stamp in the file the same.
  fileLog->now = [] { return QDateTime(QDate(2025, 12, 3), QTime(9, 5, 7)); };
  fileLog->ShowFromMenu();
  // Without a file, or with one that cannot be opened, the box stays off.
  fileLog->LogDataCheckBox->click();
  EXPECT_FALSE(fileLog->LogDataCheckBox->isChecked());
  EXPECT_EQ(prompter.Texts().last(), TFileLogForm::kNoFile);
  // A path in a directory that does not exist cannot be opened, so the box stays off and the
  // message names the file.
  prompter.AnswerFile(dir.filePath("no/such/dir/x.txt"));
  fileLog->FileNameBtn->click();
  fileLog->LogDataCheckBox->click();
  EXPECT_FALSE(fileLog->LogDataCheckBox->isChecked());
  EXPECT_TRUE(prompter.Texts().last().contains("x.txt")) << prompter.Texts().last().toStdString();
  EXPECT_FALSE(link().PortUsers() & PortUserFileLog);
  EXPECT_EQ(prompter.saveDialogs.back().title, "Log file name");
  // The filter is given as description|pattern pairs.
  EXPECT_EQ(prompter.saveDialogs.back().filter, "Text file (*.txt)|*.txt|Any file (*.*)|*.*");

  const QString path = dir.filePath("log.txt");
  prompter.AnswerFile(path);
  fileLog->FileNameBtn->click();
  fileLog->LogDataCheckBox->click();
  ASSERT_TRUE(fileLog->LogDataCheckBox->isChecked());
  EXPECT_TRUE(link().PortUsers() & PortUserFileLog);
  EXPECT_EQ(link().ActiveUser(), 0);
  // The line starting with SYN is skipped, so two lines are counted and one is skipped.
  for (char c : QByteArray("abc\r\nSYN x\r\ndef\r\n")) fileLog->LogChar(std::uint8_t(c));
  EXPECT_EQ(fileLog->LineCountLabel->text(), "2");
  EXPECT_EQ(fileLog->SkipCountLabel->text(), "1");
  fileLog->hide();  // hidden: still listening, nothing written
  for (char c : QByteArray("hidden\n")) fileLog->LogChar(std::uint8_t(c));
  EXPECT_TRUE(link().PortUsers() & PortUserFileLog);
  fileLog->show();
  // "tail" has no line end yet; it is still written, as a line of its own, when the file closes.
  for (char c : QByteArray("tail")) fileLog->LogChar(std::uint8_t(c));

  // With every box selected, the file log's own timer sends the mask 0xFFFF.
  fileLog->Selection->AllBtn->setChecked(true);
  fileLog->TimerTimer();
  ASSERT_TRUE(WaitUntil([this] { return unit().DebugMask() == 0xFFFF; }, 1000));

  fileLog->LogDataCheckBox->click();
  EXPECT_FALSE(link().PortUsers() & PortUserFileLog);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString stamp = FileLogStamp(fileLog->now());
  // Each line carries the same stamp, and only the lines from while the window was shown appear,
  // between the opened and closed lines.
  EXPECT_EQ(QString::fromUtf8(f.readAll()), QString("%1 > Log file opened.\n%1 > abc\n%1 > def\n%1 > tail\n"
                                                    "%1 > Log file closed.\n")
                                                .arg(stamp));
  f.close();
  // Another opening appends; the line count restarts, the skip count goes on.
  fileLog->LogDataCheckBox->click();
  // The line count restarts with each opening, while the skip count carries over.
  EXPECT_EQ(fileLog->LineCountLabel->text(), "0");
  EXPECT_EQ(fileLog->SkipCountLabel->text(), "1");
}
}  // namespace
