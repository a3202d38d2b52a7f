// The transfer dialog and its menu items, against the built-in controller.
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "editing/MachineRecord.h"
#include "link/Commands.h"
#include "link/SerialLink.h"
#include "logs/PeriodYears.h"
#include "sim/lib/MainUnit.h"
#include "sim/lib/SimulatedLine.h"
#include "SteppedSimDevice.h"
#include "support/ScriptedPrompter.h"
#include "support/WaitUntil.h"
#include "system/Login.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"

namespace {
class ReadWriteFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main.NewImage();
    link().UseSimulator(true);
    form().LogFilePath = dir.filePath("readwrite.log");
  }
  ToolLink &link() { return *main.Link(); }
  TReadWriteForm &form() { return link().ReadWriteForm(); }
  MainUnit &unit() { return link().Simulator(); }
  bool WaitForLabel(const QString &text) {
    return WaitUntil([&] { return form().ProgressLabel->text() == text; }, 10000);
  }

  QTemporaryDir dir;
  ScriptedPrompter prompter;
  TMainForm main{&prompter};
};

TEST_F(ReadWriteFormTest, ReadAllDataReplacesTheImageAndReleasesThePort) {
  main.Work().SetModified(true);
  ASSERT_TRUE(form().Begin(TransferOperation::ReadAllData));
  EXPECT_EQ(form().windowTitle(), "Reading Configuration and Data log...");
  EXPECT_EQ(form().ConfirmBtn->text(), "Cancel");
  EXPECT_FALSE(form().VerifyCheckBox->isChecked());
  EXPECT_FALSE(form().RetransmitCountLbl->isVisible());  // the maker's only
  ASSERT_TRUE(WaitForLabel("Completed with success."));
  EXPECT_EQ(form().ConfirmBtn->text(), "OK");
  ControllerImage expected = unit().Memory;
  FixPeriodYears(expected, QDate::currentDate().year());
  EXPECT_TRUE(main.Work().Image() == expected);
  EXPECT_FALSE(main.Work().Modified());
  EXPECT_EQ(main.windowTitle(), "Nordvask - New");
  EXPECT_EQ(link().Link().PortUsers(), PortUserBlockTransfer);
  form().ConfirmBtn->click();
  EXPECT_EQ(link().Link().PortUsers(), 0);
  EXPECT_FALSE(form().isVisible());
  QFile log(form().LogFilePath);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray lines = log.readAll();
  EXPECT_TRUE(lines.startsWith(" 0.0 ( 0.0)> Reading Configuration and Data log...\n")) << lines.left(80).constData();
  EXPECT_TRUE(lines.endsWith("> Completed with success.\n"));
  EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(ReadWriteFormTest, WriteMenuItemWritesVerifiesAndEnds) {
  main.Work().EditImage().SetText(0x0040, 20, "Dialog pump", 16);
  main.Work().EditImage().SealBlock(0x0040, 102);
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (form().isVisible() && form().ConfirmBtn->text() == "OK") form().ConfirmBtn->click();
  });
  closer.start(10);
  QAction *write = main.Action("WriteConfigurationBtn");
  ASSERT_TRUE(write && write->isEnabled());
  write->trigger();  // returns when the dialog closes
  EXPECT_EQ(form().ProgressLabel->text(), "Completed with success.");
  EXPECT_TRUE(form().VerifyCheckBox->isChecked());
  EXPECT_FALSE(form().VerifyCheckBox->isEnabled());
  EXPECT_TRUE(std::equal(main.Work().Image().data() + 0x40, main.Work().Image().data() + 0x1280, unit().Memory.data() + 0x40));
  EXPECT_TRUE(prompter.shown.empty());
}

// F9 and Shift+F9 below the Service level: one notice each, no dialog, no
// frame on the line. At the Service level the same key writes.
TEST_F(ReadWriteFormTest, WriteKeysBelowTheServiceLevelSayWhyAndSendNothing) {
  int frames = 0;
  unit().onCommand = [&](const QByteArray &) { ++frames; };
  main.Work().SetAccessLevel(LevelNone, "Ole");
  for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
    prompter.Answer(Prompter::Ok);
    EXPECT_TRUE(main.FormKeyDown(Qt::Key_F9, modifiers));
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(prompter.Texts(), QStringList(2, Login::kWriteNeedsServiceLogin));
  EXPECT_FALSE(form().isVisible());
  EXPECT_EQ(link().Link().PortUsers(), 0);
  EXPECT_EQ(frames, 0);

  main.Work().SetAccessLevel(LevelService, "Jensen");
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (form().isVisible() && form().ConfirmBtn->text() == "OK") form().ConfirmBtn->click();
  });
  closer.start(10);
  EXPECT_TRUE(main.FormKeyDown(Qt::Key_F9, Qt::ShiftModifier));  // returns when the dialog closes
  EXPECT_EQ(form().ProgressLabel->text(), "Completed with success.");
  EXPECT_GT(frames, 0);
  EXPECT_EQ(prompter.shown.size(), 2u);
}

TEST_F(ReadWriteFormTest, SilentControllerEndsWithTheTimeoutBox) {
  unit().faults.silent = true;
  ASSERT_TRUE(form().Begin(TransferOperation::WriteMachineData));
  ASSERT_TRUE(WaitUntil([&] { return !prompter.shown.empty(); }, 5000));
  EXPECT_EQ(prompter.shown[0].text, TransferText::kTimeout);
  EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Error);
  EXPECT_FALSE(form().isVisible());
  EXPECT_EQ(link().Link().PortUsers(), 0);
}

TEST_F(ReadWriteFormTest, DeviceThatCannotOpenShowsWhyAndEndsTheOperation) {
  link().UseSimulator(false);
  link().deviceFor = [](const QString &) { return QString("/nonexistent/ttyKT"); };
  const ControllerImage before = main.Work().Image();
  main.Action("ReadAllDataBtn")->trigger();
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_TRUE(prompter.shown[0].text.startsWith("/nonexistent/ttyKT")) << prompter.shown[0].text.toStdString();
  EXPECT_FALSE(form().isVisible());
  EXPECT_EQ(link().Link().PortUsers(), 0);
  EXPECT_TRUE(main.Work().Image() == before);
}

TEST_F(ReadWriteFormTest, DataConnectionMenuShowsDevicesAndTheSimulator) {
  link().deviceFor = [](const QString &com) { return "/dev/test-" + com; };
  QMenu *menu = main.findChild<QMenu *>("DataConnectionMenu");
  ASSERT_TRUE(menu);
  QAction *sim = nullptr;
  for (QAction *a : menu->actions())
    if (a->objectName() == "SimulatorBtn") sim = a;
  ASSERT_TRUE(sim);
  emit menu->aboutToShow();
  EXPECT_EQ(main.Action("COM3Btn")->toolTip(), "/dev/test-COM3");
  EXPECT_TRUE(sim->isChecked());
  main.Action("COM3Btn")->trigger();
  EXPECT_FALSE(link().SimulatorActive());
  EXPECT_FALSE(sim->isChecked());
  EXPECT_EQ(main.ComPort(), "COM3");
  sim->trigger();
  EXPECT_TRUE(link().SimulatorActive());
  EXPECT_EQ(main.ComPort(), "COM3");  // the stored port stays a COM name
  for (const char *item : {"ReadAllDataBtn", "WriteConfigurationBtn", "WriteMachineDataBtn"})
    EXPECT_TRUE(main.Action(item)->isEnabled()) << item;
  EXPECT_EQ(main.Action("WriteMachineDataBtn")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F9));
}

// Between a reply and the next request the window does nothing: the bar,
// the label and the log follow on the next turn of the event loop, while the
// controller answers, and at the end at once.
TEST(ReadWriteFormProgress, ShownAfterEachRequestNotBetweenReplyAndRequest) {
  struct Line : SteppedSimDevice {
    using SteppedSimDevice::SteppedSimDevice;
    std::function<void()> onWrite;
    void Write(const std::uint8_t *data, int n) override {
      if (onWrite) onWrite();
      SteppedSimDevice::Write(data, n);
    }
  };
  ScriptedPrompter prompter;
  Workspace work{prompter};
  MainUnit unit;
  Line line{unit};
  SerialLink link{&line};
  QTemporaryDir dir;
  TReadWriteForm form(work, link);
  form.LogFilePath = dir.filePath("readwrite.log");
  int requests = 0, shownBeforeRequest = 0, behindAfterTurn = 0;
  line.onWrite = [&] {
    ++requests;
    // After the first reply, the engine has moved on and the bar not yet.
    if (requests > 1 && form.ProgressBar->value() == form.Engine().ProgressPosition()) ++shownBeforeRequest;
  };
  ASSERT_TRUE(form.Begin(TransferOperation::ReadConfiguration, false));
  for (int ms = 0; ms < 60000 && form.Engine().Running(); ++ms) {
    const int before = requests;
    line.Run(1);
    QCoreApplication::processEvents();
    if (requests != before && form.Engine().Running() &&
        form.ProgressBar->value() != form.Engine().ProgressPosition())
      ++behindAfterTurn;
  }
  EXPECT_EQ(requests, 37);
  EXPECT_EQ(shownBeforeRequest, 0);
  EXPECT_EQ(behindAfterTurn, 0);
  // The end is shown at once, with the log's last line on disk.
  EXPECT_EQ(form.ProgressLabel->text(), "Completed with success.");
  EXPECT_EQ(form.ProgressBar->value(), form.ProgressBar->maximum());
  EXPECT_EQ(form.ConfirmBtn->text(), "OK");
  QFile log(form.LogFilePath);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray lines = log.readAll();
  EXPECT_TRUE(lines.startsWith(" 0.0 ( 0.0)> Reading Configuration...\n")) << lines.constData();
  EXPECT_TRUE(lines.endsWith("> Completed with success.\n")) << lines.constData();
  form.reject();
  EXPECT_EQ(link.PortUsers(), 0);
}
}  // namespace

TEST_F(ReadWriteFormTest, AnUnpluggedAdapterEndsTheReadWithTheLostConnection) {
  const ControllerImage before = main.Work().Image();
  ASSERT_TRUE(form().Begin(TransferOperation::ReadAllData));
  ASSERT_TRUE(WaitUntil([&] { return form().ProgressBar->value() > 0; }, 5000));
  auto *line = dynamic_cast<SimulatedLine *>(link().ChosenDevice());
  ASSERT_NE(line, nullptr);
  line->Unplug();
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text, "The serial connection was lost.");
  EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Error);
  // The blocks read so far stay: the dialog offers to go on once the
  // adapter is back. Closing it gives up.
  EXPECT_TRUE(form().isVisible());
  EXPECT_TRUE(form().RetryBtn->isVisible());
  form().ConfirmBtn->click();
  EXPECT_FALSE(form().isVisible());
  EXPECT_EQ(link().Link().PortUsers(), 0);
  EXPECT_TRUE(main.Work().Image() == before);
}

TEST_F(ReadWriteFormTest, ChangedBlocksOnlyWritesTheBlockThatDiffers) {
  main.Work().EditImage() = unit().Memory;
  MachineRecord r(main.Work().EditImage(), 5);
  ProgramStep s = r.Step(2, 3);
  s.low = s.low == 77 ? 78 : 77;
  r.SetStep(2, 3, s);
  r.SealProgram(2);
  auto *changedOnly = main.findChild<QAction *>("ChangedOnlyBtn");
  ASSERT_NE(changedOnly, nullptr);
  EXPECT_EQ(changedOnly->text(), "Write changed blocks only");
  EXPECT_TRUE(main.findChild<QMenu *>("ControllerMenu")->actions().contains(changedOnly));
  changedOnly->trigger();
  EXPECT_TRUE(form().ChangedOnly());
  int writes = 0, reads = 0;
  unit().onCommand = [&](const QByteArray &p) {
    writes += p[0] == char(Command::WriteBlock);
    reads += p[0] == char(Command::ReadBlock);
  };
  ASSERT_TRUE(form().Begin(TransferOperation::WriteConfiguration));
  ASSERT_TRUE(WaitForLabel("Completed with success."));
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(reads, 37 + 1);
  EXPECT_EQ(form().windowTitle(), "Verify transfer...");
  EXPECT_TRUE(std::equal(main.Work().Image().data() + 0x40, main.Work().Image().data() + 0x1280,
                         unit().Memory.data() + 0x40));
  form().ConfirmBtn->click();
  QFile log(form().LogFilePath);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("> Changed blocks: 1 of 37\n"));

  // Nothing differs now: nothing is written.
  writes = 0;
  ASSERT_TRUE(form().Begin(TransferOperation::WriteConfiguration));
  ASSERT_TRUE(WaitForLabel("Completed with success."));
  EXPECT_EQ(writes, 0);
  form().ConfirmBtn->click();
  changedOnly->trigger();
  EXPECT_FALSE(form().ChangedOnly());
}

TEST_F(ReadWriteFormTest, ReadAllDataAsksBeforeItDropsUnsavedEdits) {
  main.MarkModified();
  const ControllerImage before = main.Work().Image();
  prompter.Answer(Prompter::Abort);
  main.Action("ReadAllDataBtn")->trigger();
  EXPECT_EQ(prompter.Texts(), QStringList{"The program contains unsaved data!"});
  EXPECT_EQ(prompter.shown[0].defaultButton, Prompter::Abort);
  EXPECT_FALSE(form().isVisible());
  EXPECT_EQ(link().Link().PortUsers(), 0);
  EXPECT_TRUE(main.Work().Modified());
  EXPECT_TRUE(main.Work().Image() == before);

  // Ignore reads, and the read replaces the image.
  prompter.Answer(Prompter::Ignore);
  QTimer::singleShot(0, [&] {
    WaitForLabel("Completed with success.");
    form().ConfirmBtn->click();
  });
  main.Action("ReadAllDataBtn")->trigger();
  EXPECT_EQ(prompter.Texts().size(), 2);
  EXPECT_FALSE(main.Work().Modified());
  EXPECT_EQ(main.Work().Image().Byte(Region::kSoftwareMajor), unit().Memory.Byte(Region::kSoftwareMajor));
}

namespace {
// The transfer dialog on the stepped line: the controller's answers arrive as
// the test moves its clock, and a read block the controller leaves unanswered
// times out as soon as it is sent. The dialog's own timer never runs out by
// itself, so no count below depends on how fast the machine is.
class SteppedReadWriteTest : public ::testing::Test {
 protected:
  static constexpr int kNoRealTimeoutMs = 24 * 3600 * 1000;

  void SetUp() override {
    form.LogFilePath = dir.filePath("readwrite.log");
    unit.onCommand = [this](const QByteArray &p) {
      if (p[0] != char(Command::ReadBlock)) return;
      ++reads;
      const int address = std::uint8_t(p[2]) | (std::uint8_t(p[3]) << 8);
      unit.faults.silent = address == unansweredBlock;
    };
  }
  void Begin(TransferOperation op) {
    ASSERT_TRUE(form.Begin(op));
    form.Engine().SetTimeoutMs(kNoRealTimeoutMs);
    ASSERT_TRUE(form.TimeoutTimer->isActive());
    form.TimeoutTimer->start(kNoRealTimeoutMs);  // the first request's timer too
  }
  // Moves the line a millisecond at a time until `until` holds (at most ten
  // simulated minutes). A request the controller ignores times out at once.
  bool RunUntil(const std::function<bool()> &until) {
    for (int ms = 0; ms < 600000; ++ms) {
      if (until()) return true;
      line.Run(1);
      QCoreApplication::processEvents();
      if (unit.faults.silent && form.TimeoutTimer->isActive()) {
        form.TimeoutTimer->stop();
        form.Engine().Timeout();
      }
    }
    return until();
  }
  bool RunUntilLabel(const QString &text) {
    return RunUntil([&] { return form.ProgressLabel->text() == text; });
  }
  ControllerImage Expected() const {
    ControllerImage expected = unit.Memory;
    FixPeriodYears(expected, QDate::currentDate().year());
    return expected;
  }

  ScriptedPrompter prompter;
  Workspace work{prompter};
  MainUnit unit;
  SteppedSimDevice line{unit};
  SerialLink link{&line};
  QTemporaryDir dir;
  TReadWriteForm form{work, link};
  int unansweredBlock = -1;  // the address of a block the controller ignores
  int reads = 0;             // read block requests the controller received
};
}  // namespace

TEST_F(SteppedReadWriteTest, CancelMidwayLeavesTheImageAsItWas) {
  const ControllerImage before = work.Image();
  Begin(TransferOperation::ReadAllData);
  ASSERT_TRUE(RunUntil([&] { return form.ProgressBar->value() >= 0x800; }));
  ASSERT_TRUE(form.TimeoutTimer->isActive());  // a block is on its way
  form.ConfirmBtn->click();
  EXPECT_FALSE(form.Engine().Running());
  EXPECT_EQ(link.PortUsers(), 0);
  const int sent = reads;
  line.Run(1000);  // replies still on the line go nowhere
  QCoreApplication::processEvents();
  EXPECT_EQ(reads, sent);
  EXPECT_TRUE(work.Image() == before);
  EXPECT_NE(form.ProgressLabel->text(), "Completed with success.");
}

TEST_F(SteppedReadWriteTest, BrokenReadOffersRetryAndGoesOnFromTheFailedBlock) {
  const ControllerImage before = work.Image();
  constexpr int kFailAt = 280 * 128;
  unansweredBlock = kFailAt;
  Begin(TransferOperation::ReadAllData);
  ASSERT_TRUE(RunUntil([&] { return !prompter.shown.empty(); }));
  EXPECT_EQ(prompter.shown[0].text, TransferText::kTimeout);
  EXPECT_EQ(reads, 280 + kMaxSends);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.RetryBtn->isVisible());
  EXPECT_EQ(form.ConfirmBtn->text(), "Cancel");
  EXPECT_TRUE(work.Image() == before);  // nothing taken before every block is there
  EXPECT_EQ(form.Engine().ResumePosition(), kFailAt);

  unansweredBlock = -1;
  reads = 0;
  form.RetryBtn->click();
  EXPECT_FALSE(form.RetryBtn->isVisible());
  ASSERT_TRUE(RunUntilLabel("Completed with success."));
  EXPECT_EQ(reads, 37 + 8);  // the configuration again, then blocks 281 to 288
  EXPECT_TRUE(work.Image() == Expected());
  form.ConfirmBtn->click();
  EXPECT_EQ(link.PortUsers(), 0);
}

// The controller's configuration changes while the dialog offers Retry: the
// image read holds the new configuration, never the blocks kept before.
TEST_F(SteppedReadWriteTest, RetryReadsTheConfigurationAgain) {
  unansweredBlock = 200 * 128;
  Begin(TransferOperation::ReadAllData);
  ASSERT_TRUE(RunUntil([&] { return !prompter.shown.empty(); }));
  ASSERT_TRUE(form.RetryBtn->isVisible());
  unit.Memory.SetByte(0x1100, std::uint8_t(unit.Memory.Byte(0x1100) ^ 0x5A));
  unansweredBlock = -1;
  form.RetryBtn->click();
  ASSERT_TRUE(RunUntilLabel("Completed with success."));
  EXPECT_TRUE(work.Image() == Expected());
  form.ConfirmBtn->click();
}
