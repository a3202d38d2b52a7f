// The system setup editor offscreen, in the main window's workspace: showing
// and storing, change marking, the dispenser rule, pump names reaching the
// program editor, key filters, exit formats and the controller clock.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "check/ImageCheck.h"
#include "editing/MachineRecord.h"
#include "link/Commands.h"
#include "link/SerialLink.h"
#include "sim/lib/MainUnit.h"
#include "sim/lib/SimulatedLine.h"
#include "support/ScriptedPrompter.h"
#include "system/Clock.h"
#include "system/SystemSetup.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/link/ToolLink.h"
#include "tool/system/SystemForm.h"

namespace {
// Fixture that builds a whole main window with a scripted prompter, so each test drives the system
// setup editor through the same workspace, image and message boxes the tool uses.
class SystemFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Danish locale makes the tenths fields show a decimal comma, so the expected texts below,
    // such as "0,0" and "2,5", depend on this line.
    QLocale::setDefault(QLocale(QLocale::Danish, QLocale::Denmark));  // decimal comma
    // Starts every test from a new image, then forgets any boxes shown while building it, so only
    // the test's own prompts are counted.
    main.NewImage();
    prompter.shown.clear();
  }
  // Puts the default locale back so the Danish setting, or the one the locale test leaves behind,
  // does not reach later tests.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // The cast yields null if the window is missing or of another class; the dereference relies on
  // it being a TSystemForm.
  TSystemForm &form() { return *qobject_cast<TSystemForm *>(main.Window("SystemForm")); }
  template <typename T = QLineEdit>
  T *W(const QString &name) {
    // Controls are found by object name anywhere below the form, so a name must be unique within
    // it.
    T *w = form().findChild<T *>(name);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // a missing control is reported by name before the caller uses the pointer.
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  QString Text(const QString &name) { return W(name)->text(); }
  // Sends the focus event straight to the widget instead of moving real focus, so entering and
  // leaving work offscreen without the window being shown or active.
  void Focus(QWidget *w, bool in) {
    // Tab focus counts as a real leave of the field; a focus-out for another reason, as in the
    // exit-format test, leaves the text unformatted.
    QFocusEvent e(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
  }
  // Enters the field, replaces its text by typing, leaves it.
  void Type(const QString &name, const QString &keys) {
    QLineEdit *e = W(name);
    Focus(e, true);
    e->selectAll();
    // keyClicks with an empty string sends no key at all, so clearing the selected text needs an
    // explicit Delete.
    if (keys.isEmpty()) QTest::keyClick(e, Qt::Key_Delete);
    else QTest::keyClicks(e, keys);
    // Leaving the field is what runs its exit formatting and validation.
    Focus(e, false);
  }
  // Offsets are relative to the system setup block, so callers pass the SystemSetup field
  // constants unchanged.
  int Byte(int blockOffset) { return main.Work().Image().Byte(Region::kSystemSetupBlock + blockOffset); }

  // Declared before main because members are built in declaration order and main is given this
  // prompter's address at construction.
  ScriptedPrompter prompter;
  TMainForm main{&prompter};
};

// Builds a reply frame: the payload bytes followed by one byte that makes the low byte of the
// total come to 0xFF.
QByteArray Sealed(std::initializer_list<int> payload) {
  QByteArray b;
  unsigned sum = 0;
  for (int v : payload) {
    b.append(char(v));
    sum += unsigned(v);
  }
  // For example, {0x47, 0x00} sums to 0x47, so 0xFF - 0x47 = 0xB8 is appended.
  b.append(char(0xFF - (sum & 0xFF)));
  return b;
}
}  // namespace

TEST_F(SystemFormTest, ShowsTheImageFormattedAndStoresItBack) {
  // The name is built from Latin-1 so the single byte 0xF8 is compared as the character it is in
  // that encoding.
  EXPECT_EQ(Text("PumpName4"), QString::fromLatin1("Kul\xF8r"));
  // Whole-number fields are right-aligned with leading spaces to their field width, so " 60" and "
  // 0" are the shown forms of 60 and 0.
  EXPECT_EQ(Text("PumpMaxTime1"), " 60");
  EXPECT_EQ(Text("VolumeReduction1"), "  0");
  EXPECT_EQ(Text("StartDelayTime1"), "0,0");
  EXPECT_EQ(Text("FlowControlTimeLimit"), "200");
  EXPECT_EQ(Text("FlowMeterCount"), "102");
  EXPECT_EQ(Text("IntermediateFlushTime"), " 9");
  EXPECT_EQ(Text("DrainFlushTime"), "  3");
  EXPECT_EQ(Text("TriggerWatchDog"), "99");
  EXPECT_EQ(Text("AlarmDelay"), "0");
  EXPECT_EQ(Text("AnalogPressureLevel"), "2,5");
  EXPECT_TRUE(W<QRadioButton>("PumpSkylle3")->isChecked());
  for (int m = 1; m <= 8; ++m) EXPECT_TRUE(W<QCheckBox>(QString("MachineActive%1").arg(m))->isChecked());
  EXPECT_EQ(form().findChild<QCheckBox *>("MiscellaneousAlarm"), nullptr);  // "Power on" raises no alarm
  // Drops anything the checks above may have raised, so later prompt checks see only what follows.
  prompter.shown.clear();
  // A freshly replaced image is shown without a change mark.
  EXPECT_EQ(main.windowTitle(), "Nordvask - New");
  EXPECT_FALSE(main.Work().Modified());

  // Values a file may hold beyond what the fields take from the keyboard.
  ControllerImage &image = main.Work().EditImage();
  // Writes values straight into the image, bypassing the keyboard filters, to show how the form
  // copes with bytes a file may hold.
  const int B = Region::kSystemSetupBlock;
  image.SetByte(B + SystemSetup::kIntermediateFlushTime, 250);
  image.SetByte(B + SystemSetup::kStartDelayTime + 1, 123);
  image.SetByte(B + SystemSetup::kAnalogPressureLevel, 73);
  image.SetByte(B + SystemSetup::kSkyllePump, 7);
  image.SetByte(B + SystemSetup::kAlarmActions + SystemSetup::AlarmFlowError, 0x25);
  image.SetByte(B + SystemSetup::kMachineActiveMask, 0x7F);
  image.SetText(Region::kPumpNameBlock + 20, 20, "Nineteen characters", 19);  // 19 of 20 bytes
  // Resealing keeps the block's checksum right, so replacing the image raises no checksum
  // question.
  image.SealBlock(B, Region::kSystemSetupBlockSize);
  // ImageReplaced makes the open form reload every control from the changed image.
  main.ImageReplaced(QString());
  EXPECT_EQ(Text("IntermediateFlushTime"), "250");
  // The byte 123 is shown as 12,0 and later stored as 120, so storing writes what the field shows,
  // not the byte it was read from.
  EXPECT_EQ(Text("StartDelayTime2"), "12,0");
  EXPECT_EQ(Text("AnalogPressureLevel"), "5,0");
  EXPECT_EQ(Text("PumpName2"), "Nineteen characters");
  // A pump byte of 7 matches no pump button, so the "none" button is checked; storing then writes
  // 0.
  EXPECT_TRUE(W<QRadioButton>("PumpSkylleNone")->isChecked());
  EXPECT_TRUE(W<QCheckBox>("FlowErrorLog")->isChecked());
  EXPECT_FALSE(W<QCheckBox>("FlowErrorAlarm")->isChecked());
  EXPECT_TRUE(W<QCheckBox>("FlowErrorSMS1")->isChecked());
  EXPECT_FALSE(W<QCheckBox>("FlowErrorSMS2")->isChecked());
  EXPECT_TRUE(W<QCheckBox>("FlowErrorSMS4")->isChecked());
  // 0x7F leaves the eighth bit clear, so machine 8 is unchecked and its button in the main window
  // is hidden.
  EXPECT_FALSE(W<QCheckBox>("MachineActive8")->isChecked());
  EXPECT_FALSE(main.findChild<QWidget *>("MachineBtn8")->isVisibleTo(&main));  // the machine button follows
  EXPECT_TRUE(main.findChild<QWidget *>("MachineBtn7")->isVisibleTo(&main));

  // StoreEditors copies every open editor's controls back into the image.
  main.StoreEditors();
  EXPECT_EQ(Byte(SystemSetup::kIntermediateFlushTime), 250);
  EXPECT_EQ(Byte(SystemSetup::kStartDelayTime + 1), 120);
  EXPECT_EQ(Byte(SystemSetup::kAnalogPressureLevel), 50);
  EXPECT_EQ(Byte(SystemSetup::kSkyllePump), 0);
  // The alarm byte comes back exactly as written, so its bits survive a show-and-store round trip.
  EXPECT_EQ(Byte(SystemSetup::kAlarmActions + SystemSetup::AlarmFlowError), 0x25);
  EXPECT_EQ(Byte(SystemSetup::kMachineActiveMask), 0x7F);
  EXPECT_EQ(Byte(SystemSetup::kPumpMaxTime), 60);
  // The 19-character name was shown whole, but storing keeps only its first 16 characters.
  EXPECT_EQ(image.Text(Region::kPumpNameBlock + 20, 20), "Nineteen charact");  // at most 16 stored
  // Storing reseals both blocks it wrote, so their checksums stay valid.
  EXPECT_TRUE(image.BlockValid(B, Region::kSystemSetupBlockSize));
  EXPECT_TRUE(image.BlockValid(Region::kPumpNameBlock, Region::kPumpNameBlockSize));
  EXPECT_FALSE(main.Work().Modified());  // storing marks nothing
}

TEST_F(SystemFormTest, ChangesAreMarkedExceptTheFlowMeterCount) {
  // The login name is what the change stamp shows once a change is marked.
  main.Work().SetLoginUserName("Eva");
  // The flow meter count is formatted on leaving, but typing into it does not mark the workspace
  // changed.
  Type("FlowMeterCount", "7");
  EXPECT_EQ(Text("FlowMeterCount"), "  7");
  EXPECT_FALSE(main.Work().Modified());
  EXPECT_EQ(main.windowTitle(), "Nordvask - New");

  // Renaming a pump, unlike the flow meter count, marks the workspace changed and adds the star to
  // the title.
  Type("PumpName2", "Klor");
  EXPECT_TRUE(main.Work().Modified());
  EXPECT_EQ(main.windowTitle(), "Nordvask - New*");
  // The change marking stamps the shown machine.
  EXPECT_EQ(main.findChild<QLabel *>("ProgramUserName")->text(), "Eva");
  EXPECT_TRUE(main.findChild<QLabel *>("ProgramDateTime")->text().contains("    "));

  // A box click and a change of Miele key tab report too.
  for (const auto &change : std::vector<std::function<void()>>{
           [&] { W<QCheckBox>("SoapLevelSMS3")->click(); },
           [&] { W<QTabWidget>("MielePageControl")->setCurrentIndex(2); },
           [&] { W<QRadioButton>("PumpSkylle1")->click(); }}) {
    // Clearing the mark before each change proves that each change marks on its own.
    main.Work().SetModified(false);
    change();
    EXPECT_TRUE(main.Work().Modified());
  }
  // Nothing is reported while the workspace stores.
  main.Work().SetModified(false);
  {
    // While this scope lives, control changes do not mark the workspace; the scope ends at the
    // closing brace.
    Workspace::StoringScope storing(main.Work());
    W<QCheckBox>("FuseErrorLog")->click();
  }
  EXPECT_FALSE(main.Work().Modified());

  // Closing stores the controls and shows what the image now holds.
  W("PumpMaxTime2")->setText("300");
  W("StartDelayTime3")->setText(",96");
  main.Work().SetModified(false);
  form().show();
  form().close();
  // 300 is stored as 250 and ",96" as 10 tenths; the fields are then reloaded from the image,
  // showing "250" and "1,0".
  EXPECT_EQ(Byte(SystemSetup::kPumpMaxTime + 1), 250);
  EXPECT_EQ(Byte(SystemSetup::kStartDelayTime + 2), 10);
  EXPECT_EQ(Text("PumpMaxTime2"), "250");
  EXPECT_EQ(Text("StartDelayTime3"), "1,0");
  // The pump button clicked in the loop above was stored as pump 1 when the window closed.
  EXPECT_EQ(Byte(SystemSetup::kSkyllePump), 1);
  EXPECT_EQ(PumpName(main.Work().Image(), 2), "Klor");
  // The mark was cleared just before closing, and storing on close sets none.
  EXPECT_FALSE(main.Work().Modified());
}

TEST_F(SystemFormTest, EscapeClosesFromAnyControl) {
  form().show();
  W("SMSText21")->setText("Tank empty");
  // Escape reaches the form from inside a line edit, and closing stores the SMS text into its
  // block before the window hides.
  QTest::keyClick(W("SMSText21"), Qt::Key_Escape);
  EXPECT_FALSE(form().isVisible());
  EXPECT_EQ(main.Work().Image().Text(Region::SmsBlockOffset(2) + 16, 52), "Tank empty");
}

TEST_F(SystemFormTest, TimeBasedDispenserRule) {
  // Each of the five pump boxes sets one bit of the time-based dispenser mask.
  auto box = [&](int p) { return W<QCheckBox>(QString("TimeBasedDispender%1").arg(p)); };
  auto enabled = [&](const QString &name) { return form().findChild<QWidget *>(name)->isEnabled(); };
  // With every box checked, all reductions and the shared flow-control controls are disabled.
  for (int p = 1; p <= 5; ++p) box(p)->click();
  for (int p = 1; p <= 5; ++p) EXPECT_FALSE(enabled(QString("VolumeReduction%1").arg(p)));
  for (const char *name : {"ReductionLabel1", "ReductionLabel2", "FlowControlTimeLimit", "FlowControlTimeLimitLbl"})
    EXPECT_FALSE(enabled(name)) << name;
  EXPECT_TRUE(main.Work().Modified());
  // Unchecking box 4 enables its own reduction and the shared controls, since at least one pump is
  // no longer time-based.
  box(4)->click();
  for (const char *name : {"ReductionLabel1", "ReductionLabel2", "FlowControlTimeLimit", "FlowControlTimeLimitLbl"})
    EXPECT_TRUE(enabled(name)) << name;
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(enabled(QString("VolumeReduction%1").arg(p)), p == 4);
  // The rule follows a shown image as well.
  main.StoreEditors();
  // 0x17 has bits 0, 1, 2 and 4 set, so boxes 1, 2, 3 and 5 are set and the bit for box 4 is
  // clear.
  EXPECT_EQ(Byte(SystemSetup::kTimeBasedDispenderMask), 0x17);
  // Setting all five bits in the image and reloading disables the controls again, so the rule also
  // follows what is loaded.
  main.Work().EditImage().SetByte(Region::kSystemSetupBlock + SystemSetup::kTimeBasedDispenderMask, 0x1F);
  main.ImageReplaced(QString());
  EXPECT_FALSE(enabled("FlowControlTimeLimit"));
  EXPECT_FALSE(enabled("VolumeReduction4"));
}

TEST_F(SystemFormTest, RenamedPumpReachesEveryStepPumpBoxKeepingItsSelection) {
  MachineRecord r(main.Work().EditImage(), 1);
  for (int s = 1; s <= 8; ++s) {
    ProgramStep step;
    // s % 6 gives pumps 1 to 5 and 0, so some steps select the empty first entry and the check
    // below covers every index.
    step.pump = s % 6;
    r.SetStep(1, s, step);
  }
  // Sealing the program keeps its checksum valid, so replacing the image raises no question about
  // it.
  r.SealProgram(1);
  main.ImageReplaced(QString());
  // The I/O test window, built at its first opening, follows from then on.
  ASSERT_NE(main.Window("IOTestForm"), nullptr);
  Type("PumpName3", "Klor 3");
  // Pump names are passed on when the window is left, so FormDeactivate must come before the
  // checks.
  form().FormDeactivate();  // leaving the window
  EXPECT_EQ(main.Work().PumpName(3), "Klor 3");
  for (int s = 1; s <= 8; ++s) {
    auto *box = main.findChild<QComboBox *>(QString("Pump%1").arg(s));
    ASSERT_NE(box, nullptr);
    // Each box holds the blank entry plus five pump names, and the rename must not reset any box's
    // selection.
    ASSERT_EQ(box->count(), 6) << s;
    EXPECT_EQ(box->itemText(0), "");
    EXPECT_EQ(box->itemText(3), "Klor 3") << s;
    EXPECT_EQ(box->itemText(2), "Blege");
    EXPECT_EQ(box->currentIndex(), s % 6) << s;
  }
  // The I/O test window's pump labels follow as well.
  for (const char *name : {"PumpName3", "PumpNameCal3"}) {
    auto *label = main.findChild<QLabel *>(name);
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->text(), "Klor 3") << name;
  }
}

TEST_F(SystemFormTest, KeyFiltersDropRefusedKeys) {
  struct Case {
    const char *edit, *typed, *shown;
  } cases[] = {
      {"SMSText11", "Hi! #Tank*_ok @5%", "Hi Tankok @5%"},
      {"SMSNumber11", "+45 12a3-4", "+451234"},
      {"PumpMaxTime1", "1a2,", "12"},
      {"StartDelayTime1", "2,5x", "2,5"},
      {"AnalogPressureLevel", "1.5 b", "1.5"},
      {"PumpName1", "Sæbe #1", "Sæbe #1"},
  };
  // Each edit is cleared and entered first, so its filter sees every typed key.
  for (const Case &c : cases) {
    QLineEdit *e = W(c.edit);
    e->clear();
    Focus(e, true);
    QTest::keyClicks(e, QString::fromUtf8(c.typed));
    EXPECT_EQ(e->text(), QString::fromUtf8(c.shown)) << c.edit;
  }
  // Backspace passes the filters that list it.
  QTest::keyClick(W("SMSNumber11"), Qt::Key_Backspace);
  EXPECT_EQ(Text("SMSNumber11"), "+45123");
  // Fields stop at their maximum length.
  W("SMSText12")->clear();
  // Sixty keys are typed but the field's maximum length keeps 50.
  QTest::keyClicks(W("SMSText12"), QString(60, 'x'));
  EXPECT_EQ(Text("SMSText12").size(), 50);
}

// Every tenths field takes a full stop and a comma on a PC of either
// decimal sign, shows the locale's sign and stores the same tenths.
TEST_F(SystemFormTest, TenthsFieldsTakeBothDecimalSignsInBothLocales) {
  // Both locales are run through, so each field must accept either sign whatever the PC uses.
  const struct {
    QLocale locale;
    const char *sign;
  } locales[] = {{QLocale(QLocale::Danish, QLocale::Denmark), ","},
                 {QLocale(QLocale::English, QLocale::UnitedStates), "."}};
  const struct {
    const char *edit;
    int offset;
  } fields[] = {{"StartDelayTime1", SystemSetup::kStartDelayTime},
                {"StartDelayTime5", SystemSetup::kStartDelayTime + 4},
                {"AnalogPressureLevel", SystemSetup::kAnalogPressureLevel}};
  const struct {
    const char *typed;
    const char *shown;  // with the locale's sign for "#"
    int tenths;
  } typed[] = {{"2,5", "2#5", 25}, {"2.5", "2#5", 25}, {"4.9", "4#9", 49}, {",7", "0#7", 7}, {"3", "3#0", 30}};
  for (const auto &l : locales) {
    // The default locale changes inside the test; TearDown resets it afterwards.
    QLocale::setDefault(l.locale);
    for (const auto &f : fields) {
      for (const auto &t : typed) {
        SCOPED_TRACE(QString("%1 %2 '%3'").arg(l.locale.name(), f.edit, t.typed).toStdString());
        Type(f.edit, t.typed);
        EXPECT_EQ(Text(f.edit), QString(t.shown).replace('#', l.sign));
        // Stores the setup after each entry, so every typed value is checked against its byte on
        // its own.
        form().StoreSystemSetup();
        EXPECT_EQ(Byte(f.offset), t.tenths);
      }
    }
  }
  // No typed value may raise a validation box in either locale.
  EXPECT_TRUE(prompter.shown.empty()) << prompter.Texts().join("; ").toStdString();
}

TEST_F(SystemFormTest, EnterTrimsExitFormats) {
  // Zero in the pump time shows without padding, unlike the reduction below, which pads to "  0".
  Type("PumpMaxTime1", "0");
  EXPECT_EQ(Text("PumpMaxTime1"), "0");
  Type("VolumeReduction1", "0");
  EXPECT_EQ(Text("VolumeReduction1"), "  0");
  // A value over the field's limit is cut to the largest it takes: "12" becomes 9,9.
  Type("StartDelayTime1", "12");
  EXPECT_EQ(Text("StartDelayTime1"), "9,9");
  // ",46" is rounded to one decimal and shown with a leading zero as 0,5.
  Type("AnalogPressureLevel", ",46");
  EXPECT_EQ(Text("AnalogPressureLevel"), "0,5");
  Type("IntermediateFlushTime", "5");
  EXPECT_EQ(Text("IntermediateFlushTime"), " 5");
  // Entering the field strips its padding for editing, and leaving puts it back.
  Focus(W("IntermediateFlushTime"), true);
  EXPECT_EQ(Text("IntermediateFlushTime"), "5");
  Focus(W("IntermediateFlushTime"), false);
  EXPECT_TRUE(prompter.shown.empty());
  // A reduction that is no whole number stays and says so; it stores 0.
  Type("VolumeReduction2", "");
  ASSERT_EQ(prompter.Texts(), QStringList{"'' is not a valid integer value"});
  EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Error);
  EXPECT_EQ(Text("VolumeReduction2"), "");
  // Two decimal signs make no number, so leaving the field shows the floating point error.
  W("AnalogPressureLevel")->setText("1.,");
  Focus(W("AnalogPressureLevel"), false);
  EXPECT_EQ(prompter.Texts().last(), "'1.,' is not a valid floating point value");  // two decimal signs
  // A window that is left and entered again does not format its field.
  W("PumpMaxTime2")->setText("7");
  // A focus-out caused by the window losing activation is not a real leave, so the field keeps "7"
  // unpadded.
  QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(W("PumpMaxTime2"), &away);
  EXPECT_EQ(Text("PumpMaxTime2"), "7");
}

TEST_F(SystemFormTest, MieleChecksumFailureAsksAndAbortKeepsTheTexts) {
  W("MieleKey1Header")->setText("Shown before");
  ControllerImage &image = main.Work().EditImage();
  // The Miele text is changed without resealing its block, so the next load finds a checksum
  // mismatch.
  image.SetText(Region::kMieleTextBlock, 18, "Stored", 16);  // not resealed
  // The queued Abort answers the checksum question the next replacement asks.
  prompter.Answer(Prompter::Abort);
  main.ImageReplaced(QString());
  ASSERT_EQ(prompter.Texts(), QStringList{"Checksum error:\nMiele keyboard text."});
  EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Warning);
  // Abort keeps the Miele texts the form showed before, while every other control still reloads
  // from the image.
  EXPECT_EQ(Text("MieleKey1Header"), "Shown before");
  EXPECT_EQ(Text("PumpName1"), "Hvid");  // everything else is shown
  // The second replacement, with no answer queued, shows the stored text; both loads asked the
  // same question.
  main.ImageReplaced(QString());        // Ignore shows the stored texts
  EXPECT_EQ(Text("MieleKey1Header"), "Stored");
  EXPECT_EQ(prompter.Texts(), QStringList(2, "Checksum error:\nMiele keyboard text."));
}

TEST_F(SystemFormTest, SetAndGetClockWithTheBuiltInController) {
  // The built-in simulator stands behind the link, and onCommand records each command payload it
  // receives.
  main.Link()->UseSimulator(true);
  QList<QByteArray> received;
  main.Link()->Simulator().onCommand = [&](const QByteArray &p) { received << p; };
  W("SystemDateEdit")->setText("07-12-2026");
  W("SystemTimeEdit")->setText("10:00:30");
  W<QWidget>("SetSystemClockBtn")->setFocus();
  QTest::mouseClick(W<QAbstractButton>("SetSystemClockBtn"), Qt::LeftButton);
  // The tag is set when the command goes out, before any reply arrives.
  EXPECT_EQ(form().ResponseTimerTag, Clock::kTagSetClock);
  // The timer stops once the simulator answers, so waiting for that proves the round trip
  // finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form().ResponseTimer->isActive(); }, 2000));
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0].toHex(' '), "48 30 00 10 87 12");
  EXPECT_TRUE(prompter.shown.empty());

  W("SystemDateEdit")->setText("01-01-2024");
  W("SystemTimeEdit")->setText("00:00:00");
  QTest::mouseClick(W<QAbstractButton>("GetSystemClockBtn"), Qt::LeftButton);
  EXPECT_EQ(form().ResponseTimerTag, Clock::kTagReadClock);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Text("SystemTimeEdit").startsWith("10:00:3"); }, 2000));
  EXPECT_EQ(received.last().toHex(' '), "47");
  // The reply carries only the year's low two bits, so the expected year is the current year with
  // those bits replaced by 2.
  EXPECT_EQ(Text("SystemDateEdit"), QString::asprintf("07-12-%04i", (QDate::currentDate().year() & ~3) | 2));
  EXPECT_FALSE(form().ResponseTimer->isActive());
  // Reading the clock keeps the port claimed for the system window; only closing the form releases
  // it.
  EXPECT_EQ(main.Link()->Link().ActiveUser(), PortUserSystem);  // the port stays claimed until closing
  form().close();
  EXPECT_EQ(main.Link()->Link().PortUsers(), 0);
  EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(SystemFormTest, SetClockRefusesADateThatDoesNotExist) {
  main.Link()->UseSimulator(true);
  const auto *line = dynamic_cast<const SimulatedLine *>(main.Link()->ChosenDevice());
  ASSERT_NE(line, nullptr);
  // No frame may have been written before the bad dates, so the final count shows the refusals
  // wrote none.
  ASSERT_EQ(line->Writes(), 0);
  QList<QByteArray> received;
  main.Link()->Simulator().onCommand = [&](const QByteArray &p) { received << p; };
  const char *bad[][2] = {{"31-02-2026", "10:00:00"}, {"00-05-2026", "10:00:00"}, {"10-13-2026", "10:00:00"},
                          {"10-05-2026", "24:00:00"}, {"10-05-2026", "10:60:00"}, {"10-05-2026", "10:00:60"},
                          {"  -05-2026", "10:00:00"}};
  for (const auto &b : bad) {
    prompter.shown.clear();
    W("SystemDateEdit")->setText(b[0]);
    W("SystemTimeEdit")->setText(b[1]);
    // Calling the click handler directly skips mouse delivery; each refusal must show one box and
    // start no timer.
    form().SetSystemClockBtnClick();
    EXPECT_EQ(prompter.Texts(), QStringList{"Invalid date or time."}) << b[0] << " " << b[1];
    EXPECT_FALSE(form().ResponseTimer->isActive());
  }
  EXPECT_EQ(line->Writes(), 0);  // counted the moment a frame is sent
  EXPECT_TRUE(received.isEmpty());
  EXPECT_EQ(main.Link()->Link().PortUsers(), 0);
}

// The date is typed key by key into the real edit: a four-digit year stays
// as typed, a two-digit one means 20yy, no digit is dropped, and what makes
// no date is refused before anything is sent.
TEST_F(SystemFormTest, ClockDateKeepsTheTypedYear) {
  main.Link()->UseSimulator(true);
  QList<QByteArray> received;
  main.Link()->Simulator().onCommand = [&](const QByteArray &p) { received << p; };
  const struct {
    const char *typed, *shown;
    const char *sent;  // nullptr: refused
  } cases[] = {
      {"15-07-2027", "15-07-2027", "48 00 00 08 d5 07"},
      {"15-07-27", "15-07-27", "48 00 00 08 d5 07"},
      {"5-7-2024", "5-7-2024", "48 00 00 08 05 07"},
      {"31-12-2099", "31-12-2099", "48 00 00 08 f1 12"},
      {"15-07-20271", "15-07-20271", nullptr},  // a fifth digit is kept and refused
      {"15-07-202", "15-07-202", nullptr},
      {"15-07-2", "15-07-2", nullptr},
      {"15/07/2027", "15072027", nullptr},  // other signs are no keys of the field
      {"29-02-2027", "29-02-2027", nullptr},
      {"15-07-1999", "15-07-1999", nullptr},
  };
  QLineEdit *date = W("SystemDateEdit");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    prompter.shown.clear();
    // Each case clears the real edit and types key by key, so the field's key filter runs as in
    // use.
    date->setFocus();
    date->selectAll();
    QTest::keyClick(date, Qt::Key_Delete);
    QTest::keyClicks(date, c.typed);
    EXPECT_EQ(date->text(), c.shown);
    W("SystemTimeEdit")->setText("08:00:00");
    const int before = int(received.size());
    // Refused dates must leave the received list unchanged, so its size is taken before the click.
    QTest::mouseClick(W<QAbstractButton>("SetSystemClockBtn"), Qt::LeftButton);
    if (c.sent) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !form().ResponseTimer->isActive(); }, 2000));
      ASSERT_EQ(received.size(), before + 1);
      // The frames for "15-07-2027" and "15-07-27" are the same, so a two-digit year is read as
      // 2027.
      EXPECT_EQ(received.last().toHex(' '), c.sent);
      EXPECT_TRUE(prompter.shown.empty()) << prompter.Texts().join("; ").toStdString();
    } else {
      EXPECT_EQ(prompter.Texts(), QStringList{"Invalid date or time."});
      EXPECT_FALSE(form().ResponseTimer->isActive());
      EXPECT_EQ(received.size(), before);
    }
    EXPECT_EQ(date->text(), c.shown) << "the field keeps what was typed";
  }
}

TEST_F(SystemFormTest, ClockRepliesAcknowledgementsAndTheResponseTimer) {
  // The reply handler and the timer, driven directly.
  auto reply = [&](const QByteArray &b) {
    // The handler takes raw bytes, so the QByteArray's chars are reinterpreted as unsigned bytes.
    form().HandleReplyFrame(reinterpret_cast<const std::uint8_t *>(b.constData()), int(b.size()));
  };
  // The current year is read once, since the reply gives only its low bits and the expected date
  // is built from it.
  const int year = QDate::currentDate().year();
  form().ResponseTimerTag = Clock::kTagReadClock;
  form().ResponseTimer->start();
  // A read-clock reply, with the read tag set, fills both fields and stops the timer.
  reply(Sealed({0x47, 0x59, 0x59, 0x23, 0xF1, 0x12}));
  EXPECT_EQ(Text("SystemDateEdit"), QString::asprintf("31-12-%04i", (year & ~3) | 3));
  EXPECT_EQ(Text("SystemTimeEdit"), "23:59:59");
  EXPECT_FALSE(form().ResponseTimer->isActive());

  // A damaged reply or another command's reply is ignored.
  QByteArray damaged = Sealed({0x47, 0x00, 0x00, 0x10, 0x01, 0x01});
  // Changing a byte after sealing breaks the checksum, so the frame must be ignored.
  damaged[2] = char(0x01);
  reply(damaged);
  // A frame from another command and a frame too short to hold a clock reading are ignored as
  // well.
  reply(Sealed({0x41, 0x00, 0x00, 0x10, 0x01, 0x01}));
  reply(Sealed({0x47, 0x00}));
  EXPECT_EQ(Text("SystemTimeEdit"), "23:59:59");

  // While "Set clock" is awaited a clock reply is shown but the timer runs on;
  // an ACK stops it whatever it guards, also during "Get clock".
  form().ResponseTimerTag = Clock::kTagSetClock;
  form().ResponseTimer->start();
  // With the set tag, the clock reply is shown but does not stop the timer; only the ACK below
  // does.
  reply(Sealed({0x47, 0x05, 0x00, 0x10, 0x87, 0x12}));
  EXPECT_EQ(Text("SystemTimeEdit"), "10:00:05");
  EXPECT_TRUE(form().ResponseTimer->isActive());
  form().HandleAck();
  EXPECT_FALSE(form().ResponseTimer->isActive());
  form().ResponseTimerTag = Clock::kTagReadClock;
  form().ResponseTimer->start();
  form().HandleAck();
  EXPECT_FALSE(form().ResponseTimer->isActive());
  EXPECT_EQ(Text("SystemTimeEdit"), "10:00:05");

  // No answer: the error box, nothing retried.
  prompter.shown.clear();
  form().ResponseTimer->start();
  // Emits the timeout signal directly instead of waiting, so the no-response path runs at once.
  QMetaObject::invokeMethod(form().ResponseTimer, "timeout");
  // Exactly one box with only an Ok button is shown, and the timer is not restarted.
  EXPECT_EQ(prompter.Texts(), QStringList{"No response from KT750 controller."});
  EXPECT_EQ(prompter.shown[0].buttons, Prompter::Ok);
  EXPECT_FALSE(form().ResponseTimer->isActive());
}

TEST_F(SystemFormTest, FirstActivationShowsThePcClockAndF12PlacesTheWindow) {
  W("SystemDateEdit")->setText("01-01-2024");
  // The first activation replaces the date with the PC's date; later activations leave the fields
  // alone.
  form().FormActivate();
  const QDate today = QDate::currentDate();
  EXPECT_EQ(Text("SystemDateEdit"), QString::asprintf("%02i-%02i-%04i", today.day(), today.month(), today.year()));
  W("SystemDateEdit")->setText("01-01-2024");
  form().FormActivate();  // later activations do nothing special
  EXPECT_EQ(Text("SystemDateEdit"), "01-01-2024");

  main.move(100, 50);
  main.show();
  QAction *setup = main.Action("SetupBtn");
  ASSERT_TRUE(setup->isEnabled());
  EXPECT_EQ(setup->shortcut(), QKeySequence(Qt::Key_F12));
  setup->trigger();
  EXPECT_TRUE(form().isVisible());
  // The setup window opens 45 pixels below the top of the main window's frame.
  EXPECT_EQ(form().frameGeometry().top(), main.frameGeometry().top() + 45);
  form().close();
}

// The window is built when it is first opened. Until then its part of the
// image is kept as its controls would hold it: a replaced image or a saved
// calibration asks the same questions, passes the same pump names, marks the
// same change and stores the same bytes, and the window, once built, shows
// what it would have shown had it been built at start-up.
namespace {
// Snapshot of every line edit's text and every checkable button's state, listed in findChildren
// order, so two windows of the same form compare control by control.
QStringList Controls(QWidget *window) {
  QStringList c;
  for (QLineEdit *e : window->findChildren<QLineEdit *>()) c << e->objectName() + "=" + e->text();
  for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
    if (b->isCheckable()) c << b->objectName() + (b->isChecked() ? "=1" : "=0");
  return c;
}
}  // namespace

TEST(SystemSetupWindowBuiltLater, ShowsStoresAndAsksAsIfBuiltAtStartUp) {
  ControllerImage fresh;
  // ResetImage makes a default image that the other cases are built from.
  ResetImage(fresh);
  // Values beyond what the controls hold.
  ControllerImage odd = fresh;
  const int B = Region::kSystemSetupBlock;
  odd.SetByte(B + SystemSetup::kSkyllePump, 7);
  odd.SetByte(B + SystemSetup::kAlarmActions + SystemSetup::AlarmMiscellaneous, 0xFF);
  odd.SetByte(B + SystemSetup::kAnalogPressureLevel, 73);
  odd.SetText(Region::kPumpNameBlock + 20, 20, "Nineteen characters", 19);
  odd.SealBlock(B, Region::kSystemSetupBlockSize);
  // Noise, as a damaged file may hold it.
  ControllerImage noise;
  // A fixed seed makes the noise the same in every run.
  std::uint32_t seed = 12345;
  for (int i = 0; i < ControllerImage::kSize; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise.SetByte(i, std::uint8_t(seed >> 16));
  }
  ControllerImage badMiele = fresh;
  badMiele.SetText(Region::kMieleTextBlock, 18, "Stored", 16);  // not resealed
  struct Case {
    const char *name;
    std::function<void(Workspace &)> run;
    std::vector<Prompter::Button> answers;
  };
  const auto replace = [](const ControllerImage &image) {
    return [image](Workspace &w) { w.ReplaceImage(image, QString()); };
  };
  const Case cases[] = {
      {"odd values", replace(odd), {}},
      {"noise", replace(noise), {Prompter::Ignore}},
      {"bad Miele checksum, Abort", replace(badMiele), {Prompter::Abort}},
      {"bad Miele checksum, Ignore", replace(badMiele), {Prompter::Ignore}},
      {"saved calibration",
       [](Workspace &w) {
         w.ChangeSystemSetup("calibration Save", [](ControllerImage &image) {
           image.SetByte(Region::kSystemSetupBlock + SystemSetup::kPumpMaxTime + 1, 95);
           image.SealBlock(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize);
           return true;
         });
       },
       {}},
      {"saved calibration, nothing changed", [](Workspace &w) { w.ChangeSystemSetup("calibration Save", [](ControllerImage &) { return true; }); }, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each main window gets its own prompter, so the questions each one asks can be compared.
    ScriptedPrompter early, late;
    TMainForm built(&early), unbuilt(&late);
    built.NewImage();
    unbuilt.NewImage();
    // Window builds the system form now in the first main window only; the second must stay
    // unbuilt until the end of the case.
    ASSERT_NE(built.Window("SystemForm"), nullptr);
    // Both prompters get the same answers, in order, so both windows answer the same questions
    // alike.
    for (Prompter::Button b : c.answers) {
      early.Answer(b);
      late.Answer(b);
    }
    QStringList names;
    QObject::connect(&unbuilt.Work(), &Workspace::UpdatePumpNames, &unbuilt,
                     [&] { names = unbuilt.Work().PumpNames(); });
    c.run(built.Work());
    c.run(unbuilt.Work());
    // Running the case must not have built the window in the second main window.
    EXPECT_EQ(unbuilt.BuiltWindow("SystemForm"), nullptr);
    EXPECT_EQ(late.Texts(), early.Texts());
    EXPECT_EQ(unbuilt.Work().PumpNames(), built.Work().PumpNames());
    EXPECT_EQ(unbuilt.Work().Modified(), built.Work().Modified());
    EXPECT_EQ(unbuilt.windowTitle(), built.windowTitle());
    built.StoreEditors();
    unbuilt.StoreEditors();
    // After both store, the unbuilt window's kept bytes must equal what the built window's
    // controls wrote.
    EXPECT_TRUE(unbuilt.Work().Image() == built.Work().Image());
    // Window now builds the second form, which must show the same controls as the one built at
    // start-up.
    EXPECT_EQ(Controls(unbuilt.Window("SystemForm")), Controls(built.Window("SystemForm")));
  }
}
