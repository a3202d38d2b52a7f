// The login window and the access levels it decides, and the About window,
// offscreen in the main window's workspace.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/ProgramInfo.h"
#include "check/ImageCheck.h"
#include "compare/ImageCompare.h"
#include "support/ScriptedPrompter.h"
#include "system/Login.h"
#include "tool/compare/CompareForm.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"
#include "tool/system/AboutForm.h"
#include "tool/system/LoginForm.h"
#include "tool/mainwindow/SystemWindows.h"

namespace {
class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override { main.NewImage(); }

  TLoginForm &login() { return *qobject_cast<TLoginForm *>(main.Window("LoginForm")); }
  // Opens the login window, types name and password and presses OK.
  void LogIn(const QString &name, const QString &password) {
    login().Prepare();
    login().UserNameEdit->setText(name);
    login().PassWordEdit->setText(password);
    login().OKBtnClick();
  }
  QString UserLabel() { return main.findChild<QLabel *>("ProgramUserName")->text(); }
  bool Shown(const QString &item) {
    if (auto *menu = main.findChild<QMenu *>(item)) return menu->menuAction()->isVisible();
    if (auto *a = main.findChild<QAction *>(item); a && a->isSeparator()) return a->isVisible();
    QAction *a = main.Action(item);
    if (!a) ADD_FAILURE() << "no item " << item.toStdString();
    return a && a->isVisible();
  }

  ScriptedPrompter prompter;
  TMainForm main{&prompter};
};

const QStringList kRestricted = {"CheckAllProgramsBtn", "WriteConfigurationBtn", "WriteMachineDataBtn",
                                 "ClearBtn", "CopyBtn", "ProgramEditSeparator", "KestrelBtn"};
}  // namespace

TEST_F(LoginTest, LevelsDecideTheOfferedItemsAndTheUserLabel) {
  // Before the first login the menus are as built: all shown but the maker's.
  for (const QString &item : kRestricted) EXPECT_EQ(Shown(item), item != "KestrelBtn") << item.toStdString();

  const QString service = DerivePassword("JENSEN", PasswordVariant::Service);
  const QString super = DerivePassword("JENSEN", PasswordVariant::SuperUser);
  struct Case {
    QString name, password;
    int level;
    QString label;
    bool restrictedShown, kestrelShown;
  } cases[] = {
      {"jensen", service.toLower(), LevelService, "jensen", true, false},  // any letter case
      {"Jensen", super, LevelSuperUser, "Jensen", true, false},
      {"Jensen", super.left(11), LevelNone, "", false, false},  // another length than twice the name's
      {"J", DerivePassword("J", PasswordVariant::Service), LevelNone, "", false, false},
      {"wabolt", "Torvang", LevelMaker, "Kestrel", true, true},
      {"Wabolt", "Torvang", LevelNone, "", false, false},  // the maker only exactly as typed
      {"Ole", "", LevelNone, "", false, false},
  };
  for (const Case &c : cases) {
    LogIn(c.name, c.password);
    SCOPED_TRACE(c.name.toStdString() + " " + c.password.toStdString());
    EXPECT_FALSE(login().isVisible());
    EXPECT_EQ(login().AccessLevel, c.level);
    EXPECT_EQ(main.Work().AccessLevel(), c.level);
    EXPECT_EQ(UserLabel(), c.label);
    for (const QString &item : kRestricted)
      EXPECT_EQ(Shown(item), item == "KestrelBtn" ? c.kestrelShown : c.restrictedShown) << item.toStdString();
    // The transfer dialog lets the maker untick "Verify" only.
    EXPECT_EQ(main.Link()->ReadWriteForm().AccessLevel, c.level);
  }
  EXPECT_TRUE(main.Action("SetupBtn")->isVisible());  // the system setup editor is for everyone
  // A maker name kept in the settings is offered whole.
  main.Work().SetLoginUserName("Kestrel");
  login().Prepare();
  EXPECT_EQ(login().UserNameEdit->text(), "Kestrel");
}

TEST_F(LoginTest, OpeningOffersTheStoredNameAndHidesThePassword) {
  main.Work().SetLoginUserName("Per");
  LogIn("JENSEN", DerivePassword("JENSEN", PasswordVariant::Service));
  ASSERT_EQ(main.Work().AccessLevel(), LevelService);
  login().Prepare();
  EXPECT_EQ(login().AccessLevel, LevelNone);
  EXPECT_EQ(login().UserNameEdit->text(), "Per");
  EXPECT_EQ(login().PassWordEdit->text(), "");
  EXPECT_EQ(login().focusWidget(), login().PassWordEdit);
  EXPECT_FALSE(login().GeneratePasswordBox->isVisibleTo(&login()));
  EXPECT_EQ(login().UserNameEdit->maxLength(), 6);
  EXPECT_EQ(login().PassWordEdit->maxLength(), 12);
  QTest::keyClicks(login().PassWordEdit, "ab1");
  EXPECT_EQ(login().PassWordEdit->displayText(), "###");
  // Changing the name always clears the password.
  QTest::keyClicks(login().UserNameEdit, "x");
  EXPECT_EQ(login().PassWordEdit->text(), "");
  main.Work().SetLoginUserName(QString());
  login().Prepare();
  EXPECT_EQ(login().focusWidget(), login().UserNameEdit);
  EXPECT_EQ(login().windowTitle(), "Nordvask - Login");
  EXPECT_FALSE(login().windowFlags() & Qt::WindowCloseButtonHint);
  // Escape does not leave the window; only OK does.
  login().show();
  QTest::keyClick(login().UserNameEdit, Qt::Key_Escape);
  EXPECT_TRUE(login().isVisible());
  login().OKBtnClick();
  EXPECT_FALSE(login().isVisible());
}

TEST_F(LoginTest, GeneratorShowsPasswordsAndLogsInWithTheShownOne) {
  for (int i = 0; i < 2; ++i) {  // every time
    LogIn("qz8+", "bcnrswx3");
    EXPECT_TRUE(login().GeneratePasswordBox->isVisibleTo(&login()));
    EXPECT_EQ(login().AccessLevel, LevelGenerator);
    EXPECT_EQ(login().result(), 0);  // still open
  }
  EXPECT_EQ(login().PassWordEdit->echoMode(), QLineEdit::Normal);
  EXPECT_TRUE(login().ServicePasswordBtn->isChecked());
  login().UserNameEdit->setText("K");
  EXPECT_EQ(login().PassWordEdit->text(), "");  // fewer than 2 characters
  login().UserNameEdit->setText("Hansen");
  EXPECT_EQ(login().PassWordEdit->text(), DerivePassword("HANSEN", PasswordVariant::Service));
  login().SuperUserPassWordBtn->click();
  EXPECT_EQ(login().PassWordEdit->text(), DerivePassword("HANSEN", PasswordVariant::SuperUser));
  EXPECT_EQ(main.Work().AccessLevel(), LevelNone);  // the generator grants nothing by itself
  login().OKBtnClick();
  EXPECT_EQ(main.Work().AccessLevel(), LevelSuperUser);
  EXPECT_EQ(UserLabel(), "Hansen");
  EXPECT_FALSE(login().GeneratePasswordBox->isVisibleTo(&login()));
}

TEST_F(LoginTest, FailedLoginEmptiesTheLabelButChangesCarryTheTypedName) {
  LogIn("Maja", "WRONGPAS");
  EXPECT_EQ(main.Work().AccessLevel(), LevelNone);
  EXPECT_EQ(UserLabel(), "");
  EXPECT_EQ(login().UserNameEdit->text(), "Maja");
  // An edit in the program editor stamps the machine with the typed name.
  QLineEdit *low = main.findChild<QLineEdit *>("Low1");
  QTest::keyClicks(low, "5");
  EXPECT_EQ(UserLabel(), "Maja");
  // A held level is taken away by a failed login.
  LogIn("Maja", DerivePassword("MAJA", PasswordVariant::Service));
  EXPECT_EQ(main.Work().AccessLevel(), LevelService);
  LogIn("Maja", "");
  EXPECT_EQ(main.Work().AccessLevel(), LevelNone);
  EXPECT_FALSE(main.Action("CopyBtn")->isVisible());
}

// The compare window's "Copy" shares its name with File > Copy, which a
// level may hide: the window's button stays, before and after the login.
TEST_F(LoginTest, ALevelLeavesAToolWindowsButtonOfAnItemsNameAlone) {
  auto *compare = qobject_cast<TCompareForm *>(main.Window("CompareForm"));
  ASSERT_NE(compare, nullptr);
  ControllerImage other = main.Work().Image();
  other.SetText(Region::kSerialNumber, Region::kSerialNumberWidth, "K750420", 7);
  compare->ShowDifferences(CompareImages(main.Work().Image(), other), "other.kt7");
  LogIn("Maja", "WRONGPAS");
  EXPECT_FALSE(main.Action("CopyBtn")->isVisible());
  EXPECT_TRUE(compare->CopyBtn->isVisible());
  compare->close();
}

TEST_F(LoginTest, LogonTimerShowsTheWindowOnceNothingReachesTheSettingsFile) {
  QTemporaryDir dir;
  const QString previous = QDir::currentPath();
  QDir::setCurrent(dir.path());
  main.resize(800, 600);
  main.move(200, 100);
  auto *timer = main.findChild<QTimer *>("LogonTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 1000);
  EXPECT_FALSE(timer->isActive());  // started by the program once its window shows
  const QString password = DerivePassword("PEDERS", PasswordVariant::SuperUser);
  // The window is built when the timer runs out.
  EXPECT_EQ(main.BuiltWindow("LoginForm"), nullptr);
  bool wasModal = false;
  QRect placed;
  QTimer::singleShot(0, &main, [&] {
    wasModal = login().isVisible() && login().isModal();
    placed = login().frameGeometry();
    login().UserNameEdit->setText("Peders");
    login().PassWordEdit->setText(password);
    login().OKBtn->click();
  });
  QMetaObject::invokeMethod(timer, "timeout");  // runs the modal window until OK
  EXPECT_TRUE(wasModal);
  const QRect m = main.frameGeometry();
  EXPECT_EQ(placed.left(), m.left() + (m.width() - placed.width()) / 2);  // centred over the main window
  EXPECT_EQ(placed.top(), m.top() + (m.height() - placed.height()) / 2);
  EXPECT_EQ(main.Work().AccessLevel(), LevelSuperUser);
  EXPECT_FALSE(timer->isActive());
  // File > Login opens it again.
  QAction *item = main.Action("LoginBtn");
  ASSERT_TRUE(item->isEnabled());
  QTimer::singleShot(0, &login(), [&] { login().OKBtn->click(); });
  item->trigger();
  EXPECT_EQ(main.Work().AccessLevel(), LevelNone);
  // The settings keep the user name and nothing of the level or password.
  LogIn("Peders", password);
  main.CloseQuery();
  QFile ini(dir.filePath("KT750.ini"));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QByteArray settings = ini.readAll();
  EXPECT_TRUE(settings.contains("UserName=Peders")) << settings.constData();
  EXPECT_FALSE(settings.contains(password.toLatin1()));
  EXPECT_FALSE(settings.toLower().contains("level"));
  QDir::setCurrent(previous);
}

TEST_F(LoginTest, AboutShowsDashesForANewImageAndTheControllerOtherwise) {
  auto *about = qobject_cast<TAboutForm *>(main.Window("AboutForm"));
  ASSERT_NE(about, nullptr);
  auto label = [&](const QString &name) { return about->findChild<QLabel *>(name)->text(); };
  about->FormActivate();
  for (const char *name : {"MainUnitSerial", "MainUnitVersion", "ProductionYear", "ProductionWeek", "HardwareVersion"})
    EXPECT_EQ(label(name), "-") << name;
  for (int m = 1; m <= 8; ++m) {
    EXPECT_EQ(label(QString("TriggerType%1").arg(m)), "-");
    EXPECT_EQ(label(QString("TriggerVersion%1").arg(m)), "-");
  }
  EXPECT_EQ(label("PCToolVersion"), "3.4");
  EXPECT_EQ(label("PackageVersion"), "Package kt750-tool " + PackageVersion());
  EXPECT_EQ(label("Label1"), "Nordvask dispenser configuration tool.");
  EXPECT_TRUE(label("Label3").startsWith("Created by:\n"));
  EXPECT_EQ(label("Label3").count('\n'), 3);

  ControllerImage &image = main.Work().EditImage();
  image.SetByte(Region::kSoftwareMinor, 7);
  image.SetByte(Region::kHardwareVersion, 2);
  image.SetLe16(Region::kProductionYear, 2026);
  image.SetByte(Region::kProductionWeek, 52);
  const int modules[3][3] = {{3, 1, 12}, {4, 2, 2}, {1, 0, 0}};
  for (int m = 0; m < 3; ++m)
    for (int k = 0; k < 3; ++k) image.SetByte(Region::TriggerModuleOffset(m + 1) + k, std::uint8_t(modules[m][k]));
  // Shown through the Help menu, modally; every activation reads the image.
  QAction *item = main.Action("AboutBtn");
  ASSERT_TRUE(item->isEnabled());
  bool wasModal = false;
  QRect placed;
  main.setGeometry(150, 120, 900, 600);
  QTimer::singleShot(0, about, [&] {
    wasModal = about->isVisible() && about->isModal();
    placed = about->frameGeometry();
    about->BitBtn1->click();
  });
  item->trigger();
  EXPECT_TRUE(wasModal);
  const QRect m = main.frameGeometry();
  EXPECT_EQ(placed.left(), m.left() + (m.width() - placed.width()) / 2);
  EXPECT_EQ(placed.top(), m.top() + (m.height() - placed.height()) / 2);
  EXPECT_FALSE(about->isVisible());
  EXPECT_EQ(label("MainUnitVersion"), "0.7");
  EXPECT_EQ(label("MainUnitSerial"), "");
  EXPECT_EQ(label("ProductionYear"), "2026");
  EXPECT_EQ(label("ProductionWeek"), "52");
  EXPECT_EQ(label("HardwareVersion"), "2");
  EXPECT_EQ(label("TriggerType1"), "ZQR621");
  EXPECT_EQ(label("TriggerVersion1"), "1.12");
  EXPECT_EQ(label("TriggerType2"), "-");  // type 4: no module, whatever its version bytes
  EXPECT_EQ(label("TriggerVersion2"), "-");
  EXPECT_EQ(label("TriggerType3"), "ZQR610");
  EXPECT_EQ(label("TriggerVersion3"), "0.0");

  // A missing label is an internal error of the About module.
  delete about->findChild<QLabel *>("TriggerType5");
  prompter.shown.clear();
  about->FormActivate();
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_TRUE(prompter.shown[0].text.startsWith("Internal error in file: 'About', line: "));
  EXPECT_EQ(label("TriggerVersion5"), "-");
}
