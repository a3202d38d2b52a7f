// Every page of the main window and of the tool windows is laid out with no
// clipped caption. With KT750_SCREENSHOT_DIR set (scripts/screenshot does so
// under Xvfb) each page is also written there as a PNG.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>

#include "LayoutCheck.h"
#include "support/ScriptedPrompter.h"
#include "editing/MachineRecord.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/widgets/VerticalTextImage.h"
#include "logs/PeriodYears.h"
#include "sim/lib/MainUnit.h"
#include "tool/logs/DataLogForm.h"
#include "tool/logs/ErrorLogForm.h"
#include "tool/system/AboutForm.h"
#include "tool/system/LoginForm.h"
#include "tool/system/SystemForm.h"
#include "tool/link/DebugForm.h"
#include "tool/link/FileLogForm.h"
#include "tool/link/ModemForm.h"
#include "tool/link/ToolLink.h"
#include "tool/system/EEPROMForm.h"
#include "tool/system/SystemSetupForm.h"
#include "compare/ImageCompare.h"
#include "tool/compare/CompareForm.h"
#include "tool/mainwindow/ReportWindows.h"
#include "tool/report/ServiceReportForm.h"
#include <QTimer>
#include <QTableWidget>
#include <QTemporaryDir>
#include "archive/PlantArchive.h"
#include "tool/archive/PlantHistoryForm.h"

TEST(MainWindowLayout, EveryPageShowsItsCaptionsUnclipped) {
  ScriptedPrompter prompter;
  TMainForm form(&prompter);
  form.FirstActivation(QSize(1366, 768));  // so that showing it keeps this image
  // A machine with long names, inputs, steps and a change stamp.
  MachineRecord r(form.Work().EditImage(), 1);
  r.SetInputName(1, "WWWWWWWWWWWWWWWW");  // 16 of the widest letter
  r.SetInputName(2, "Klarvask(K) Lang");
  r.SetInputName(4, "Hovedvask ekstra");
  for (int k = 1; k <= 5; ++k) r.SetTriggerInput(k, k);
  r.SetInputFilter(2, 5);
  r.SetInputHold(2, 9999);
  r.SetChangeDateTime("12/31/2026    11:59:59 PM");
  r.SetChangeUser("Service");
  r.SetProtocolType(Machine::ProtocolNyborgW3);
  r.SetMaxWeight(199);
  for (int s = 1; s <= 8; ++s) r.SetStep(1, s, ProgramStep{s % 6, s % 2 == 0, s % 6, 250, 100, 200, 250});
  r.SealToolSetup();
  r.SealConfiguration();
  r.SealProgram(1);
  form.ImageReplaced("/tmp/Laundry plant.kt7");
  form.show();
  QApplication::processEvents();
  // Fits a 1366 x 768 laptop screen with room for the frame and a task bar.
  EXPECT_LE(form.minimumSizeHint().width(), 1280);
  EXPECT_LE(form.minimumSizeHint().height(), 680);
  auto *pages = form.findChild<QTabWidget *>("ConfigurationPageControl");
  ASSERT_NE(pages, nullptr);
  const QString dir = qEnvironmentVariable("KT750_SCREENSHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  ASSERT_EQ(form.findChild<QLabel *>("TriggerLockName1")->text(), "WWWWWWWWWWWWWWWW");
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    QApplication::processEvents();
    SCOPED_TRACE(pages->tabText(i).toStdString());
    EXPECT_EQ(ClippedCaptions(&form).join("\n").toStdString(), "");
    if (!dir.isEmpty()) {
      const QString file = QString("%1/main-%2-%3.png").arg(dir).arg(i + 1).arg(pages->widget(i)->objectName());
      EXPECT_TRUE(form.grab().save(file)) << file.toStdString();
    }
  }
  form.close();
}

namespace {
// Lays a tool window out, checks its captions and its size, and writes its
// PNG when screenshots are asked for.
void CheckToolWindow(QWidget *window, const QString &file) {
  window->show();
  // Charts lay themselves out over a few rounds of posted events.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  // Fits a 1366 x 768 laptop screen with room for the frame and a task bar.
  EXPECT_LE(window->width(), 1280);
  EXPECT_LE(window->height(), 680);
  EXPECT_LE(window->minimumSizeHint().width(), 1280);
  EXPECT_LE(window->minimumSizeHint().height(), 680);
  EXPECT_EQ(ClippedCaptions(window).join("\n").toStdString(), "");
  const QString dir = qEnvironmentVariable("KT750_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + "/" + file)) << file.toStdString();
  }
}

// The tool on the built-in controller's memory, as after "Read all data".
void ReadFromSimulator(TMainForm &form) {
  ControllerImage image;
  const QDate today = QDate::currentDate();
  MainUnit::FillDefaultMemory(image, today);
  FixPeriodYears(image, today.year());
  form.Work().ReplaceImage(image, QString());
  form.Work().SetAccessLevel(LevelSuperUser, "Service");
}

// The same for a window the test has shown and laid out itself.
void CheckWindow(QWidget *w, const QString &file) { CheckToolWindow(w, file + ".png"); }
}  // namespace

TEST(MainWindowLayout, DataLogViewWithItsChart) {
  ScriptedPrompter prompter;
  TMainForm form(&prompter);
  ReadFromSimulator(form);
  auto *view = qobject_cast<TDataLogForm *>(form.Window("DataLogForm"));
  ASSERT_NE(view, nullptr);
  view->show();
  view->MachineNoComboBox->setCurrentIndex(3);  // a machine: both groups shown
  {
    SCOPED_TRACE("machine 3");
    CheckToolWindow(view, "datalog-machine.png");
  }
  view->MachineNoComboBox->setCurrentIndex(0);
  view->FromComboBox->setCurrentIndex(12);
  {
    SCOPED_TRACE("all machines, last 12 months");
    CheckToolWindow(view, "datalog-all.png");
  }
  form.Work().NewImage();
  {
    SCOPED_TRACE("empty log");
    CheckToolWindow(view, "datalog-empty.png");
  }
  view->close();
}

TEST(MainWindowLayout, ErrorLogView) {
  ScriptedPrompter prompter;
  TMainForm form(&prompter);
  ReadFromSimulator(form);
  auto *view = qobject_cast<TErrorLogForm *>(form.Window("ErrorLogForm"));
  ASSERT_NE(view, nullptr);
  {
    SCOPED_TRACE("error log");
    CheckToolWindow(view, "errorlog.png");
  }
  view->CurrentErrorStateBtn->setChecked(true);
  {
    SCOPED_TRACE("current error state");
    CheckToolWindow(view, "errorlog-state.png");
  }
  view->close();
}

TEST(ToolWindowLayout, SystemSetupLoginAndAboutShowTheirCaptionsUnclipped) {
  ScriptedPrompter prompter;
  TMainForm form(&prompter);
  // A commissioned controller's image with long texts in every field.
  ControllerImage image;
  MainUnit::FillDefaultMemory(image, QDate(2026, 12, 7));
  image.SetText(Region::kPumpNameBlock, 20, "Hovedvask Sæbe 1", 16);
  image.SealBlock(Region::kPumpNameBlock, Region::kPumpNameBlockSize);
  form.Work().ReplaceImage(image, QString());
  QApplication::processEvents();

  auto *system = qobject_cast<TSystemForm *>(form.Window("SystemForm"));
  ASSERT_NE(system, nullptr);
  system->findChild<QLineEdit *>("SMSText11")->setText(QString(50, 'W'));
  system->findChild<QLineEdit *>("SMSNumber42")->setText("+45123456789012");
  system->findChild<QLineEdit *>("SMSServiceCenter")->setText("+4512345678901");
  system->show();
  auto *pages = system->findChild<QTabWidget *>("SystemPageControl");
  ASSERT_NE(pages, nullptr);
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    SCOPED_TRACE(pages->tabText(i).toStdString());
    CheckWindow(system, QString("system-%1-%2").arg(i + 1).arg(pages->widget(i)->objectName()));
  }
  system->close();

  auto *login = qobject_cast<TLoginForm *>(form.Window("LoginForm"));
  ASSERT_NE(login, nullptr);
  login->Prepare();
  login->UserNameEdit->setText("QZ8+");
  login->PassWordEdit->setText("BCNRSWX3");
  login->OKBtnClick();  // generator mode: the widest the window gets
  login->UserNameEdit->setText("WWWWWW");
  login->show();
  CheckWindow(login, "login");
  login->OKBtnClick();

  auto *about = qobject_cast<TAboutForm *>(form.Window("AboutForm"));
  ASSERT_NE(about, nullptr);
  about->FormActivate();
  about->show();
  CheckWindow(about, "about");
  about->close();
}

// The modem dialog, both traffic logs and the maker's windows, each shown
// over the main window as its menu item shows it.
TEST(ToolWindowLayout, ModemLogAndMakerWindowsShowTheirCaptionsUnclipped) {
  ScriptedPrompter prompter;
  TMainForm form(&prompter);
  ReadFromSimulator(form);
  form.Link()->UseSimulator(true);
  form.show();
  QApplication::processEvents();
  auto *modem = qobject_cast<TModemForm *>(form.Window("ModemForm"));
  auto *debug = qobject_cast<TDebugForm *>(form.Window("DebugForm"));
  auto *fileLog = qobject_cast<TFileLogForm *>(form.Window("FileLogForm"));
  auto *eeprom = qobject_cast<TEEPROMForm *>(form.Window("EEPROMForm"));
  auto *setup = qobject_cast<TSystemSetupForm *>(form.Window("SystemSetupForm"));
  ASSERT_TRUE(modem && debug && fileLog && eeprom && setup);
  modem->PlaceOverMainWindow();
  modem->NumberEdit->setText("004512345678");
  fileLog->FileNameLabel->setText("/home/service/Nordvask/logs/2026-12-12 laundry.txt");
  struct Window {
    QWidget *widget;
    const char *file;
  };
  debug->ShowFromMenu();
  fileLog->ShowFromMenu();
  eeprom->ShowFromMenu();
  setup->ShowFromMenu();
  for (const Window &w : {Window{modem, "modem"}, Window{debug, "log-window"}, Window{fileLog, "file-log"},
                          Window{eeprom, "eeprom"}, Window{setup, "kestrel-system-setup"}}) {
    SCOPED_TRACE(w.file);
    CheckWindow(w.widget, w.file);
    w.widget->close();
  }
  EXPECT_TRUE(prompter.shown.empty()) << prompter.Texts().join("; ").toStdString();
  form.close();
}

TEST(ToolWindowLayout, CompareWindow) {
  ScriptedPrompter prompter;
  TMainForm form(&prompter);
  ReadFromSimulator(form);
  // A file that differs from the controller's image in every kind of way:
  // header, pump names, alarms, SMS texts, machines, steps, logs, loose bytes.
  ControllerImage other = form.Work().Image();
  other.SetText(Region::kSerialNumber, Region::kSerialNumberWidth, "K750420", 7);
  other.SetText(Region::kPumpNameBlock + 40, 20, "Hovedvask Sæbe 3", 16);
  other.SetByte(Region::kSystemSetupBlock + 21, 0x3F);
  other.SetText(Region::SmsBlockOffset(2) + 16, 52, QString(50, 'W'), 51);
  MachineRecord m(other, 3);
  m.SetInputName(2, "Hovedvask ekstra");
  m.SetStep(3, 2, ProgramStep{2, true, 5, 40, 110, 150, 250});
  other.Fill(Region::kErrorLogRegion + 8, 1, 40);
  other.Fill(Region::DataLogPeriodOffset(0), 4, 0xFF);
  other.SetByte(Region::kReserved1280 + 5, 0x42);
  auto *compare = qobject_cast<TCompareForm *>(form.Window("CompareForm"));
  ASSERT_NE(compare, nullptr);
  compare->ShowDifferences(CompareImages(form.Work().Image(), other), "Laundry plant 2026-12-07.kt7");
  ASSERT_GT(compare->ShownRows(), 10);
  {
    SCOPED_TRACE("compare with file");
    CheckToolWindow(compare, "compare.png");
  }
  compare->FilterEdit->setText("machine 3");
  {
    SCOPED_TRACE("filtered");
    CheckToolWindow(compare, "compare-filtered.png");
  }
  compare->close();
}

// The report dialog on its first opening, over a main window placed on a
// 1366 x 768 and on a 1280 x 1024 screen: centred over it, 45 pixels below
// its top, on the screen, captions whole.
TEST(ToolWindowLayout, ServiceReportDialog) {
  for (const QSize screen : {QSize(1366, 768), QSize(1280, 1024)}) {
    SCOPED_TRACE(screen.width());
    ScriptedPrompter prompter;
    TMainForm form(&prompter);
    form.FirstActivation(screen);
    ReadFromSimulator(form);
    form.show();
    QApplication::processEvents();
    auto *dialog = qobject_cast<TServiceReportForm *>(form.Window("ServiceReportForm"));
    ASSERT_NE(dialog, nullptr);
    QRect placed;
    QPoint at;
    QTimer::singleShot(0, dialog, [&] {
      placed = dialog->frameGeometry();
      at = dialog->pos();
      CheckToolWindow(dialog, QString("service-report-%1.png").arg(screen.width()));
      dialog->CancelBtn->click();
    });
    ExportReportBtnClick(&form, dialog, QDate::currentDate());
    const QRect main = form.frameGeometry();
    EXPECT_EQ(at.y(), main.top() + 45);
    EXPECT_NEAR(placed.center().x(), main.center().x(), 2);  // the frame is added after the placing
    EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(placed)) << placed.x() << "," << placed.y();
    EXPECT_TRUE(prompter.saveDialogs.empty());
  }
}

TEST(ToolWindowLayout, PlantHistoryWindow) {
  QTemporaryDir dir;
  const QString path = dir.filePath("archive.sqlite");
  {
    // Three plants, the widest texts a snapshot row holds.
    PlantArchive archive;
    ASSERT_TRUE(archive.Open(path, nullptr));
    ControllerImage image;
    MainUnit::FillDefaultMemory(image, QDate(2026, 12, 13));
    const char *actions[] = {ArchiveAction::kRead, ArchiveAction::kBeforeWrite, ArchiveAction::kWriteChanged,
                             ArchiveAction::kCompare, ArchiveAction::kWriteMachines, ArchiveAction::kSystemReset};
    for (const char *serial : {"K750417", "K750420", "WWWWWWW"}) {
      image.SetText(Region::kSerialNumber, Region::kSerialNumberWidth, serial, 7);
      for (int i = 0; i < 14; ++i) {
        ArchiveEvent e;
        e.when = QDateTime(QDate(2026, 1 + i % 12, 10 + i), QTime(8 + i, 4, 5));
        e.action = actions[i % 6];
        e.user = i % 2 ? "Service" : "Jensen Wwwwwww";
        e.connection = i % 3 ? "COM1" : "modem +4512345678";
        image.SetByte(Region::kReserved1280, std::uint8_t(i));
        ASSERT_TRUE(archive.Store(image, e, nullptr));
      }
    }
  }
  for (const QSize screen : {QSize(1366, 768), QSize(1280, 1024)}) {
    SCOPED_TRACE(screen.width());
    ScriptedPrompter prompter;
    TMainForm form(&prompter);
    form.FirstActivation(screen);
    ReadFromSimulator(form);
    form.Work().SetArchiveFile(path);
    form.show();
    QApplication::processEvents();
    form.findChild<QAction *>("PlantHistoryBtn")->trigger();
    auto *history = form.findChild<TPlantHistoryForm *>("PlantHistoryForm");
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->PlantTable->rowCount(), 3);
    ASSERT_EQ(history->SnapshotTable->rowCount(), 14);
    history->SelectSnapshots({0, 3});
    QApplication::processEvents();
    const QRect placed = history->frameGeometry();
    const QRect main = form.frameGeometry();
    EXPECT_EQ(history->pos().y(), main.top() + 45);
    EXPECT_NEAR(placed.center().x(), main.center().x(), 2);
    EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    CheckToolWindow(history, QString("plant-history-%1.png").arg(screen.width()));
    EXPECT_TRUE(prompter.shown.empty());
    history->close();
  }
}
