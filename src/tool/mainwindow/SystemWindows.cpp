#include "tool/mainwindow/SystemWindows.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include "system/Login.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/system/AboutForm.h"
#include "tool/system/LoginForm.h"
#include "tool/system/SystemForm.h"

namespace {
constexpr int kLogonDelayMs = 1000;

TLoginForm *LoginWindow(TMainForm *main) { return static_cast<TLoginForm *>(main->Window("LoginForm")); }

// The login window is built when the timer runs out (or at the first
// "Login", if that comes first).
void LogonTimerTimer(TMainForm *main, QTimer *timer) {
  timer->stop();
  LoginWindow(main)->Run(main);
}
}  // namespace

void ApplyAccessLevel(QWidget *root, int level) {
  if (!root) return;
  // Only root's own window: a tool window's control of the same name (the
  // compare window's "Copy") is no menu item and follows its own window.
  const auto own = [root](QObject *o) {
    for (; o && o != root; o = o->parent()) {
      auto *w = qobject_cast<QWidget *>(o);
      if (w && w->isWindow() && !qobject_cast<QMenu *>(w)) return false;
    }
    return true;
  };
  for (const QString &name : AccessControlledItems()) {
    const bool offered = ItemOffered(name, level);
    for (QAction *a : root->findChildren<QAction *>(name))
      if (own(a)) a->setVisible(offered);
    for (QWidget *w : root->findChildren<QWidget *>(name)) {
      if (!own(w)) continue;
      if (auto *menu = qobject_cast<QMenu *>(w)) menu->menuAction()->setVisible(offered);
      else w->setVisible(offered);
    }
  }
}

void SetUpSystemWindows(TMainForm *main) {
  Workspace &work = main->Work();
  auto *system = new TSystemForm(work, main);
  main->AddLazyWindow("LoginForm", [main, &work] { return new TLoginForm(work, main); });
  main->AddLazyWindow("AboutForm", [main, &work] { return new TAboutForm(work, main); });

  // The separator above "Clear" goes with the items the levels decide on.
  const MainMenu &menu = main->Menu();
  menu.file->insertSeparator(menu.clear->menuAction())->setObjectName("ProgramEditSeparator");

  main->WirePortCommand(menu.setup, PortCommand::SystemSetup, system, [system] { system->ShowFromMenu(); });
  main->WireItem(menu.login, main, [main] { LoginWindow(main)->Run(); });
  main->WireItem(menu.about, main, [main] { static_cast<TAboutForm *>(main->Window("AboutForm"))->Run(); });

  // A saved pump calibration wrote the system setup block: shown again,
  // which marks the image as changed.
  QObject::connect(&work, &Workspace::SystemSetupChanged, system, &TSystemForm::ShowSystemSetup);

  auto *timer = new QTimer(main);
  timer->setObjectName("LogonTimer");
  main->SetLogonTimer(timer);
  timer->setSingleShot(true);
  timer->setInterval(kLogonDelayMs);
  QObject::connect(timer, &QTimer::timeout, main, [main, timer] { LogonTimerTimer(main, timer); });

  // Every login decision: the offered items, and the user label shows the
  // name only when a level was granted.
  QObject::connect(&work, &Workspace::AccessLevelChanged, main, [main, &work](AccessLevelValue level) {
    ApplyAccessLevel(main, level);
    main->ProgramUserName()->setText(level != LevelNone ? work.UserName() : QString());
  });
}

void StartLogonTimer(TMainForm *main) {
  main->LogonTimer()->start();
}
