// The data log view, its chart, its export and the deletion in the
// controller; the error log view and its clearing; File > Export.
#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "SteppedSimDevice.h"
#include "editing/ConfigExport.h"
#include "editing/MachineRecord.h"
#include "check/ImageCheck.h"
#include "link/Commands.h"
#include "link/Frame.h"
#include "logs/DataLog.h"
#include "logs/DataLogExport.h"
#include "logs/ErrorLog.h"
#include "logs/PeriodYears.h"
#include "support/ScriptedPrompter.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/app/Workspace.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"
#include "tool/link/WaitForm.h"
#include "tool/logs/DataLogChart.h"
#include "tool/logs/DataLogForm.h"
#include "tool/logs/ErrorLogForm.h"

namespace {
// Writes a period header into data log slot `slot`. The whole slot is zeroed first, so any
// counters an earlier call left there are gone. Then the year byte, the month byte and bytes 2 and
// 3 are set. The year is the two-digit one: Period(image, 20, 25, 11) is listed as "Nov - 2025".
void Period(ControllerImage &image, int slot, int year, int month) {
  const int o = Region::DataLogPeriodOffset(slot);
  image.Fill(o, Region::kDataLogPeriodSize, 0);
  image.SetByte(o, std::uint8_t(year));
  image.SetByte(o + 1, std::uint8_t(month));
  image.SetByte(o + 2, 1);
  image.SetByte(o + 3, 0);
}

// word 0..5 triggers 1..6, 6..10 pumps 1..5, 11 with soap, 12 without.
void Counter(ControllerImage &image, int slot, int machine, int program, int word, int value) {
  // Each counter is a big-endian 16-bit word after the 4-byte period header, with 104 bytes per
  // machine, 26 per program and 2 per word. Counter(image, 1, 2, 1, 1, 11) writes 11 at the slot-1
  // period offset + 4 + 104 + 0 + 2, which is offset + 110.
  image.SetBe16(Region::DataLogPeriodOffset(slot) + 4 + (machine - 1) * 104 + (program - 1) * 26 + word * 2,
                std::uint16_t(value));
}

// Collects every item text in list order, so a whole period list can be compared in one
// expectation.
QStringList Items(const QComboBox *box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// A workspace on the built-in controller behind a line whose time the test
// moves.
class LogViewTest : public ::testing::Test {
 protected:
  // The pump names are set here so the volume table's pump labels carry the names the tests
  // expect, such as "Kulør" for pump 4.
  void SetUp() override {
    work.SetLink(&link);
    ResetImage(work.EditImage());
    work.SetPumpNames({"Hvid", "Blege", "Skylle", "Kul\u00F8r", "Uld"});
  }
  // Builds the data log view on first use, after the test has put its image in place. It is shown
  // because the visibility checks only hold for a shown widget. Later calls return the same view.
  TDataLogForm &DataLog() {
    if (!dataLog) {
      dataLog = std::make_unique<TDataLogForm>(work);
      dataLog->show();
    }
    return *dataLog;
  }
  // A missing label yields a text that names it instead of a null dereference, so a failing
  // expectation says which label was not found.
  QString Text(const QString &name) {
    auto *l = DataLog().findChild<QLabel *>(name);
    return l ? l->text() : QString("<missing %1>").arg(name);
  }
  // A log of four months from slot 20 on, with the simulator's machines.
  void FourMonths() {
    // Works on a copy of the current image and clears its data log, so earlier periods such as a
    // slot-9 month vanish. It then writes four consecutive months into slots 20 to 23 and hands
    // the copy back through ReplaceImage with no file name, which an open view follows.
    ControllerImage image = work.Image();
    ClearLocalDataLog(image);
    Period(image, 20, 25, 11);
    Period(image, 21, 25, 12);
    Period(image, 22, 26, 1);
    Period(image, 23, 26, 2);
    work.ReplaceImage(image, QString());
  }

  // Members are built in declaration order: the prompter before the workspace that takes it, the
  // unit before the device, and the device before the link.
  ScriptedPrompter prompter;
  Workspace work{prompter};
  MainUnit unit;
  SteppedSimDevice device{unit};
  SerialLink link{&device};
  // The views are declared last, so they are destroyed first, while the link, device and workspace
  // they use still exist.
  std::unique_ptr<TDataLogForm> dataLog;
  std::unique_ptr<TErrorLogForm> errorLog;
};
}  // namespace

TEST_F(LogViewTest, PeriodListsFollowEveryNewImage) {
  TDataLogForm &v = DataLog();
  // A new image: nothing to show.
  EXPECT_EQ(Items(v.FromComboBox), QStringList{"--Empty--"});
  EXPECT_EQ(Items(v.ToComboBox), QStringList{"--Empty--"});
  EXPECT_FALSE(v.FromComboBox->isEnabled());
  EXPECT_FALSE(v.ToComboBox->isEnabled());
  // With no period, the machine box has no selection (-1) and is disabled, and OldestSlot reports
  // -1 for the same empty log.
  EXPECT_EQ(v.MachineNoComboBox->currentIndex(), -1);
  EXPECT_FALSE(v.MachineNoComboBox->isEnabled());
  EXPECT_TRUE(v.NoTriggerLogData->isVisible());
  EXPECT_TRUE(v.NoVolumeLogData->isVisible());
  EXPECT_FALSE(v.TriggerLogGroupBox->isVisible());
  EXPECT_FALSE(v.VolumeLogGroupBox->isVisible());
  EXPECT_EQ(v.TotalWashCount->text(), "-");
  EXPECT_EQ(v.OldestSlot(), -1);
  EXPECT_TRUE(v.Chart->EmptyStateShown());

  ControllerImage one = work.Image();
  // A single period in slot 9 gives a one-item list in both boxes and selects "All". Its counters
  // are zero after Period, so the wash count reads "0" rather than "-".
  Period(one, 9, 26, 3);
  work.ReplaceImage(one, "one.kt7");
  EXPECT_EQ(Items(v.FromComboBox), QStringList{"Mar - 2026"});
  EXPECT_EQ(Items(v.ToComboBox), QStringList{"Mar - 2026"});
  EXPECT_EQ(v.MachineNoComboBox->currentText(), "All");
  EXPECT_TRUE(v.MachineNoComboBox->isEnabled() && v.FromComboBox->isEnabled());
  EXPECT_EQ(v.TotalWashCount->text(), "0");

  // FourMonths clears the log first, so the slot-9 month is gone and exactly the four new months
  // remain.
  FourMonths();
  const QStringList months{"Nov - 2025", "Dec - 2025", "Jan - 2026", "Feb - 2026"};
  EXPECT_EQ(Items(v.FromComboBox), months);
  EXPECT_EQ(Items(v.ToComboBox), months);
  // From starts at the oldest month and To at the newest (index 3 of four), so the whole log is
  // selected.
  EXPECT_EQ(v.FromComboBox->currentIndex(), 0);
  EXPECT_EQ(v.ToComboBox->currentIndex(), 3);
  EXPECT_EQ(v.OldestSlot(), 20);
  EXPECT_EQ(v.NewestSlot(), 23);
}

TEST_F(LogViewTest, SumsOfTheSelectedMachineAndMonths) {
  ControllerImage image = work.Image();
  // Oldest period in slot 20; list position 5 stands for slot 1.
  const int months[6][3] = {{20, 25, 9}, {21, 25, 10}, {22, 25, 11}, {23, 25, 12}, {0, 26, 1}, {1, 26, 2}};
  for (const auto &m : months) Period(image, m[0], m[1], m[2]);
  Counter(image, 1, 2, 1, 1, 11);    // machine 2, Color, input 2
  Counter(image, 1, 2, 3, 1, 4);     // machine 2, Wool, input 2
  Counter(image, 1, 2, 2, 6, 1234);  // machine 2, White, pump 1
  Counter(image, 1, 3, 4, 10, 500);  // machine 3, ZENO, pump 5
  // Only the soap and no-soap words add to the wash count: 20 + 3 gives the 23 expected below,
  // while the trigger counts 11 and 4 do not.
  Counter(image, 1, 2, 1, 11, 20);
  Counter(image, 1, 2, 1, 12, 3);
  Counter(image, 0, 2, 1, 11, 1000);  // slot 0: outside a range of position 5 only
  // Machine 2's trigger rows read these inputs. Rows 1 and 3 read input 2. Row 2 has input 0 and
  // row 4 has input 7, which has no counter word, so both show "-". Row 5 reads input 6, which was
  // left at zero.
  MachineRecord r(image, 2);
  r.SetInputName(1, "Vorw\u00E4sche");
  r.SetTriggerInput(1, 2);
  r.SetTriggerInput(2, 0);
  r.SetInputName(3, "Also two");
  r.SetTriggerInput(3, 2);
  r.SetTriggerInput(4, 7);
  r.SetTriggerInput(5, 6);
  work.ReplaceImage(image, QString());

  TDataLogForm &v = DataLog();
  // Only From is set and To stays at the newest position 5, so the range is slot 1 alone and slot
  // 0's 1000 washes are left out.
  v.FromComboBox->setCurrentIndex(5);
  // "All": no trigger group, the volumes of every machine.
  EXPECT_FALSE(v.TriggerLogGroupBox->isVisible());
  EXPECT_TRUE(v.NoTriggerLogData->isVisible());
  EXPECT_TRUE(v.VolumeLogGroupBox->isVisible());
  EXPECT_FALSE(v.NoVolumeLogData->isVisible());
  // Volumes are shown in thousandths with three decimals: 1234 becomes "1.234" and 500 becomes
  // "0.500". With "All", machine 3's pump 5 volume is included.
  EXPECT_EQ(Text("VolumeWhite1"), "1.234");
  EXPECT_EQ(Text("VolumeZENO5"), "0.500");
  EXPECT_EQ(Text("VolumeSum1"), "1.234");
  EXPECT_EQ(Text("VolumeColor1"), "0.000");
  EXPECT_EQ(v.TotalWashCount->text(), "23");
  EXPECT_EQ(Text("PumpName4"), "Kul\u00F8r");

  // Index 0 is "All", so index 2 picks machine 2, the machine the trigger counters and the White
  // volume were written for. Machine 3's ZENO volume then drops to "0.000".
  v.MachineNoComboBox->setCurrentIndex(2);
  EXPECT_TRUE(v.TriggerLogGroupBox->isVisible());
  EXPECT_FALSE(v.NoTriggerLogData->isVisible());
  EXPECT_EQ(Text("TriggerName1"), "Vorw\u00E4sche");
  const QStringList row1 = {Text("TriggerColor1"), Text("TriggerWhite1"), Text("TriggerWool1"),
                            Text("TriggerZENO1"), Text("TriggerSum1")};
  // Row 1 reads input 2: 11 for Color, 4 for Wool, zero for the others, and a sum of 11 + 4 = 15.
  EXPECT_EQ(row1, (QStringList{"11", "0", "4", "0", "15"}));
  for (const char *column : {"TriggerColor", "TriggerWhite", "TriggerWool", "TriggerZENO", "TriggerSum"}) {
    EXPECT_EQ(Text(QString("%1%2").arg(column).arg(2)), "-") << column;  // no input
    EXPECT_EQ(Text(QString("%1%2").arg(column).arg(4)), "-") << column;  // input 7
    EXPECT_EQ(Text(QString("%1%2").arg(column).arg(3)), Text(QString("%1%2").arg(column).arg(1)));
  }
  EXPECT_EQ(Text("TriggerSum5"), "0");
  EXPECT_EQ(Text("VolumeZENO5"), "0.000");

  // Pump names follow the workspace.
  work.SetPumpNames({"A", "B", "C", "D", "E"});
  // The pump labels follow a name change in the workspace without a new image.
  EXPECT_EQ(Text("PumpName5"), "E");

  // From after To: nothing available.
  v.ToComboBox->setCurrentIndex(4);
  // With From at position 5 and To at 4, the range is inverted, and the view shows it as it shows
  // an empty log.
  EXPECT_TRUE(v.NoTriggerLogData->isVisible());
  EXPECT_TRUE(v.NoVolumeLogData->isVisible());
  EXPECT_FALSE(v.VolumeLogGroupBox->isVisible());
  EXPECT_EQ(v.TotalWashCount->text(), "-");
  EXPECT_TRUE(v.Chart->EmptyStateShown());
}

TEST_F(LogViewTest, ChartFollowsTheThreeSelections) {
  ControllerImage image;
  // Default memory dated 10 Feb 2026, after FixPeriodYears, gives 24 months from Mar 2024 to Feb
  // 2026. Each month is one chart category labelled with its month and two-digit year.
  MainUnit::FillDefaultMemory(image, QDate(2026, 2, 10));
  FixPeriodYears(image, 2026);
  work.ReplaceImage(image, QString());
  TDataLogForm &v = DataLog();
  const DataLogPeriods p = ScanDataLogPeriods(work.Image());
  EXPECT_FALSE(v.Chart->EmptyStateShown());
  EXPECT_EQ(v.Chart->Categories().size(), 24);
  EXPECT_EQ(v.Chart->Categories().first(), "Mar 24");
  EXPECT_EQ(v.Chart->Categories().last(), "Feb 26");
  // The chart's month sums match MonthlySums for the same position and machine, where machine 0 is
  // "All", as at index 0 of the machine box.
  EXPECT_EQ(v.Chart->Months()[3].TotalWashes(), MonthlySums(work.Image(), p, 3, 3, 0)[0].TotalWashes());
  EXPECT_EQ(v.Chart->WashChartView->chart()->series().size(), 1);      // stacked by program
  EXPECT_EQ(v.Chart->PumpChartView->chart()->series().size(), 5);      // one line per pump

  // Position 12 is twelve months after Mar 2024, so the chart starts at "Mar 25". Setting To to 13
  // then leaves two categories.
  v.FromComboBox->setCurrentIndex(12);
  EXPECT_EQ(v.Chart->Categories().first(), "Mar 25");
  v.ToComboBox->setCurrentIndex(13);
  EXPECT_EQ(v.Chart->Categories(), (QStringList{"Mar 25", "Apr 25"}));
  v.MachineNoComboBox->setCurrentIndex(3);
  // In the two-month range, the chart's month 1 is list position 13, so it is compared with
  // MonthlySums of position 13 alone for machine 3.
  EXPECT_EQ(v.Chart->Months()[1].washes, MonthlySums(work.Image(), p, 13, 13, 3)[0].washes);
  EXPECT_GT(v.Chart->Months()[1].TotalWashes(), 0);
  v.MachineNoComboBox->setCurrentIndex(8);  // an idle machine: zero, but months shown
  EXPECT_EQ(v.Chart->Months()[0].TotalWashes(), 0);
  EXPECT_FALSE(v.Chart->EmptyStateShown());
  // From 14 after To 13 inverts the range and the chart falls back to its empty state. A new image
  // empties the categories as well.
  v.FromComboBox->setCurrentIndex(14);
  EXPECT_TRUE(v.Chart->EmptyStateShown());

  work.NewImage();
  EXPECT_TRUE(v.Chart->EmptyStateShown());
  EXPECT_TRUE(v.Chart->Categories().isEmpty());
}

TEST_F(LogViewTest, DeletionHandshakeWithTheSimulator) {
  ControllerImage image;
  MainUnit::FillDefaultMemory(image, QDate::currentDate());
  FixPeriodYears(image, QDate::currentDate().year());
  work.ReplaceImage(image, QString());
  work.SetAccessLevel(LevelSuperUser, "Super");
  TDataLogForm &v = DataLog();
  // The key is fixed. The first delete frame carries only its low 16 bits, 0xFFEE, and the second
  // key is 0xFFEE ^ 0xAA55 = 0x55BB.
  v.KeySource = [] { return 0x00C0FFEEu; };
  ASSERT_TRUE(v.ClearDataLogBtn->isVisible());
  QList<int> progress;
  // Every value change of the bar is recorded so the reported steps can be compared as one list.
  QObject::connect(v.WaitForm->ProgressBar, &QProgressBar::valueChanged, [&](int p) { progress << p; });

  v.ClearDataLogBtn->click();
  // The click resets the bar to 0. The recorded values are dropped here so only the steps after
  // the confirmation are counted.
  EXPECT_EQ(v.WaitForm->ProgressBar->value(), 0);
  progress.clear();
  EXPECT_EQ(prompter.Texts(), QStringList{"Delete Data log, Are you sure?"});
  EXPECT_TRUE(v.WaitForm->isVisible());
  EXPECT_EQ(v.WaitForm->Label1->text(), "Deleting Data log.");
  // The bar runs to 23 steps, and the wait first allows 1000 ms for the acknowledgement while the
  // port is held for the data log.
  EXPECT_EQ(v.WaitForm->ProgressBar->maximum(), 23);
  EXPECT_EQ(v.WaitForm->BitBtn->text(), "Cancel");
  EXPECT_EQ(v.ResponseTimer->interval(), 1000);
  EXPECT_TRUE(v.ResponseTimer->isActive());
  EXPECT_EQ(link.PortUsers(), PortUserDataLog);
  EXPECT_EQ(device.written, EncodeFrame(DeleteDataLogPayload(0xFFEE)));

  device.Run(1);  // the acknowledgement: the second key goes out
  EXPECT_EQ(device.written, EncodeFrame(DeleteDataLogPayload(0xFFEE)) +
                                EncodeFrame(DeleteDataLogPayload(0xFFEE ^ 0xAA55)));
  // After the acknowledgement, the supervision allows 25000 ms for the whole deletion. The local
  // image keeps its log until the controller reports the end.
  EXPECT_EQ(v.ResponseTimer->interval(), 25000);
  EXPECT_FALSE(ScanDataLogPeriods(work.Image()).Empty()) << "nothing deleted locally before the end";

  device.Run(3000);
  QList<int> steps;
  for (int i = 1; i <= 23; ++i) steps << i;
  // Each step from 1 to 23 arrives once, in order. Only after the last one does the button turn to
  // OK, the timer stop, and both the controller memory and the local image lose their periods.
  EXPECT_EQ(progress, steps);
  EXPECT_EQ(v.WaitForm->BitBtn->text(), "OK");
  EXPECT_FALSE(v.ResponseTimer->isActive());
  EXPECT_TRUE(ScanDataLogPeriods(unit.Memory).Empty()) << "the controller took the second key";
  EXPECT_TRUE(ScanDataLogPeriods(work.Image()).Empty());
  EXPECT_EQ(Items(v.FromComboBox), QStringList{"--Empty--"});
  EXPECT_EQ(v.TotalWashCount->text(), "-");
  // Only the OK click closes the wait form and releases the port. The prompter saw just the
  // confirmation question.
  v.WaitForm->BitBtn->click();
  EXPECT_FALSE(v.WaitForm->isVisible());
  EXPECT_EQ(link.PortUsers(), 0);
  EXPECT_EQ(prompter.shown.size(), 1u);
}

TEST_F(LogViewTest, DeletionTimeOutsLeaveTheLocalLogUntouched) {
  ControllerImage image;
  MainUnit::FillDefaultMemory(image, QDate::currentDate());
  work.ReplaceImage(image, QString());
  work.SetAccessLevel(LevelMaker, "Kestrel");
  TDataLogForm &v = DataLog();
  const QStringList before = Items(v.FromComboBox);

  // No acknowledgement.
  unit.faults.silent = true;
  v.ClearDataLogBtn->click();
  // The simulator runs but answers nothing, so the 1000 ms timer is still active. Its handler is
  // then called directly rather than waited for.
  device.Run(50);
  EXPECT_TRUE(v.ResponseTimer->isActive());
  v.ResponseTimerTimer();  // the timer's expiry
  EXPECT_FALSE(v.WaitForm->isVisible());
  ASSERT_EQ(prompter.shown.size(), 2u);
  EXPECT_EQ(prompter.shown[1].text, "No response from KT750 controller.");
  EXPECT_EQ(prompter.shown[1].icon, Prompter::Icon::Error);
  EXPECT_EQ(prompter.shown[1].buttons, Prompter::Ok);
  EXPECT_EQ(link.PortUsers(), 0);
  // A time-out leaves the local image as it was loaded and the period list unchanged, and it
  // releases the port.
  EXPECT_TRUE(work.Image() == image);
  EXPECT_EQ(Items(v.FromComboBox), before);

  // Acknowledged, then the progress frames are lost.
  unit.faults.silent = false;
  v.ClearDataLogBtn->click();
  device.Run(1);
  // The first frame was acknowledged, so the long supervision runs. With the device cut, no
  // progress frame arrives, and the expiry gives the same message.
  EXPECT_EQ(v.ResponseTimer->interval(), 25000);
  device.cut = true;
  device.Run(3000);
  v.ResponseTimerTimer();
  EXPECT_EQ(prompter.Texts().last(), "No response from KT750 controller.");
  EXPECT_TRUE(work.Image() == image);
  EXPECT_EQ(link.PortUsers(), 0);

  device.cut = false;
  // Over the modem the first answer may take five seconds; a user who
  // cancels still hears about the missing answer.
  link.modemOnline = [] { return true; };
  v.ClearDataLogBtn->click();
  EXPECT_EQ(v.ResponseTimer->interval(), 5000);
  v.WaitForm->BitBtn->click();
  EXPECT_EQ(link.PortUsers(), 0);
  EXPECT_TRUE(v.ResponseTimer->isActive());
  v.ResponseTimerTimer();
  EXPECT_EQ(prompter.Texts().last(), "No response from KT750 controller.");
  // The modem hook is reset so the cancelled-question case below runs on the plain link.
  link.modemOnline = nullptr;

  // Cancelled at the question: nothing is sent.
  device.written.clear();
  // The written bytes were cleared first, so an empty buffer after the click shows that no frame
  // went out once the question was cancelled.
  prompter.Answer(Prompter::Cancel);
  v.ClearDataLogBtn->click();
  EXPECT_TRUE(device.written.isEmpty());
  EXPECT_FALSE(v.WaitForm->isVisible());
}

// A controller that acknowledges both delete commands and then falls
// silent: the supervision still ends the wait with the no-response message,
// and the local log stays.
TEST_F(LogViewTest, DeletionAcknowledgedTwiceThenSilentTimesOut) {
  ControllerImage image;
  MainUnit::FillDefaultMemory(image, QDate::currentDate());
  work.ReplaceImage(image, QString());
  work.SetAccessLevel(LevelSuperUser, "Super");
  TDataLogForm &v = DataLog();
  const QStringList before = Items(v.FromComboBox);
  // With this fault, the controller also answers the second delete frame. The view is already in
  // the Deleting state after the first acknowledgement.
  unit.faults.ackSecondDelete = true;
  v.ClearDataLogBtn->click();
  device.Run(1);  // the first acknowledgement: the second key goes out
  EXPECT_EQ(v.Deletion().state(), DataLogDeletion::Deleting);
  device.Run(1);  // the second acknowledgement
  device.cut = true;  // then nothing more
  device.Run(3000);
  EXPECT_TRUE(v.ResponseTimer->isActive()) << "the supervision runs until the last progress frame";
  EXPECT_EQ(v.ResponseTimer->interval(), 25000);
  EXPECT_TRUE(v.WaitForm->isVisible());
  v.ResponseTimerTimer();  // the timer's expiry
  EXPECT_FALSE(v.WaitForm->isVisible());
  EXPECT_EQ(prompter.Texts(), QStringList({"Delete Data log, Are you sure?", "No response from KT750 controller."}));
  // The expiry after two acknowledgements ends like the other time-outs: one message after the
  // question, the image and list kept, and the port free.
  EXPECT_TRUE(work.Image() == image);
  EXPECT_EQ(Items(v.FromComboBox), before);
  EXPECT_EQ(link.PortUsers(), 0);

  // With the progress frames arriving, the same controller's deletion ends.
  device.cut = false;
  // With frames flowing, the same controller completes all 23 steps, and the only new prompt is
  // the question, the third text overall.
  v.ClearDataLogBtn->click();
  device.Run(3000);
  EXPECT_FALSE(v.ResponseTimer->isActive());
  EXPECT_EQ(v.WaitForm->ProgressBar->value(), 23);
  EXPECT_TRUE(ScanDataLogPeriods(work.Image()).Empty());
  EXPECT_EQ(prompter.Texts().mid(2), QStringList{"Delete Data log, Are you sure?"});
  v.WaitForm->BitBtn->click();
}

TEST_F(LogViewTest, ClearButtonsFollowTheAccessLevel) {
  DataLog();
  errorLog = std::make_unique<TErrorLogForm>(work);
  errorLog->show();
  struct Case {
    AccessLevelValue level;
    bool dataLog;
    bool errorLog;
  };
  // Service may clear only the error log, super user and maker may clear both logs, and none and
  // generator may clear neither. Super user comes again last, so both buttons are checked turning
  // visible after being hidden.
  const Case cases[] = {{LevelService, false, true}, {LevelSuperUser, true, true}, {LevelMaker, true, true},
                        {LevelNone, false, false},   {LevelGenerator, false, false},
                        {LevelSuperUser, true, true}};
  EXPECT_FALSE(dataLog->ClearDataLogBtn->isVisible()) << "no login yet";
  EXPECT_FALSE(errorLog->ClearErrorLogBtn->isVisible());
  for (const Case &c : cases) {
    work.SetAccessLevel(c.level, "user");
    EXPECT_EQ(dataLog->ClearDataLogBtn->isVisible(), c.dataLog) << c.level;
    EXPECT_EQ(errorLog->ClearErrorLogBtn->isVisible(), c.errorLog) << c.level;
  }
  // A view made after the login shows the level at once.
  TErrorLogForm late(work);
  late.show();
  EXPECT_TRUE(late.ClearErrorLogBtn->isVisible());
}

TEST_F(LogViewTest, ExportOfTheSelectedMonths) {
  QTemporaryDir dir;
  FourMonths();
  // The counter goes into the edit image after FourMonths: slot 21, machine 1, program 1, word 6,
  // which is pump 1's volume of 1500.
  Counter(work.EditImage(), 21, 1, 1, 6, 1500);
  TDataLogForm &v = DataLog();
  // Today is fixed so the preset file name and the export's date do not depend on the clock.
  v.Today = [] { return QDate(2026, 12, 7); };
  // Positions 1 and 2 are slots 21 and 22 (Dec 2025 to Jan 2026), the range rebuilt below for the
  // expected export.
  v.FromComboBox->setCurrentIndex(1);
  v.ToComboBox->setCurrentIndex(2);
  work.SetLastDataLogExport(dir.filePath("old/last.txt"));
  const QString path = dir.filePath("log.txt");
  prompter.AnswerFile(path);
  v.ExportBtn->click();
  ASSERT_EQ(prompter.saveDialogs.size(), 1u);
  const Prompter::FileDialog &d = prompter.saveDialogs[0];
  EXPECT_EQ(d.title, "Export data log");
  // The preset lies in the directory of the last export, which need not exist, and its name
  // carries Today's date.
  EXPECT_EQ(d.preset, dir.filePath("old/New _DataLog_2026-12-07.txt"));
  EXPECT_EQ(d.filter, "Text file (*.txt)|*.txt|Any file (*.*)|*.*");
  EXPECT_EQ(d.defaultExtension, "txt");
  EXPECT_TRUE(d.confirmOverwrite);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  DataLogExportRange range;
  range.oldest = 20;
  range.fromPosition = 1;
  range.toPosition = 2;
  range.fromText = "Dec - 2025";
  range.toText = "Jan - 2026";
  const QByteArray written = f.readAll();
  // The pump names reach the export as Latin-1 bytes, with ø as 0xF8. Each name is right-aligned
  // in 16 characters before its semicolon: 11 spaces plus "Kulør", or 12 spaces plus "Hvid".
  // Volumes use a decimal comma, so 1500 is "1,500".
  EXPECT_EQ(written, DataLogExport(work.Image(), range, QDate(2026, 12, 7),
                                   {QByteArray("Hvid"), "Blege", "Skylle", "Kul\xF8r", "Uld"}));
  EXPECT_TRUE(written.contains("           Kul\xF8r;"));
  EXPECT_TRUE(written.contains("            Hvid;   1,500;"));
  // A successful export stores its path as the last export, whose directory the next preset uses.
  EXPECT_EQ(work.LastDataLogExport(), path);

  // A file that cannot be written is reported; nothing is left behind.
  const QString bad = dir.filePath("missing/dir/log.txt");
  // A path under missing directories cannot be opened. The error names the path, no file is
  // created and the last export stays.
  prompter.AnswerFile(bad);
  v.ExportBtn->click();
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_TRUE(prompter.shown[0].text.contains("missing/dir/log.txt"));
  EXPECT_FALSE(QFile::exists(bad));
  EXPECT_EQ(work.LastDataLogExport(), path);

  // A cancelled dialog and an inverted range stay silent.
  v.ExportBtn->click();
  // No file is queued, so the dialog counts as cancelled and shows no message.
  EXPECT_EQ(prompter.shown.size(), 1u);
  v.FromComboBox->setCurrentIndex(3);
  v.ExportBtn->click();
  // There were three dialogs in all: the good path, the bad path and the cancelled one. The
  // inverted range from 3 to 2 opened none.
  EXPECT_EQ(prompter.saveDialogs.size(), 3u);
}

TEST_F(LogViewTest, ErrorLogListingsUpdateAndClearing) {
  ControllerImage image;
  MainUnit::FillDefaultMemory(image, QDate(2026, 3, 1));
  image.SetByte(Region::kHardwareVersion, 1);
  image.SetByte(Region::kErrorLogRegion + 4, 0x80);  // code 4 on hardware 1
  work.ReplaceImage(image, QString());
  work.SetAccessLevel(LevelService, "Service");
  errorLog = std::make_unique<TErrorLogForm>(work);
  TErrorLogForm &v = *errorLog;
  // Before it is shown, the memo holds only the empty text. The listing is filled when the view is
  // shown.
  EXPECT_EQ(v.Memo->toPlainText(), "Number of errors:  0.");
  v.show();
  EXPECT_EQ(v.Memo->toPlainText(), ErrorLogListing(work.Image()).join('\n'));
  v.CurrentErrorStateBtn->setChecked(true);
  EXPECT_EQ(v.Memo->toPlainText(), CurrentErrorState(work.Image()).join('\n'));
  EXPECT_TRUE(v.Memo->toPlainText().contains("Code= 4  Driver status, Machine 2 valve."));
  v.ErrorLogBtn->setChecked(true);

  // Update: the error log read stores the region, the listing follows.
  int reads = 0;
  // ReadErrorLog is replaced by a stub that counts calls and stores one byte in the region as a
  // read would, so Update runs without a transfer.
  v.ReadErrorLog = [&] {
    ++reads;
    const std::uint8_t one = 1;
    work.StoreRegion(Region::kErrorLogRegion + 8, &one, 1);
  };
  v.UpdateBtn->click();
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(v.Memo->toPlainText().startsWith("Total number of errors:  1.\n 1> "));
  // One error gives the total line and one entry, hence exactly one newline.
  EXPECT_EQ(v.Memo->toPlainText().count('\n'), 1);

  // Clearing in the controller: acknowledged, the region is emptied.
  v.ClearErrorLogBtn->click();
  // Clearing sends the clear frame and waits 1000 ms. The acknowledgement stops the timer, zeroes
  // every byte of the local region and empties the memo, and the controller's region is emptied as
  // well.
  EXPECT_EQ(device.written, EncodeFrame(ClearErrorLogPayload()));
  EXPECT_EQ(v.ResponseTimer->interval(), 1000);
  device.Run(1);
  EXPECT_FALSE(v.ResponseTimer->isActive());
  EXPECT_EQ(v.Memo->toPlainText(), "Number of errors:  0.");
  for (int i = 0; i < Region::kErrorLogSize; ++i) ASSERT_EQ(work.Image().Byte(Region::kErrorLogRegion + i), 0) << i;
  EXPECT_EQ(unit.Memory.Byte(Region::kErrorLogRegion + 8), 0);
  EXPECT_EQ(link.PortUsers(), PortUserErrorLog) << "kept until the view closes";
  EXPECT_TRUE(prompter.shown.empty());

  // No acknowledgement: the message, the port released, the region kept.
  work.ReplaceImage(image, QString());
  // The original image is loaded back and the controller silenced. At expiry the region is kept,
  // so the default memory's 36 errors are still listed.
  unit.faults.silent = true;
  v.ClearErrorLogBtn->click();
  device.Run(10);
  v.ResponseTimerTimer();
  EXPECT_EQ(prompter.Texts(), QStringList{"No response from KT750 controller."});
  EXPECT_EQ(link.PortUsers(), 0);
  EXPECT_TRUE(work.Image() == image);
  EXPECT_TRUE(v.Memo->toPlainText().startsWith("Total number of errors:  36."));

  // Esc closes the view, which releases the port.
  unit.faults.silent = false;
  v.ClearErrorLogBtn->click();
  device.Run(1);
  // Escape reaches the view through its memo and closes it, which releases the port the
  // acknowledged clear kept.
  QTest::keyClick(v.Memo, Qt::Key_Escape);
  EXPECT_FALSE(v.isVisible());
  EXPECT_EQ(link.PortUsers(), 0);
}

TEST(LogMenuItems, DataLogErrorLogAndExportFromTheMainWindow) {
  QTemporaryDir dir;
  ScriptedPrompter prompter;
  TMainForm main(&prompter);
  main.NewImage();
  main.show();
  // Both views are built when they are first opened, not at start-up; the
  // system setup editor closing them (below) builds neither.
  EXPECT_EQ(main.findChild<TDataLogForm *>(), nullptr);
  EXPECT_EQ(main.findChild<TErrorLogForm *>(), nullptr);
  for (const char *item : {"DataLogBtn", "ErrorLogBtn", "ExportBtn"})
    EXPECT_TRUE(main.Action(item) && main.Action(item)->isEnabled()) << item;
  // F4 builds and opens only the data log view; the error log view is still not built.
  QTest::keyClick(&main, Qt::Key_F4);
  auto *dataLog = main.findChild<TDataLogForm *>("DataLogForm");
  ASSERT_NE(dataLog, nullptr);
  EXPECT_TRUE(dataLog->isVisible());
  EXPECT_EQ(dataLog->windowTitle(), "Nordvask - Information");
  EXPECT_EQ(main.findChild<TErrorLogForm *>(), nullptr);
  main.Action("ErrorLogBtn")->trigger();
  auto *errorLog = main.findChild<TErrorLogForm *>("ErrorLogForm");
  ASSERT_NE(errorLog, nullptr);
  EXPECT_TRUE(errorLog->isVisible());
  EXPECT_EQ(errorLog->windowTitle(), "Nordvask - Error log");
  main.Action("DataLogBtn")->trigger();  // closes the error log view
  EXPECT_FALSE(errorLog->isVisible());
  main.Action("ErrorLogBtn")->trigger();
  main.Action("SetupBtn")->trigger();  // the system setup editor closes both views
  EXPECT_FALSE(errorLog->isVisible());
  EXPECT_FALSE(dataLog->isVisible());

  // File > Export: the report of the image, today's date, CurrentFile's directory.
  main.Work().SetCurrentFile(dir.filePath("plant.kt7"));
  const QString out = dir.filePath("setup.txt");
  prompter.AnswerFile(out);
  main.Action("ExportBtn")->trigger();
  ASSERT_EQ(prompter.saveDialogs.size(), 1u);
  const Prompter::FileDialog &d = prompter.saveDialogs[0];
  EXPECT_EQ(d.title, "Export Nordvask Level program");
  EXPECT_EQ(d.filter, "Text file (*.txt)|*.txt|Any file (*.*)|*.*");
  const QDate today = QDate::currentDate();
  // The preset is CurrentFile's directory plus "New_Setup_" and today's date, with no space,
  // unlike the data log's "New _DataLog_" name.
  EXPECT_EQ(d.preset, dir.filePath(QString::asprintf("New_Setup_%04d-%02d-%02d.txt", today.year(), today.month(),
                                                     today.day())));
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), ConfigurationExport(main.Work().Image(), today));
  // Exporting neither marks the image modified nor changes the current file.
  EXPECT_FALSE(main.Work().Modified());
  EXPECT_EQ(main.Work().CurrentFile(), dir.filePath("plant.kt7"));

  // An unreachable directory gives one error message. An empty answer then counts as a cancelled
  // dialog and adds nothing.
  prompter.AnswerFile(dir.filePath("no/such/dir/setup.txt"));
  main.Action("ExportBtn")->trigger();
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Error);
  prompter.AnswerFile(QString());
  main.Action("ExportBtn")->trigger();  // cancelled: silent
  EXPECT_EQ(prompter.shown.size(), 1u);
  // The data log view is closed before the main window.
  dataLog->close();
  main.close();
}

TEST(LogMenuItems, UpdateReadsTheErrorLogFromTheSimulator) {
  ScriptedPrompter prompter;
  TMainForm main(&prompter);
  main.NewImage();
  main.Link()->UseSimulator(true);
  // The transfer log goes to the temporary directory and is removed at the end, so no file is left
  // in the working directory.
  main.Link()->ReadWriteForm().LogFilePath = QDir::temp().filePath("kt750-errorlog-update-test.log");
  MainUnit &unit = main.Link()->Simulator();
  main.Action("ErrorLogBtn")->trigger();
  auto *view = main.findChild<TErrorLogForm *>("ErrorLogForm");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Memo->toPlainText(), "Total number of errors:  0.");
  // The transfer dialog runs modally; close it once the read completed.
  TReadWriteForm &dialog = main.Link()->ReadWriteForm();
  QString caption;
  QTimer closer;
  // The closer polls every 5 ms and confirms the dialog only once its button reads OK, after the
  // read finished. The caption is saved first because the click closes the dialog.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (dialog.isVisible() && dialog.ConfirmBtn->text() == "OK") {
      caption = dialog.windowTitle();
      dialog.ConfirmBtn->click();
    }
  });
  closer.start(5);
  // The click blocks in the modal dialog. The timer still fires there, and its click on OK is what
  // returns control.
  view->UpdateBtn->click();  // returns when the dialog closes
  EXPECT_EQ(caption, "Reading Error log...");
  EXPECT_EQ(dialog.ProgressLabel->text(), "Completed with success.");
  // The read copies the controller's whole error log region into the workspace image, and the
  // listing follows it with 36 errors.
  EXPECT_TRUE(std::equal(unit.Memory.data() + Region::kErrorLogRegion,
                         unit.Memory.data() + Region::kErrorLogRegion + Region::kErrorLogSize,
                         main.Work().Image().data() + Region::kErrorLogRegion));
  EXPECT_EQ(view->Memo->toPlainText(), ErrorLogListing(unit.Memory).join('\n'));
  EXPECT_TRUE(view->Memo->toPlainText().startsWith("Total number of errors:  36."));
  QFile::remove(main.Link()->ReadWriteForm().LogFilePath);
  view->close();
}
