// Every command that uses the port, started while the I/O test is open and
// polling the built-in controller: the I/O test gives the port up before the
// command claims it, so no status poll mixes with the command's frames.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "link/SerialLink.h"
#include "support/ScriptedPrompter.h"
#include "support/WaitUntil.h"
#include "system/Login.h"
#include "tool/diagnostics/IOTestForm.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"
#include "tool/link/WaitForm.h"
#include "tool/logs/DataLogForm.h"
#include "tool/logs/ErrorLogForm.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/system/SystemForm.h"
#include "tool/system/SystemSetupForm.h"

namespace {
class PortUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main.NewImage();
    link().UseSimulator(true);
    main.Work().SetAccessLevel(LevelMaker, "Kestrel");  // every item offered
    io = static_cast<TIOTestForm *>(main.Window("IOTestForm"));
    ASSERT_NE(io, nullptr);
    // Each opening of the port: who held it, and whether the I/O test was
    // still open and polling at that moment.
    const auto choose = link().Link().beforeOpen;
    link().Link().beforeOpen = [this, choose] {
      opens.push_back({io->isVisible() || io->UpdateTimer->isActive(), link().Link().PortUsers()});
      choose();
    };
    // Modal dialogs: a transfer is confirmed and a wait dialog closed once
    // the work has ended, any other dialog is closed.
    QObject::connect(&dismiss, &QTimer::timeout, [] {
      QWidget *modal = QApplication::activeModalWidget();
      if (auto *transfer = qobject_cast<TReadWriteForm *>(modal)) {
        if (transfer->ConfirmBtn->text() == "OK") transfer->ConfirmBtn->click();
      } else if (auto *wait = qobject_cast<TWaitForm *>(modal)) {
        if (wait->BitBtn->text() == "OK") wait->BitBtn->click();
      } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
        dialog->reject();
      }
    });
    dismiss.start(5);
  }
  ToolLink &link() { return *main.Link(); }
  template <typename T>
  T *Window() {
    T *w = main.findChild<T *>();
    EXPECT_NE(w, nullptr);
    return w;
  }
  // Opens the I/O test and waits until it polls the controller.
  void StartIOTest() {
    main.Menu().ioTest->trigger();
    ASSERT_TRUE(WaitUntil(
        [&] { return io->UpdateTimer->isActive() && link().Link().ActiveUser() == PortUserIOTest; }, 5000));
    opens.clear();
  }

  struct Open {
    bool ioTestRunning;
    int users;
  };
  ScriptedPrompter prompter;
  TMainForm main{&prompter};
  TIOTestForm *io = nullptr;
  std::vector<Open> opens;
  QTimer dismiss;
};

TEST_F(PortUsersTest, EveryPortCommandClosesThePollingIOTestBeforeItClaimsThePort) {
  struct Case {
    const char *name;
    std::function<void()> before;   // opens the window the command lives in
    std::function<void()> command;  // the command itself
    bool claims;                    // the command opens the port itself
    std::function<bool()> done;     // the command has had its answer
    QStringList boxes;              // the questions it asks
  };
  const MainMenu &menu = main.Menu();
  const auto clockAnswered = [&] { return !Window<TSystemForm>()->ResponseTimer->isActive(); };
  const auto errorLogAnswered = [&] { return !Window<TErrorLogForm>()->ResponseTimer->isActive(); };
  QAction *changedOnly = main.Action("ChangedOnlyBtn");
  QAction *compare = main.Action("CompareControllerBtn");
  ASSERT_TRUE(changedOnly && compare);
  const Case cases[] = {
      {"Read all data", {}, [&] { menu.readAllData->trigger(); }, true, {}, {}},
      {"Write all configuration data", {}, [&] { menu.writeConfiguration->trigger(); }, true, {}, {}},
      {"Write Machine Data", {}, [&] { menu.writeMachineData->trigger(); }, true, {}, {}},
      {"Write changed blocks only",
       [&] { changedOnly->setChecked(true); },
       [&] {
         menu.writeConfiguration->trigger();
         changedOnly->setChecked(false);
       },
       true, {}, {}},
      {"Compare with controller", {}, [&] { compare->trigger(); }, true, {}, {}},
      {"System setup", {}, [&] { menu.setup->trigger(); }, false, {}, {}},
      {"Get clock", [&] { menu.setup->trigger(); }, [&] { Window<TSystemForm>()->GetSystemClockBtnClick(); }, true,
       clockAnswered, {}},
      {"Set clock", [&] { menu.setup->trigger(); }, [&] { Window<TSystemForm>()->SetSystemClockBtnClick(); }, true,
       clockAnswered, {}},
      {"Data log", {}, [&] { menu.dataLog->trigger(); }, false, {}, {}},
      {"Data log deletion", [&] { menu.dataLog->trigger(); },
       [&] { Window<TDataLogForm>()->ClearDataLogBtnClick(); }, true,
       [&] { return !Window<TDataLogForm>()->ResponseTimer->isActive(); }, {"Delete Data log, Are you sure?"}},
      {"Error log update", [&] { menu.errorLog->trigger(); },
       [&] { Window<TErrorLogForm>()->UpdateBtnClick(); }, true, errorLogAnswered, {}},
      {"Error log clear", [&] { menu.errorLog->trigger(); },
       [&] { Window<TErrorLogForm>()->ClearErrorLogBtnClick(); }, true, errorLogAnswered, {}},
      {"Modem connect", {}, [&] { menu.modemConnect->trigger(); }, false, {}, {}},
      {"System reset", [&] { menu.systemSetup->trigger(); },
       [&] { Window<TSystemSetupForm>()->SystemResetBtnClick(); }, true, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before();
    StartIOTest();
    c.command();
    EXPECT_FALSE(io->isVisible());
    EXPECT_FALSE(io->UpdateTimer->isActive());
    if (c.claims) {
      EXPECT_FALSE(opens.empty()) << "the command never opened the port";
    }
    for (const Open &o : opens) {
      EXPECT_FALSE(o.ioTestRunning);
      EXPECT_EQ(o.users & PortUserIOTest, 0);
    }
    // The command ends with its answer, and asks only what it should.
    if (c.done) {
      EXPECT_TRUE(WaitUntil(c.done, 5000));
    }
    EXPECT_EQ(prompter.Texts(), c.boxes);
    prompter.shown.clear();
    // Whatever the command left open ends before the next case.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w != &main && w->isVisible() && !w->isModal()) w->close();
    const auto settled = [&] { return link().Link().PortUsers() == 0 && !QApplication::activeModalWidget(); };
    EXPECT_TRUE(WaitUntil(settled, 5000)) << "users " << link().Link().PortUsers();
  }
}

TEST_F(PortUsersTest, TheFileOnlyEEPROMEditorLeavesTheIOTestPolling) {
  StartIOTest();
  main.Menu().eeprom->trigger();
  EXPECT_TRUE(io->isVisible());
  EXPECT_TRUE(io->UpdateTimer->isActive());
  EXPECT_TRUE(opens.empty());
}
}  // namespace
