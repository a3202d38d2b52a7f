// The program editor in the main window, offscreen, with a scripted
// prompter: fields, selection changes, checks, copy and clear.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "editing/MachineRecord.h"
#include "support/ScriptedPrompter.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/editing/CopyForm.h"
#include "tool/editing/ProgramEditor.h"
#include "tool/widgets/VerticalTextImage.h"

using namespace Machine;

namespace {
// Each test drives the main window's program editor offscreen; SetUp starts a new image and clears
// recorded messages so each test sees only its own.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.NewImage();
    prompter.shown.clear();
  }

  // Looks up a named child of the main window; a missing widget is reported with its name but null
  // is still returned.
  template <typename T = QWidget>
  T *W(const QString &name) {
    T *w = form.findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  QString Text(const QString &name) { return W<QLineEdit>(name)->text(); }
  // Sends the focus event straight to the widget, so its focus-in and focus-out handling runs
  // without the window being shown or active.
  void Focus(QWidget *w, bool in) {
    QFocusEvent e(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
  }
  // Selecting all first makes the keys replace the old text, and the closing focus-out lets the
  // field reformat, as when a user tabs away.
  void Type(const QString &name, const QString &keys) {
    QLineEdit *e = W<QLineEdit>(name);
    Focus(e, true);
    e->selectAll();
    QTest::keyClicks(e, keys);
    Focus(e, false);
  }
  // setCurrentIndex alone does not emit activated, which Qt emits only for user choices, so it is
  // emitted here to run the handlers tied to a user's selection.
  void UserSelects(const QString &name, int index) {
    QComboBox *box = W<QComboBox>(name);
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // A record over the edit image for machine m; tests write through it before Reload and read it
  // back after StoreEditors.
  MachineRecord Record(int m) { return MachineRecord(form.Work().EditImage(), m); }
  // Replaces the image's machine data and restarts the editor on it.
  void Reload() { form.ImageReplaced(QString()); prompter.shown.clear(); }
  TProgramEditor &Editor() { return *form.Editor(); }

  ScriptedPrompter prompter;
  TMainForm form{&prompter};
};

// Builds a step field by field; delay defaults to 0.
ProgramStep Step(int input, int low, int mid, int high, int pump, int delay = 0) {
  ProgramStep s;
  s.input = input;
  s.low = low;
  s.mid = mid;
  s.high = high;
  s.pump = pump;
  s.delay = delay;
  return s;
}
}  // namespace

// Zero values show as empty fields and other values are right-aligned to three characters: 30
// shows as " 30", 7 as "  7".
TEST_F(EditorTest, ZeroShowsEmptyAndAnEmptyFieldStoresZero) {
  MachineRecord r = Record(1);
  // Trigger 1 uses input 2, so TriggerFilter1 and TriggerHold1 show the filter and hold stored for
  // input 2.
  r.SetTriggerInput(1, 2);
  r.SetInputFilter(2, 0);
  r.SetInputHold(2, 30);
  r.SetStep(1, 1, Step(2, 7, 0, 9, 1, 0));
  r.SealToolSetup();
  r.SealConfiguration();
  r.SealProgram(1);
  Reload();
  EXPECT_EQ(Text("TriggerFilter1"), "");
  EXPECT_EQ(Text("TriggerHold1"), " 30");
  EXPECT_EQ(Text("Low1"), "  7");
  EXPECT_EQ(Text("Mid1"), "");
  EXPECT_EQ(Text("Delay1"), "");
  // clear() is not typing, so the image must stay unmodified even though StoreEditors writes 0 for
  // the emptied fields.
  W<QLineEdit>("TriggerHold1")->clear();
  W<QLineEdit>("Low1")->clear();
  form.StoreEditors();
  EXPECT_EQ(r.InputHold(2), 0);
  EXPECT_EQ(r.Step(1, 1).low, 0);
  EXPECT_EQ(r.Step(1, 1).high, 9);
  EXPECT_FALSE(form.Work().Modified());  // nothing was typed
}

// 9999 has four digits, wider than the three-character padding, so it shows unpadded and is stored
// back unchanged.
TEST_F(EditorTest, AHoldOf9999SurvivesShowAndStore) {
  MachineRecord r = Record(1);
  r.SetTriggerInput(3, 6);
  r.SetInputHold(6, 9999);
  r.SealToolSetup();
  r.SealConfiguration();
  Reload();
  EXPECT_EQ(Text("TriggerHold3"), "9999");
  form.StoreEditors();
  EXPECT_EQ(r.InputHold(6), 9999);
}

TEST_F(EditorTest, NumericFieldsFilterKeysFormatOnLeavingAndMarkTheChange) {
  form.Work().SetLoginUserName("Eva");
  EXPECT_EQ(form.windowTitle(), "Nordvask - New");
  // Only digits are accepted: of "5x,-" just "5" stays, and leaving the field pads it to "  5".
  Type("Low1", "5x,-");
  EXPECT_EQ(Text("Low1"), "  5");
  // On entry the padding is dropped so the user edits the bare number.
  Focus(W("Low1"), true);
  EXPECT_EQ(Text("Low1"), "5");
  Focus(W("Low1"), false);
  EXPECT_TRUE(form.Work().Modified());
  EXPECT_EQ(form.windowTitle(), "Nordvask - New*");
  // The change stamp is set at the first edit; its date and time are separated by four spaces, as
  // in "01.02.2026    10:11:12".
  EXPECT_TRUE(W<QLabel>("ProgramDateTime")->text().contains("    "));
  EXPECT_EQ(W<QLabel>("ProgramUserName")->text(), "Eva");
  // Typing 0 stores zero, which shows as an empty field; the title keeps a single trailing "*".
  Type("Delay1", "0");
  EXPECT_EQ(Text("Delay1"), "");
  EXPECT_EQ(form.windowTitle(), "Nordvask - New*");  // a single mark
  // The change stamp goes into the image with the machine.
  form.StoreEditors();
  EXPECT_EQ(Record(1).ChangeUser(), "Eva");
  EXPECT_EQ(Record(1).ChangeDateTime(), W<QLabel>("ProgramDateTime")->text());
}

// Max weight is stored in half units: 25 shows as "12.5", a typed "7,5" becomes "7.5", is padded
// to " 7.5" on leaving, and is stored as 15.
TEST_F(EditorTest, MaxWeightShowsHalfStepsAcceptsACommaAndMieleSets100) {
  MachineRecord r = Record(1);
  r.SetProtocolType(ProtocolNyborgW3);
  r.SetMaxWeight(25);
  r.SealConfiguration();
  Reload();
  QLineEdit *weight = W<QLineEdit>("MaxWeigthEdit");
  EXPECT_EQ(weight->text(), "12.5");
  EXPECT_TRUE(weight->isEnabled());
  weight->clear();
  QTest::keyClicks(weight, "7,5");
  EXPECT_EQ(weight->text(), "7.5");
  Focus(weight, false);
  EXPECT_EQ(weight->text(), " 7.5");
  form.StoreEditors();
  EXPECT_EQ(r.MaxWeight(), 15);

  // Protocol index 0 disables the weight field and the volume-adjust controls.
  UserSelects("ProtocolTypeBox", 0);
  EXPECT_FALSE(weight->isEnabled());
  EXPECT_FALSE(W("HighVolumeAdjust")->isEnabled());
  EXPECT_FALSE(W("LowVolumeAdjustLabel")->isEnabled());
  // Index 4 forces the weight to "100", which is stored as 200 in half units, and leaves the field
  // disabled while the high volume adjust is enabled.
  UserSelects("ProtocolTypeBox", 4);  // "ZQR621: Miele Logic"
  EXPECT_EQ(weight->text(), "100");
  EXPECT_FALSE(weight->isEnabled());
  EXPECT_FALSE(W("MaxWeigthLabel")->isEnabled());
  EXPECT_TRUE(W("HighVolumeAdjust")->isEnabled());
  EXPECT_TRUE(form.Work().Modified());
  form.StoreEditors();
  EXPECT_EQ(r.MaxWeight(), 200);
  EXPECT_EQ(r.ProtocolType(), ProtocolMieleLogic);
}

// Protocol 9 has no entry in the box, so it shows no selection; the stored value is kept until the
// user picks one.
TEST_F(EditorTest, AnUnlistedMachineTypeShowsNoSelectionAndIsKept) {
  Record(1).SetProtocolType(ProtocolMieleLogic);
  Record(1).SealConfiguration();
  Record(2).SetProtocolType(9);
  Record(2).SealConfiguration();
  Reload();
  EXPECT_EQ(W<QComboBox>("ProtocolTypeBox")->currentIndex(), 4);
  Editor().MachineClick(2);
  EXPECT_EQ(W<QComboBox>("ProtocolTypeBox")->currentIndex(), -1);
  EXPECT_FALSE(W("HighVolumeAdjust")->isEnabled());
  form.StoreEditors();
  EXPECT_EQ(Record(2).ProtocolType(), 9);
  UserSelects("ProtocolTypeBox", 1);
  form.StoreEditors();
  EXPECT_EQ(Record(2).ProtocolType(), ProtocolNortec);
}

// Triggers 2 and 4 both use input 3; a step on input 3 shows the lower trigger, index 2.
TEST_F(EditorTest, StepsNameTheLowerTriggerAndFollowAnInputChangeOnlyInTheShownProgram) {
  MachineRecord r = Record(1);
  r.SetTriggerInput(2, 3);
  r.SetTriggerInput(4, 3);
  r.SetStep(1, 1, Step(3, 10, 20, 30, 1));
  r.SetStep(2, 1, Step(3, 10, 20, 30, 1));
  r.SealToolSetup();
  r.SealProgram(1);
  r.SealProgram(2);
  Reload();
  QComboBox *trigger1 = W<QComboBox>("Trigger1");
  EXPECT_EQ(trigger1->currentIndex(), 2);
  EXPECT_EQ(trigger1->currentText(), "Klarvask(K)");

  // Index 4 picks input 4, as the stored step input shows; the change reaches only the program
  // shown, program 1, while program 2's step keeps input 3.
  UserSelects("TriggerInput2", 4);
  Editor().ProgramBtnClick(2);  // stores Color
  EXPECT_EQ(prompter.Texts(), QStringList());
  EXPECT_EQ(r.Step(1, 1).input, 4);
  EXPECT_EQ(r.Step(2, 1).input, 3);
  // After switching to program 2, its step still names input 3, now held only by trigger 4, so the
  // box shows trigger 4's name.
  EXPECT_EQ(trigger1->currentText(), "Skylle");  // trigger 4 still has input 3
}

// Setting a filter on trigger 2, which has no input, breaks only a machine rule, so the program
// switch below reports just the step's missing input.
TEST_F(EditorTest, ProgramChangeChecksOnlyTheProgramMachineChangeChecksBoth) {
  Editor().ProgramBtnClick(2);
  W<QLineEdit>("TriggerFilter2")->setText("  5");  // trigger 2 has no input
  W<QLineEdit>("Low1")->setText(" 10");
  W<QLineEdit>("Mid1")->setText(" 20");
  W<QLineEdit>("High1")->setText(" 30");
  UserSelects("Trigger1", 1);  // Forvask: no input
  UserSelects("Pump1", 2);
  prompter.shown.clear();
  Editor().ProgramBtnClick(3);
  EXPECT_EQ(prompter.Texts(), QStringList({"Machine 1, program White, Step 1: No Input assigned to Trigger 'Forvask'."}));
  // The switch stores program 2's values despite the warning and selects program 3, whose button
  // is checked and bold.
  EXPECT_EQ(Record(1).Step(2, 1).low, 10);
  EXPECT_EQ(form.Work().SelectedProgram(), 3);
  EXPECT_TRUE(W<QPushButton>("ProgramBtn3")->isChecked());
  EXPECT_TRUE(W<QPushButton>("ProgramBtn3")->font().bold());
  EXPECT_FALSE(W<QPushButton>("ProgramBtn2")->font().bold());

  // Abort at the machine rule: machine 1 stays with every edit.
  prompter.shown.clear();
  // Aborting at the machine rule cancels the switch: machine 1 stays selected and its unsaved
  // field text stays on screen.
  prompter.Answer(Prompter::Abort);
  Editor().MachineClick(2);
  EXPECT_EQ(prompter.Texts(), QStringList({"Machine 1: Filter set, but no input assigned for trigger Klarvask(K)"}));
  EXPECT_EQ(form.Work().SelectedMachine(), 1);
  EXPECT_TRUE(W<QPushButton>("MachineBtn1")->isChecked());
  EXPECT_FALSE(W<QPushButton>("MachineBtn2")->isChecked());
  EXPECT_EQ(Text("TriggerFilter2"), "  5");

  // Ignore: both checks run, then machine 1 is stored and machine 2 shown.
  W<QLineEdit>("Low1")->setText("300");
  prompter.shown.clear();
  Editor().MachineClick(2);
  EXPECT_EQ(prompter.Texts(), QStringList({"Machine 1: Filter set, but no input assigned for trigger Klarvask(K)",
                                           "Machine 1, program Wool, step 1: 'Low' volume greater than 250 [ml].",
                                           "Machine 1, program Wool, step 1: No 'Mid' value entered.",
                                           "Machine 1, program Wool, step 1: No 'High' value entered.",
                                           "Machine 1, program Wool, Step 1: 'Low' value is greater than 'Mid' value.",
                                           "Machine 1, program Wool, Step 1: No Trigger selected.",
                                           "Machine 1, program Wool, Step 1: No Pump selected."}));
  EXPECT_EQ(Record(1).Step(3, 1).low, 250);
  EXPECT_EQ(form.Work().SelectedMachine(), 2);
  EXPECT_EQ(form.Work().SelectedProgram(), 3);
  EXPECT_TRUE(W<QPushButton>("MachineBtn2")->font().bold());
}

TEST_F(EditorTest, SaveRunsBothChecksAndIgnoreOfAValueAbove250Sets250) {
  // Step 3 of program 1 gets High 300, above the 250 limit.
  W<QLineEdit>("High3")->setText("300");
  W<QLineEdit>("Low3")->setText("1");
  W<QLineEdit>("Mid3")->setText("1");
  // Abort at a check ends the save before any file dialog, and the field keeps 300.
  prompter.Answer(Prompter::Abort);
  EXPECT_FALSE(form.SaveBtnClick());
  EXPECT_TRUE(prompter.saveDialogs.empty());
  EXPECT_EQ(Text("High3"), "300");
  prompter.shown.clear();
  // The second save ignores the warnings: High is clamped to 250 on screen and in the image, the
  // file dialog is shown once, and its cancel makes SaveBtnClick return false.
  EXPECT_FALSE(form.SaveBtnClick());  // Ignore everything, then cancel the file dialog
  EXPECT_EQ(prompter.Texts().first(), "Machine 1, program Color, step 3: 'High' volume greater than 250 [ml].");
  EXPECT_EQ(Text("High3"), "250");
  EXPECT_EQ(prompter.saveDialogs.size(), 1u);
  EXPECT_EQ(Record(1).Step(1, 3).high, 250);
}

TEST_F(EditorTest, CheckAllProgramsEndsAtAnAbortAndRestoresTheSelection) {
  MachineRecord m2 = Record(2);
  // Machine 2, program 4, step 1 gets a pump but no volumes; machine 5 gets a reset delay with no
  // input; each breaks one rule.
  m2.SetStep(4, 1, Step(0, 0, 0, 0, 1));
  m2.SealProgram(4);
  MachineRecord m5 = Record(5);
  m5.SetResetDelay(3);
  m5.SealConfiguration();
  Reload();
  Editor().MachineClick(3);
  Editor().ProgramBtnClick(2);
  // The run first stores this edit of the shown machine, so Record(3) holds it afterwards.
  W<QLineEdit>("InputName1")->setText("Shown");  // stored before the run
  ASSERT_TRUE(form.Action("CheckAllProgramsBtn")->isEnabled());

  prompter.shown.clear();
  // Aborting at the first message stops the run, then restores machine 3, program 2 and their
  // buttons.
  prompter.Answer(Prompter::Abort);
  form.Action("CheckAllProgramsBtn")->trigger();
  EXPECT_EQ(prompter.Texts(), QStringList({"Machine 2, program ZENO, Step 1: Pump selected, but no volume entered."}));
  EXPECT_EQ(form.Work().SelectedMachine(), 3);
  EXPECT_EQ(form.Work().SelectedProgram(), 2);
  EXPECT_TRUE(W<QPushButton>("MachineBtn3")->isChecked());
  EXPECT_TRUE(W<QPushButton>("ProgramBtn2")->isChecked());
  EXPECT_FALSE(W<QPushButton>("MachineBtn2")->isChecked());
  EXPECT_EQ(Text("InputName1"), "Shown");
  EXPECT_EQ(Record(3).InputName(1), "Shown");

  prompter.shown.clear();
  // Without an abort, both messages appear in machine order, and the selection is again restored
  // to machine 3.
  form.Action("CheckAllProgramsBtn")->trigger();
  EXPECT_EQ(prompter.Texts(), QStringList({"Machine 2, program ZENO, Step 1: Pump selected, but no volume entered.",
                                           "Machine 5: Reset delay set, but no input assigned."}));
  EXPECT_EQ(form.Work().SelectedMachine(), 3);
}

TEST_F(EditorTest, ImageReplacedRestartsOnMachineOneColorWithoutChecks) {
  Editor().MachineClick(4);
  Editor().ProgramBtnClick(4);
  // The unsaved field edit is dropped: replacing the image shows no check messages and reloads the
  // field from the image, so it shows empty.
  W<QLineEdit>("TriggerFilter1")->setText("9");  // would draw a warning
  form.ImageReplaced("/tmp/x.kt7");
  EXPECT_EQ(prompter.Texts(), QStringList());
  EXPECT_EQ(form.Work().SelectedMachine(), 1);
  EXPECT_EQ(form.Work().SelectedProgram(), 1);
  EXPECT_TRUE(W<QPushButton>("MachineBtn1")->isChecked());
  EXPECT_TRUE(W<QPushButton>("ProgramBtn1")->font().bold());
  EXPECT_FALSE(W<QPushButton>("ProgramBtn4")->isChecked());
  EXPECT_EQ(Text("TriggerFilter1"), "");
  // The title takes only the file name from the path.
  EXPECT_EQ(form.windowTitle(), "Nordvask - x.kt7");
  EXPECT_EQ(W<QLabel>("ProgramDelayLabel")->text(), "Delay [* 5s]");
}

TEST_F(EditorTest, TriggerNamesFlowIntoStepListsLockLabelsAndTheVerticalHeadings) {
  // Step 2 picks trigger 1, so it follows trigger 1's renaming below.
  UserSelects("Trigger2", 1);
  Type("InputName1", "Hoved");
  EXPECT_EQ(W<QComboBox>("Trigger1")->itemText(1), "Hoved");
  EXPECT_EQ(W<QComboBox>("Trigger2")->currentText(), "Hoved");  // the step keeps its trigger
  EXPECT_EQ(W<QLabel>("LockInputName1")->text(), "Hoved");
  EXPECT_EQ(W<QLabel>("TriggerLockName1")->text(), "Hoved");
  auto *pages = W<QTabWidget>("ConfigurationPageControl");
  pages->setCurrentWidget(W("PageTriggerLock"));
  TVerticalTextImage *image = Editor().VerticalTextImage();
  // The vertical headings list one name per trigger; ColumnX places column 1 at 19 and column 5 at
  // 139, 30 apart: 19 + 4 × 30.
  EXPECT_EQ(image->Names(), QStringList({"Hoved", "Klarvask(K)", "Klarvask(V)", "Skylle", "Extra"}));
  EXPECT_EQ(TVerticalTextImage::ColumnX(1), 19);
  EXPECT_EQ(TVerticalTextImage::ColumnX(5), 139);
  // While the page is shown the headings follow the next machine's names.
  Record(2).SetInputName(3, "Tredje");
  Record(2).SealToolSetup();
  Editor().MachineClick(2);
  EXPECT_EQ(image->Names().at(2), "Tredje");
  // Leaving machine 1 checks the step given a trigger above.
  EXPECT_EQ(prompter.Texts(), QStringList{"Machine 1, program Color, Step 2: Tigger selected, but no volume entered."});
  EXPECT_TRUE(image->VerticalFont().bold());
}

TEST_F(EditorTest, LocksAndFocusColourOnCheckBoxes) {
  QCheckBox *lock = W<QCheckBox>("TriggerLock21");
  // A focused check box paints its Window colour black; focus-out restores a different colour.
  Focus(lock, true);
  EXPECT_EQ(lock->palette().color(QPalette::Window), QColor(Qt::black));
  Focus(lock, false);
  EXPECT_NE(lock->palette().color(QPalette::Window), QColor(Qt::black));
  // Entering a group moves the focus to its first control.
  form.show();
  W<QTabWidget>("ConfigurationPageControl")->setCurrentWidget(W("TabSheet3"));
  // Focus moving into the key group from outside jumps to its first control, KeyColorActive, while
  // a move inside the group is left alone.
  emit qApp->focusChanged(W("FlushTime"), W("KeyWoolDefault"));
  EXPECT_EQ(form.focusWidget(), W("KeyColorActive"));
  W("KeyWoolDefault")->setFocus();  // moving within the group
  emit qApp->focusChanged(W("KeyColorActive"), W("KeyWoolDefault"));
  EXPECT_EQ(form.focusWidget(), W("KeyWoolDefault"));
  W<QTabWidget>("ConfigurationPageControl")->setCurrentWidget(W("PageLockReset"));
  // On the lock/reset page, focus arriving at ResetFallingEdge is redirected to ResetInput.
  emit qApp->focusChanged(W("KeyColorActive"), W("ResetFallingEdge"));
  EXPECT_EQ(form.focusWidget(), W("ResetInput"));
  UserSelects("TriggerInput1", 3);
  UserSelects("TriggerInput2", 5);
  lock->click();
  W<QCheckBox>("KeyLock2")->click();
  W<QCheckBox>("ResetFallingEdge")->click();
  EXPECT_TRUE(form.Work().Modified());
  form.StoreEditors();
  MachineRecord r = Record(1);
  // Masks are kept per input, with bit input-1 set: trigger 1 on input 3 locks trigger 2 on input
  // 5, so the mask for input 3 is 1 << 4; KeyLock2 likewise sets bit 4.
  EXPECT_EQ(r.TriggerLockMask(3), 1 << 4);  // trigger 2 (input 5) locked by trigger 1's signal (input 3)
  EXPECT_EQ(r.KeyLockMask(), 1 << 4);
  EXPECT_TRUE(r.ResetFallingEdge());
}

TEST_F(EditorTest, ClearCommandsConfirmResetAndMarkTheChange) {
  MachineRecord r = Record(1);
  for (int p = 1; p <= 4; ++p) {
    r.SetStep(p, 2, Step(1, 10, 20, 30, 1));
    r.SealProgram(p);
  }
  r.SetInputName(1, "Custom");
  r.SetFlushTime(77);
  r.SealToolSetup();
  r.SealConfiguration();
  Reload();
  Editor().ProgramBtnClick(2);
  // Leaving Color checks it: its steps name input 1, which no trigger uses here.
  EXPECT_EQ(prompter.Texts(), QStringList{"Machine 1, program Color, Step 2: No Trigger selected."});

  prompter.Answer(Prompter::Abort);
  // Aborting the Yes/Abort warning leaves the program and the modified flag untouched.
  form.Action("ClearProgramBtn")->trigger();
  EXPECT_EQ(prompter.shown.back().text, "Clear this Program.\n\nAre you sure?");
  EXPECT_EQ(prompter.shown.back().buttons, Prompter::Yes | Prompter::Abort);
  EXPECT_EQ(prompter.shown.back().icon, Prompter::Icon::Warning);
  EXPECT_EQ(r.Step(2, 2).low, 10);
  EXPECT_FALSE(form.Work().Modified());

  prompter.Answer(Prompter::Yes);
  form.Action("ClearProgramBtn")->trigger();
  // Clearing program 2 zeroes its first 49 bytes and sets byte 49 to 0xFF, while programs 1 and 3
  // keep their step 2.
  for (int i = 0; i < 49; ++i) EXPECT_EQ(form.Work().Image().Byte(r.offset() + ProgramOffset(2) + i), 0) << i;
  EXPECT_EQ(form.Work().Image().Byte(r.offset() + ProgramOffset(2) + 49), 0xFF);
  EXPECT_EQ(r.Step(1, 2).low, 10);
  EXPECT_EQ(r.Step(3, 2).low, 10);
  EXPECT_EQ(Text("Low2"), "");
  EXPECT_TRUE(form.Work().Modified());
  EXPECT_EQ(form.windowTitle(), "Nordvask - New*");

  form.Action("ClearMachineProgramsBtn")->trigger();
  EXPECT_EQ(prompter.shown.back().text, "Clear all Programs for this Machine.\n\nAre you sure?");
  // Clearing the machine's programs also resets its input name and flush time to the defaults of a
  // new image, and keeps a change stamp.
  EXPECT_EQ(Text("InputName1"), "Forvask");
  EXPECT_EQ(Text("FlushTime"), " 10");
  EXPECT_EQ(r.Step(1, 2), ProgramStep());
  EXPECT_FALSE(W<QLabel>("ProgramDateTime")->text().isEmpty());
  EXPECT_EQ(form.windowTitle(), "Nordvask - New*");

  prompter.shown.clear();
  form.Action("ClearAllMachines")->trigger();
  // Clearing every machine shows one confirmation and leaves the image unmodified, with no "*" in
  // the title and program 1 selected.
  EXPECT_EQ(prompter.Texts(), QStringList({"Clear all Programs for all Machines!\n\nAre you sure?"}));
  EXPECT_FALSE(form.Work().Modified());
  EXPECT_EQ(form.windowTitle(), "Nordvask - New");
  EXPECT_EQ(form.Work().SelectedProgram(), 1);
}

namespace {
// Answers the copy dialog once it is shown.
void AnswerCopyDialog(TCopyForm *dialog, bool machineMode, int source, int dest, bool ok = true) {
  // A zero-delay shot runs once the event loop turns, which is inside the dialog's loop opened by
  // the trigger, and it is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, dialog, [=] {
    if (machineMode) {
      // setChecked does not run the click handler, so it is called directly to switch the dialog
      // into machine mode.
      dialog->CopyMachineBtn()->setChecked(true);
      dialog->CopyMachineBtnClick();
    }
    dialog->SourceComboBox()->setCurrentIndex(source);
    dialog->DestComboBox()->setCurrentIndex(dest);
    if (ok) dialog->accept();
    else dialog->reject();
  });
}
}  // namespace

TEST_F(EditorTest, CopyMachineOntoTheShownMachineRefreshesTheScreen) {
  MachineRecord m1 = Record(1);
  m1.SetInputName(1, "Alpha");
  m1.SetChangeDateTime("01.02.2026    10:11:12");
  m1.SetChangeUser("Per");
  m1.SetStep(1, 1, Step(0, 5, 6, 7, 2));
  m1.SealToolSetup();
  m1.SealProgram(1);
  Reload();
  Editor().MachineClick(3);
  TCopyForm *dialog = Editor().CopyForm();
  // Source index 0 and destination index 2 copy machine 1 onto machine 3, the machine shown, so
  // the screen must reload with the copied values and stamp.
  AnswerCopyDialog(dialog, true, 0, 2);
  form.Action("CopyBtn")->trigger();
  EXPECT_EQ(prompter.Texts().back(), "Copy all Programs from Machine 1 to Machine 3.\n\nAre you sure?");
  EXPECT_EQ(Text("InputName1"), "Alpha");
  EXPECT_EQ(Text("Low1"), "  5");
  EXPECT_EQ(W<QLabel>("ProgramDateTime")->text(), "01.02.2026    10:11:12");
  EXPECT_EQ(W<QLabel>("ProgramUserName")->text(), "Per");
  EXPECT_TRUE(form.Work().Modified());
  // The program-mode button's caption follows the machine shown.
  EXPECT_EQ(dialog->CopyProgramBtn()->text(), "Machine: 3 Program");

  // The dialog keeps its mode and lists; no destination is an error.
  prompter.shown.clear();
  QTimer::singleShot(0, dialog, [dialog] {
    EXPECT_TRUE(dialog->CopyMachineBtn()->isChecked());
    // The dialog keeps machine mode between openings; index -1 leaves no destination, which gives
    // a single error box with only Abort.
    EXPECT_EQ(dialog->DestComboBox()->count(), 9);
    dialog->DestComboBox()->setCurrentIndex(-1);
    dialog->accept();
  });
  form.Action("CopyBtn")->trigger();
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text, "No destination selected.");
  EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Error);
  EXPECT_EQ(prompter.shown[0].buttons, Prompter::Abort);
}

TEST_F(EditorTest, CopyDialogFirstOpensWithTheSelectionsItHadWhenTheEditorWasBuilt) {
  // The dialog is built at its first opening, yet opens as if built with the
  // editor: program mode, the program selected then ("Color") as the source,
  // no destination; the program shown now does not move the source.
  Editor().ProgramBtnClick(3);  // Wool shown
  TCopyForm *dialog = Editor().CopyForm();
  bool programMode = false;
  int source = -2, dest = -2;
  QTimer::singleShot(0, dialog, [&] {
    programMode = dialog->ProgramMode();
    source = dialog->SourceIndex();
    dest = dialog->DestIndex();
    dialog->reject();
  });
  form.Action("CopyBtn")->trigger();
  EXPECT_TRUE(programMode);
  EXPECT_EQ(source, 0);
  EXPECT_EQ(dest, -1);
  // The destination list has one entry more than the source list; index 4 is the "all other
  // Programs" choice used further down.
  EXPECT_EQ(dialog->SourceComboBox()->count(), 4);
  EXPECT_EQ(dialog->DestComboBox()->count(), 5);
}

TEST_F(EditorTest, CopyProgramRefreshesOnlyWhenTheDestinationIsShown) {
  MachineRecord r = Record(1);
  r.SetStep(1, 1, Step(0, 11, 12, 13, 1));
  r.SetStep(2, 1, Step(0, 21, 22, 23, 1));
  r.SealProgram(1);
  r.SealProgram(2);
  Reload();
  Editor().ProgramBtnClick(3);  // Wool shown
  // Color (index 0) onto Wool (index 2) while Wool is shown, so Low1 reloads with Color's 11.
  AnswerCopyDialog(Editor().CopyForm(), false, 0, 2);
  form.Action("CopyBtn")->trigger();
  EXPECT_EQ(prompter.Texts().back(), "Machine 1: Copy program 'Color' to 'Wool'.\n\nAre you sure?");
  EXPECT_EQ(Text("Low1"), " 11");
  EXPECT_TRUE(form.Work().Modified());

  Editor().ProgramBtnClick(2);  // White shown
  r.SetStep(1, 1, Step(0, 31, 32, 33, 1));
  r.SealProgram(1);
  // With White shown, copying onto Wool updates the image (31) but not the screen, which keeps
  // White's 21.
  AnswerCopyDialog(Editor().CopyForm(), false, 0, 2);
  form.Action("CopyBtn")->trigger();
  EXPECT_EQ(Text("Low1"), " 21");
  EXPECT_EQ(r.Step(3, 1).low, 31);

  // Cancelled confirmation: nothing copied.
  prompter.Answer(Prompter::Cancel);
  AnswerCopyDialog(Editor().CopyForm(), false, 0, 4);
  form.Action("CopyBtn")->trigger();
  EXPECT_EQ(prompter.Texts().back(), "Machine 1: Copy Program: 'Color' to all other Programs.\n\nAre you sure?");
  EXPECT_EQ(r.Step(4, 1).low, 0);
  EXPECT_EQ(Text("Low1"), " 21");
}

TEST_F(EditorTest, FocusedButtonsAreDrawnBlackWithWhiteText) {
  form.show();
  // Share of dark and of light pixels in the button as drawn.
  const auto shares = [](QWidget *w) {
    const QImage picture = w->grab().toImage();
    int dark = 0, light = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const int l = picture.pixelColor(x, y).lightness();
        dark += l < 40;
        light += l > 200;
      }
    const double all = picture.width() * picture.height();
    return std::make_pair(dark / all, light / all);
  };
  for (const char *name : {"ResetFallingEdge", "KeyColorActive", "KeyWoolDefault", "TriggerLock21"}) {
    SCOPED_TRACE(name);
    auto *button = W<QAbstractButton>(name);
    auto *pages = W<QTabWidget>("ConfigurationPageControl");
    QWidget *page = button;
    while (page && pages->indexOf(page) < 0) page = page->parentWidget();
    ASSERT_NE(page, nullptr);
    pages->setCurrentWidget(page);
    Focus(button, true);
    const auto [dark, light] = shares(button);
    // Focused, the button must be mostly dark; a captioned button must also show some light
    // pixels, and after focus-out the dark share must drop below 30%.
    EXPECT_GT(dark, 0.6);
    if (!button->text().isEmpty()) {
      EXPECT_GT(light, 0.03);  // the caption, in white
    }
    Focus(button, false);
    EXPECT_LT(shares(button).first, 0.3);
  }
}
