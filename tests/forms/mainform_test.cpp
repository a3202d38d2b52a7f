// The main window's life cycle: first activation, title, load, save, close.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <cstring>

#include "app/Settings.h"
#include "editing/MachineRecord.h"
#include "check/ImageCheck.h"
#include "image/ImageFile.h"
#include "support/ScriptedPrompter.h"
#include "system/Login.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"
#include "tool/mainwindow/MainForm.h"

namespace {
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
  }
  void TearDown() override { QDir::setCurrent(previous_); }

  // A form after its first activation on a 1,600 x 1,000 screen.
  std::unique_ptr<TMainForm> Started() {
    auto form = std::make_unique<TMainForm>(&prompter);
    form->FirstActivation(QSize(1600, 1000));
    return form;
  }
  QString WriteFile(const QString &name, const QByteArray &bytes) {
    QFile f(dir_.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  static QByteArray Bytes(const ControllerImage &image) {
    return QByteArray(reinterpret_cast<const char *>(image.data()), ControllerImage::kSize);
  }
  static ControllerImage NewImageBytes() {
    ControllerImage image;
    ResetImage(image);
    return image;
  }
  void WriteIni(const QString &key, const QVariant &value) {
    QSettings ini(dir_.filePath("KT750.ini"), QSettings::IniFormat);
    ini.setValue("Common/" + key, value);
  }

  ScriptedPrompter prompter;
  QTemporaryDir dir_;
  QString previous_;
};
}  // namespace

TEST_F(MainFormTest, FirstActivationMakesANewImageAndRestoresSettings) {
  WriteIni("Left", 900);
  WriteIni("Top", 50);
  WriteIni("ComPort", "COM3");
  WriteIni("UserName", "Per");
  WriteIni("LastFile", "/x/y.kt7");
  auto form = Started();
  EXPECT_EQ(form->windowTitle(), "Nordvask - New");
  EXPECT_EQ(form->Work().Image(), NewImageBytes());
  // 900 + the window's width > 1600: centred (the rule's own cases are in
  // the settings unit test).
  ASSERT_GT(900 + form->width(), 1600);
  EXPECT_EQ(form->x(), (1600 - form->width()) / 2);
  EXPECT_EQ(form->y(), 50);
  EXPECT_EQ(form->ComPort(), "COM3");
  EXPECT_TRUE(form->Action("COM3Btn")->isChecked());
  EXPECT_FALSE(form->Action("COM1Btn")->isChecked());
  EXPECT_EQ(form->Work().LoginUserName(), "Per");
  EXPECT_EQ(form->Work().CurrentFile(), "/x/y.kt7");
  EXPECT_TRUE(prompter.shown.empty());
  // Later activations do nothing.
  form->MarkModified();
  form->FirstActivation(QSize(1600, 1000));
  EXPECT_TRUE(form->Work().Modified());
}

TEST_F(MainFormTest, LowerCaseComPortAndSmallScreen) {
  WriteIni("ComPort", "com3");
  WriteIni("Left", 900);
  auto form = std::make_unique<TMainForm>(&prompter);
  form->resize(800, 600);
  form->FirstActivation(QSize(700, 500));
  EXPECT_EQ(form->ComPort(), "COM1");
  EXPECT_TRUE(form->Action("COM1Btn")->isChecked());
  EXPECT_EQ(form->x(), 0);
  EXPECT_EQ(form->y(), 0);
}

TEST_F(MainFormTest, PortItemCaptionWithoutAccelerator) {
  auto form = Started();
  form->Action("COM2Btn")->setText("CO&M2");
  form->ComBtnClick(2);
  EXPECT_EQ(form->ComPort(), "COM2");
  EXPECT_TRUE(form->Action("COM2Btn")->isChecked());
}

TEST_F(MainFormTest, ModifiedMarkIsAddedOnceAndNotWhileStoring) {
  auto form = Started();
  {
    Workspace::StoringScope storing(form->Work());
    form->MarkModified();
    EXPECT_EQ(form->windowTitle(), "Nordvask - New");
    EXPECT_FALSE(form->Work().Modified());
  }
  form->MarkModified();
  form->MarkModified();
  EXPECT_EQ(form->windowTitle(), "Nordvask - New*");
  EXPECT_TRUE(form->Work().Modified());
}

TEST_F(MainFormTest, LoadTakesAFileAfterTheChecks) {
  auto form = Started();
  ControllerImage headerOnly;
  std::memcpy(headerOnly.data(), kHeaderMagic, 9);
  const QString path = WriteFile("zero.kt7", Bytes(headerOnly));
  prompter.AnswerFile(path);
  form->LoadBtnClick();  // every message answered with Ignore
  ASSERT_EQ(prompter.openDialogs.size(), 1u);
  EXPECT_EQ(prompter.openDialogs[0].title, "Load Nordvask Level program.");
  EXPECT_EQ(prompter.openDialogs[0].filter, "KT750 Program (*.kt7)|*.kt7|Any file (*.*)|*.*");
  EXPECT_EQ(prompter.openDialogs[0].defaultExtension, ".kt7");
  // 49 integrity messages, then the system setup editor shows the image and
  // finds its Miele keyboard texts unsealed.
  ASSERT_EQ(prompter.shown.size(), 50u);
  EXPECT_EQ(prompter.shown[0].text, "System setup: Checksum error");
  EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Error);
  EXPECT_EQ(prompter.shown[49].text, "Checksum error:\nMiele keyboard text.");
  EXPECT_EQ(prompter.shown[49].icon, Prompter::Icon::Warning);
  // Enter held through the messages would have pressed Abort at the first.
  for (const ScriptedPrompter::Shown &s : prompter.shown) EXPECT_EQ(s.defaultButton, Prompter::Abort) << s.text.toStdString();
  EXPECT_EQ(form->Work().Image(), headerOnly);
  EXPECT_EQ(form->windowTitle(), "Nordvask - zero.kt7");
  EXPECT_EQ(form->Work().CurrentFile(), path);
}

TEST_F(MainFormTest, LoadThatIsAbortedOrFailsKeepsTheImage) {
  auto form = Started();
  MachineRecord(form->Work().EditImage(), 1).SetFlushTime(42);  // what the user sees now
  const ControllerImage shown = form->Work().Image();
  const QString title = form->windowTitle();

  ControllerImage headerOnly;
  std::memcpy(headerOnly.data(), kHeaderMagic, 9);
  ControllerImage badHeader = NewImageBytes();
  badHeader.SetByte(6, 1);
  const QByteArray good = Bytes(NewImageBytes());
  struct Case {
    const char *name;
    QString path;  // empty: the dialog is cancelled
    QStringList texts;
  };
  const Case cases[] = {
      {"cancelled", QString(), {}},
      {"short", WriteFile("short.kt7", good.left(36863)), {"Invalid file size!"}},
      {"missing", dir_.filePath("missing.kt7"), {}},
      {"aborted", WriteFile("zero.kt7", Bytes(headerOnly)), {"System setup: Checksum error"}},
      {"header", WriteFile("header.kt7", Bytes(badHeader)), {"Unknown header information"}},
  };
  for (const Case &c : cases) {
    prompter.shown.clear();
    prompter.AnswerFile(c.path);
    prompter.Answer(Prompter::Abort);
    form->LoadBtnClick();
    EXPECT_EQ(form->Work().Image(), shown) << c.name;
    EXPECT_EQ(form->windowTitle(), title) << c.name;
    EXPECT_EQ(form->Work().CurrentFile(), QString()) << c.name;
    if (QString(c.name) == "missing") {
      ASSERT_EQ(prompter.shown.size(), 1u);
      EXPECT_TRUE(prompter.shown[0].text.contains("missing.kt7"));
      EXPECT_EQ(prompter.shown[0].buttons, Prompter::Ok);
    } else {
      EXPECT_EQ(prompter.Texts(), c.texts) << c.name;
    }
    prompter = ScriptedPrompter();
  }
}

TEST_F(MainFormTest, LoadAcceptsALongerFileAndAsksAboutUnsavedData) {
  auto form = Started();
  ControllerImage image = NewImageBytes();
  MachineRecord(image, 2).SetFlushTime(77);
  MachineRecord(image, 2).SealConfiguration();
  const QString path = WriteFile("long.kt7", Bytes(image) + QByteArray(40000 - 36864, '\x55'));
  form->MarkModified();
  // Abort keeps the unsaved data and shows no file dialog.
  prompter.Answer(Prompter::Abort);
  form->LoadBtnClick();
  EXPECT_EQ(prompter.Texts(), QStringList{"The program contains unsaved data!"});
  EXPECT_EQ(prompter.shown[0].defaultButton, Prompter::Abort);  // Enter keeps the edits
  EXPECT_TRUE(prompter.openDialogs.empty());
  EXPECT_TRUE(form->Work().Modified());
  // Ignore goes on.
  prompter.Answer(Prompter::Ignore);
  prompter.AnswerFile(path);
  form->LoadBtnClick();
  EXPECT_EQ(form->Work().Image(), image);
  EXPECT_FALSE(form->Work().Modified());
  EXPECT_EQ(form->windowTitle(), "Nordvask - long.kt7");
}

TEST_F(MainFormTest, SaveWritesTheImageAndReportsFailures) {
  auto form = Started();
  form->MarkModified();
  const QString path = dir_.filePath("saved.kt7");
  prompter.AnswerFile(path);
  EXPECT_TRUE(form->SaveBtnClick());
  ASSERT_EQ(prompter.saveDialogs.size(), 1u);
  EXPECT_EQ(prompter.saveDialogs[0].title, "Save Nordvask Level program");
  EXPECT_EQ(prompter.saveDialogs[0].defaultExtension, "kt7");
  EXPECT_TRUE(prompter.saveDialogs[0].confirmOverwrite);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), Bytes(form->Work().Image()));
  EXPECT_FALSE(form->Work().Modified());
  EXPECT_EQ(form->windowTitle(), "Nordvask - saved.kt7");
  EXPECT_EQ(form->Work().CurrentFile(), path);

  form->MarkModified();
  prompter.AnswerFile(dir_.filePath("no/such/dir/x.kt7"));
  EXPECT_FALSE(form->SaveBtnClick());
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Error);
  EXPECT_TRUE(form->Work().Modified());
  EXPECT_EQ(form->Work().CurrentFile(), path);
  EXPECT_EQ(form->windowTitle(), "Nordvask - saved.kt7*");
}

TEST_F(MainFormTest, CloseQueryNeverRefusesAndWritesSettings) {
  struct Case {
    const char *name;
    bool modified;
    Prompter::Button answer;
    bool saveDialog;
  };
  const Case cases[] = {{"unmodified", false, Prompter::Yes, false},
                        {"no", true, Prompter::No, false},
                        {"yes, cancelled", true, Prompter::Yes, true}};
  for (const Case &c : cases) {
    QFile::remove(dir_.filePath("KT750.ini"));
    prompter = ScriptedPrompter();
    auto form = Started();
    form->findChild<QLabel *>("ProgramUserName")->setText("Eva");
    form->show();
    if (c.modified) form->MarkModified();
    prompter.Answer(c.answer);
    EXPECT_TRUE(form->close()) << c.name;
    EXPECT_EQ(prompter.Texts(), c.modified ? QStringList{"Contains unsaved data.\n\nSave before exit?"}
                                           : QStringList{})
        << c.name;
    if (c.modified) {
      EXPECT_EQ(prompter.shown[0].buttons, Prompter::Yes | Prompter::No);
      EXPECT_EQ(prompter.shown[0].defaultButton, Prompter::Yes);  // Enter saves
    }
    EXPECT_EQ(prompter.saveDialogs.size(), c.saveDialog ? 1u : 0u) << c.name;
    EXPECT_EQ(ReadSettings(dir_.filePath("KT750.ini")).userName, "Eva") << c.name;
  }
}

TEST_F(MainFormTest, FunctionKeysRunTheirMenuItems) {
  auto form = Started();
  form->show();
  QTest::keyClick(form.get(), Qt::Key_F2);
  EXPECT_EQ(prompter.openDialogs.size(), 1u);
  QTest::keyClick(form.get(), Qt::Key_F3);
  EXPECT_EQ(prompter.saveDialogs.size(), 1u);
  // F10 reaches the I/O test's item (which then finds no device here).
  QSignalSpy ioTest(form->Action("IOTestBtn"), &QAction::triggered);
  QTest::keyClick(form.get(), Qt::Key_F10);
  EXPECT_EQ(ioTest.count(), 1);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_TRUE(prompter.shown[0].text.startsWith("/dev/ttyUSB0: ")) << prompter.shown[0].text.toStdString();
  // F4 opens the data log view.
  QTest::keyClick(form.get(), Qt::Key_F4);
  QWidget *dataLog = form->findChild<QWidget *>("DataLogForm");
  ASSERT_NE(dataLog, nullptr);
  EXPECT_TRUE(dataLog->isVisible());
  dataLog->close();
}

// Every function key and shortcut of the main window at every access level
// (and before the first login, when the menus are as built): whether the
// key reached its item's handler. F7 only reads the image and runs at every
// level; the two writes are refused below the Service level with one notice.
TEST_F(MainFormTest, FunctionKeysPassTheAccessCheckOfTheirItems) {
  auto form = Started();
  form->show();
  struct Key {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char *item;
  } keys[] = {
      {Qt::Key_F2, Qt::NoModifier, "LoadBtn"},
      {Qt::Key_F3, Qt::NoModifier, "SaveBtn"},
      {Qt::Key_F4, Qt::NoModifier, "DataLogBtn"},
      {Qt::Key_F6, Qt::NoModifier, "ErrorLogBtn"},
      {Qt::Key_F7, Qt::NoModifier, "CheckAllProgramsBtn"},
      {Qt::Key_F8, Qt::NoModifier, "ReadAllDataBtn"},
      {Qt::Key_F9, Qt::NoModifier, "WriteConfigurationBtn"},
      {Qt::Key_F9, Qt::ShiftModifier, "WriteMachineDataBtn"},
      {Qt::Key_F10, Qt::NoModifier, "IOTestBtn"},
      {Qt::Key_F12, Qt::NoModifier, "SetupBtn"},
      {Qt::Key_D, Qt::AltModifier | Qt::ShiftModifier, "ServiceLogWindowBtn"},
      {Qt::Key_F, Qt::AltModifier | Qt::ShiftModifier, "ServiceFileLogBtn"},
  };
  // The handlers are replaced by counters (the real ones open windows,
  // dialogs and transfers); an item not built would not count either.
  QHash<QString, int> ran;
  for (const Key &k : keys) {
    QAction *a = form->Action(k.item);
    ASSERT_NE(a, nullptr) << k.item;
    QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
    QObject::connect(a, &QAction::triggered, form.get(), [&ran, k] { ++ran[k.item]; });
  }
  const auto isWrite = [](const QString &item) {
    return item == "WriteConfigurationBtn" || item == "WriteMachineDataBtn";
  };
  struct Level {
    const char *name;
    int level;  // -1: no login yet
  } levels[] = {
      {"before login", -1}, {"none", LevelNone}, {"service", LevelService},
      {"super user", LevelSuperUser}, {"maker", LevelMaker},
  };
  for (const Level &l : levels) {
    if (l.level >= 0) form->Work().SetAccessLevel(AccessLevelValue(l.level), "Jensen");
    for (const Key &k : keys) {
      SCOPED_TRACE(std::string(l.name) + " " + k.item);
      const bool refused = l.level == LevelNone && isWrite(k.item);
      ran.clear();
      prompter.shown.clear();
      if (refused) prompter.Answer(Prompter::Ok);
      QTest::keyClick(form.get(), Qt::Key(k.key), k.modifiers);
      EXPECT_EQ(ran.value(k.item), refused ? 0 : 1);
      EXPECT_EQ(ran.size(), refused ? 0 : 1);  // no other item ran
      if (refused) {
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, Login::kWriteNeedsServiceLogin);
        EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Information);
      } else {
        EXPECT_TRUE(prompter.shown.empty());
      }
    }
  }
}
// Start-up builds the main window only: each tool window is built when it is
// first opened. The settings of windows never opened are written back as
// they were read.
TEST_F(MainFormTest, StartUpBuildsNoToolWindowAndKeepsTheSettingsOfThoseNeverOpened) {
  WriteIni("LastModem", "004512345678");
  WriteIni("LastDataLogExport", dir_.filePath("log.csv"));
  WriteIni("ArchiveFile", dir_.filePath("team.sqlite"));
  WriteIni("ArchiveBackup", false);
  auto form = Started();
  form->show();
  QApplication::processEvents();
  for (const char *name : {"SystemForm", "LoginForm", "AboutForm", "ModemForm", "DebugForm", "FileLogForm",
                           "EEPROMForm", "SystemSetupForm", "CompareForm", "PlantHistoryForm", "ServiceReportForm",
                           "IOTestForm", "DataLogForm", "ErrorLogForm", "ReadWriteForm"})
    EXPECT_EQ(form->BuiltWindow(name), nullptr) << name;
  // The transfer dialog, built later, takes the level granted before and
  // keeps its log in the working directory of the start.
  form->Work().SetAccessLevel(LevelMaker, "Kestrel");
  const QString started = QDir::currentPath();
  QDir::setCurrent(QDir::tempPath());
  EXPECT_EQ(form->Link()->ReadWriteForm().AccessLevel, LevelMaker);
  EXPECT_EQ(form->Link()->ReadWriteForm().LogFilePath, QDir(started).filePath("readwrite.log"));
  QDir::setCurrent(started);
  EXPECT_TRUE(form->close());
  const AppSettings s = ReadSettings(dir_.filePath("KT750.ini"));
  EXPECT_EQ(s.lastModem, "004512345678");
  EXPECT_EQ(s.lastDataLogExport, dir_.filePath("log.csv"));
  EXPECT_EQ(s.archiveFile, dir_.filePath("team.sqlite"));
  EXPECT_FALSE(s.archiveBackup);
}

// Some window managers (or none, under xvfb-run) never activate the window:
// the first show does the first activation's work.
TEST_F(MainFormTest, ShowAloneFillsTheWindow) {
  TMainForm form(&prompter);
  form.show();  // no event loop, no activation
  EXPECT_EQ(form.windowTitle(), "Nordvask - New");
  EXPECT_EQ(form.Work().Image(), NewImageBytes());
  EXPECT_EQ(form.Work().SelectedMachine(), 1);
  EXPECT_EQ(form.Work().SelectedProgram(), 1);
  EXPECT_FALSE(form.findChild<QLabel *>("TriggerLockName1")->text().isEmpty());
  EXPECT_TRUE(prompter.shown.empty());
}

// The position clamp uses the size the window has on the screen, after the
// new image filled its controls and the layouts settled.
TEST_F(MainFormTest, PositionClampUsesTheLaidOutWidth) {
  for (const int left : {300, 900}) {
    SCOPED_TRACE(left);
    WriteIni("Left", left);
    TMainForm form(&prompter);
    form.FirstActivation(QSize(1366, 768));
    const int placed = form.x();
    form.show();
    QApplication::processEvents();
    const int width = form.width();
    ASSERT_LT(width, 1366);
    EXPECT_EQ(form.x(), placed);
    EXPECT_GE(placed, 0);
    EXPECT_LE(placed + form.frameGeometry().width(), 1366);
    EXPECT_EQ(placed, (1366 - width) / 2);  // both lie past the right edge at the window's real width
  }
}

// As the program starts it: shown without an explicit first activation. The
// first show activates the window (new image, settings) and it takes the
// size and place the explicit activation gives.
TEST_F(MainFormTest, FirstShowActivatesAsTheExplicitActivationDoes) {
  WriteIni("Left", 40);
  WriteIni("Top", 30);
  TMainForm activated(&prompter);
  activated.FirstActivation();
  TMainForm shown(&prompter);
  shown.show();
  QApplication::processEvents();
  EXPECT_EQ(shown.Work().Image(), NewImageBytes());
  EXPECT_EQ(shown.size(), activated.size());
  EXPECT_EQ(shown.pos(), activated.pos());
}
