// The maker's "Kestrel system setup": the whole "System reset" against the
// built-in controller, and its time-out paths driven by hand.
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTimer>

#include "image/ControllerImage.h"
#include "link/Commands.h"
#include "sim/lib/MainUnit.h"
#include "support/ScriptedPrompter.h"
#include "support/WaitUntil.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"
#include "tool/link/WaitForm.h"
#include "tool/system/SystemSetupForm.h"

namespace {
// A reply frame's bytes as the receiver hands them over: payload, checksum.
QByteArray Reply(const QByteArray &payload) {
  std::uint8_t sum = 0;
  for (char c : payload) sum = std::uint8_t(sum + std::uint8_t(c));
  return payload + char(std::uint8_t(0xFF - sum));
}

class SystemSetupFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main.NewImage();
    main.Link()->UseSimulator(true);
    rw().LogFilePath = dir.filePath("readwrite.log");
    form = qobject_cast<TSystemSetupForm *>(main.Window("SystemSetupForm"));
    ASSERT_NE(form, nullptr);
    form->now = [] { return QDateTime(QDate(2026, 12, 12), QTime(10, 0, 5)); };
    form->random = [] { return 0x00011234u; };
    form->writeSystemSetup = [this] {
      ++writes;
      rw().Begin(TransferOperation::WriteSystemSetup, true);
    };
    unit().onCommand = [this](const QByteArray &p) { commands << p.toHex(' '); };
    QObject::connect(form->WaitForm->ProgressBar, &QProgressBar::valueChanged, [this](int v) { progress << v; });
    main.Action("SystemSetupBtn")->trigger();
    ASSERT_TRUE(form->isVisible());
  }
  void TearDown() override {
    rw().done(0);
    form->close();
  }
  TReadWriteForm &rw() { return main.Link()->ReadWriteForm(); }
  MainUnit &unit() { return main.Link()->Simulator(); }
  SerialLink &link() { return main.Link()->Link(); }
  void Frame(const QByteArray &payload) {
    const QByteArray f = Reply(payload);
    form->HandleReplyFrame(reinterpret_cast<const std::uint8_t *>(f.constData()), int(f.size()));
  }
  void Identity(const QString &serial, const QString &year, const QString &week) {
    form->SerialEdit->setText(serial);
    form->YearEdit->setText(year);
    form->WeekEdit->setText(week);
  }

  QTemporaryDir dir;
  ScriptedPrompter prompter;
  TMainForm main{&prompter};
  TSystemSetupForm *form = nullptr;
  QStringList commands;
  QList<int> progress;
  int writes = 0;
};

TEST_F(SystemSetupFormTest, SystemResetSetsTheClockDeletesTheLogAndWritesTheNewSetup) {
  // Activation shows the image's identity.
  EXPECT_EQ(form->SerialEdit->text(), main.Work().Image().Text(Region::kSerialNumber, 8));
  main.Work().EditImage().SetByte(Region::kSoftwareMajor, 9);  // gone after the reset
  Identity("1234567", "2026", "52");
  form->SystemResetBtn->click();
  EXPECT_EQ(form->SystemDateEdit->text(), "12-12-2026");
  EXPECT_EQ(form->SystemTimeEdit->text(), "10:00:05");
  ASSERT_TRUE(WaitUntil([this] { return rw().ProgressLabel->text() == "Completed with success."; }, 20000))
      << prompter.Texts().join("; ").toStdString() << " " << rw().ProgressLabel->text().toStdString();
  EXPECT_TRUE(prompter.shown.empty()) << prompter.Texts().join("; ").toStdString();

  // The clock exactly as the PC has it (2026 is 2 modulo 4), both delete
  // commands with the key and the key XOR 0xAA55, 23 progress steps.
  ASSERT_GE(commands.size(), 3);
  EXPECT_EQ(commands[0], "48 05 00 10 92 12");
  EXPECT_EQ(commands[1], "0a 00 34 12");
  EXPECT_EQ(commands[2], "0a 00 61 b8");
  progress.removeAll(0);  // the bar's start
  EXPECT_EQ(progress.size(), 23);
  EXPECT_EQ(progress.last(), 23);
  EXPECT_FALSE(form->WaitForm->isVisible());
  EXPECT_EQ(writes, 1);
  // 4,096 bytes written and read back, then the end of the transfer.
  EXPECT_EQ(commands.filter(QRegularExpression("^04 80 ")).size(), 32);
  EXPECT_EQ(commands.filter(QRegularExpression("^03 80 ")).size(), 32);
  EXPECT_EQ(commands.last(), "05");

  // The new image carries the identity; the controller has it too.
  const ControllerImage &image = main.Work().Image();
  const QByteArray identity = QByteArray::fromHex("31323334353637" "00" "ea07" "34");
  for (int i = 0; i < identity.size(); ++i) {
    EXPECT_EQ(image.Byte(0x000C + i), std::uint8_t(identity[i])) << i;
    EXPECT_EQ(unit().Memory.Byte(0x000C + i), std::uint8_t(identity[i])) << i;
  }
  EXPECT_NE(image.Byte(Region::kSoftwareMajor), 9);
  for (int a = 0; a < 0x1000; ++a) ASSERT_EQ(unit().Memory.Byte(a), image.Byte(a)) << a;
  EXPECT_FALSE(form->SequenceRunning());

  // A second reset waits for the clock acknowledgement like the first; an
  // empty serial writes eight zero bytes.
  rw().done(0);
  commands.clear();
  Identity("", "2026", "1");
  form->SystemResetBtn->click();
  EXPECT_EQ(form->ResponseTimer->interval(), 1000);
  EXPECT_TRUE(form->ResponseTimer->isActive());
  ASSERT_TRUE(WaitUntil([this] { return writes == 2; }, 10000));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(main.Work().Image().Byte(0x000C + i), 0) << i;
}

TEST_F(SystemSetupFormTest, BadIdentityOrKeptChangesStopBeforeAnythingIsReset) {
  const ControllerImage before = main.Work().Image();
  Identity("1234567", "20x6", "52");
  form->SystemResetBtn->click();
  EXPECT_EQ(prompter.Texts(), QStringList{"'20x6' is not a valid integer value"});
  Identity("1234567", "2026", "");
  form->SystemResetBtn->click();
  EXPECT_EQ(prompter.Texts().last(), "'' is not a valid integer value");
  QApplication::processEvents();
  EXPECT_TRUE(commands.isEmpty());
  EXPECT_FALSE(link().PortUsers() & PortUserSystemSetup);
  EXPECT_TRUE(main.Work().Image() == before);

  // Unsaved changes kept: the clock is set, nothing is deleted or written,
  // and the port stays claimed until the window closes.
  main.Work().MarkModified();
  prompter.Answer(Prompter::Abort);
  Identity("1234567", "2026", "52");
  form->SystemResetBtn->click();
  ASSERT_TRUE(WaitUntil([this] { return !form->SequenceRunning(); }, 3000));
  EXPECT_EQ(prompter.Texts().last(), "The program contains unsaved data!");
  QApplication::processEvents();
  EXPECT_EQ(commands.size(), 1);
  EXPECT_TRUE(main.Work().Image() == before);
  EXPECT_TRUE(link().PortUsers() & PortUserSystemSetup);
  form->CloseBtn->click();
  EXPECT_FALSE(link().PortUsers() & PortUserSystemSetup);
}

TEST_F(SystemSetupFormTest, EachMissingAnswerEndsWithTheMessageAndReleasesThePort) {
  unit().faults.silent = true;  // the steps are driven here
  auto expectFailure = [this](const char *step) {
    SCOPED_TRACE(step);
    form->ResponseTimerTimer();
    EXPECT_EQ(prompter.Texts().last(), "No response from KT750 controller.");
    EXPECT_FALSE(form->WaitForm->isVisible());
    EXPECT_FALSE(link().PortUsers() & PortUserSystemSetup);
    EXPECT_EQ(form->ResetState, TSystemSetupForm::ResetClock);
    EXPECT_FALSE(form->SequenceRunning());
  };
  Identity("7654321", "2025", "3");
  form->SystemResetBtn->click();
  expectFailure("clock");
  EXPECT_EQ(main.Work().Image().Text(Region::kSerialNumber, 8) == "7654321", false);

  form->SystemResetBtn->click();
  form->HandleAck();  // the clock
  EXPECT_EQ(form->ResetState, TSystemSetupForm::ResetFirstDelete);
  EXPECT_TRUE(form->WaitForm->isVisible());
  EXPECT_EQ(form->WaitForm->Label1->text(), "Deleting Data log.");
  EXPECT_EQ(form->ResponseTimer->interval(), 1000);
  EXPECT_EQ(main.Work().Image().Text(Region::kSerialNumber, 8), "7654321");  // reset by then
  expectFailure("first delete command");

  form->SystemResetBtn->click();
  form->HandleAck();
  form->HandleAck();  // the first delete command
  EXPECT_EQ(form->ResetState, TSystemSetupForm::ResetDeleting);
  EXPECT_EQ(form->ResponseTimer->interval(), 25000);
  Frame(QByteArray::fromHex("0a05"));
  EXPECT_EQ(form->WaitForm->ProgressBar->value(), 18);
  Frame(QByteArray::fromHex("0a05") + char(1));  // a damaged frame is not taken
  EXPECT_EQ(form->WaitForm->ProgressBar->value(), 18);
  expectFailure("deletion");

  // An acknowledgement of the second delete command leaves the supervision
  // running; the last progress frame ends it, and 100 ms later the write
  // starts.
  form->SystemResetBtn->click();
  form->HandleAck();
  form->HandleAck();
  form->HandleAck();
  EXPECT_TRUE(form->ResponseTimer->isActive());
  EXPECT_EQ(form->ResponseTimer->interval(), 25000);
  EXPECT_EQ(form->ResetState, TSystemSetupForm::ResetDeleting);
  Frame(QByteArray::fromHex("0a00"));
  EXPECT_EQ(form->ResetState, TSystemSetupForm::ResetDeleted);
  EXPECT_EQ(form->ResponseTimer->interval(), 100);
  EXPECT_TRUE(form->ResponseTimer->isActive());
  form->HandleAck();  // the pause runs out all the same
  EXPECT_TRUE(form->ResponseTimer->isActive());
  form->ResponseTimer->stop();
  form->ResponseTimerTimer();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(form->ResetState, TSystemSetupForm::ResetClock);

  // A clock reply is shown; acknowledgements outside a sequence start nothing.
  Frame(QByteArray::fromHex("47" "59" "30" "23" "d1" "12"));
  EXPECT_EQ(form->SystemTimeEdit->text(), "23:30:59");
  EXPECT_EQ(form->SystemDateEdit->text(), "11-12-2027");
  const int boxes = int(prompter.shown.size());
  form->HandleAck();
  EXPECT_EQ(int(prompter.shown.size()), boxes);
  EXPECT_EQ(form->ResetState, TSystemSetupForm::ResetClock);
  EXPECT_FALSE(form->ResponseTimer->isActive());
}
}  // namespace
