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

void LogonTimerTimer(TMainForm *main, QTimer *timer, TLoginForm *login) {
  timer->stop();
  login->Run(main);
}
}  // namespace

void ApplyAccessLevel(QWidget *root, int level) {
  if (!root) return;
  for (const QString &name : AccessControlledItems()) {
    const bool offered = ItemOffered(name, level);
    for (QAction *a : root->findChildren<QAction *>(name)) a->setVisible(offered);
    for (QWidget *w : root->findChildren<QWidget *>(name)) {
      if (auto *menu = qobject_cast<QMenu *>(w)) menu->menuAction()->setVisible(offered);
      else w->setVisible(offered);
    }
  }
}

void SetUpSystemWindows(TMainForm *main) {
  Workspace &work = main->Work();
  auto *system = new TSystemForm(work, main);
  auto *login = new TLoginForm(work, main);
  auto *about = new TAboutForm(work, main);

  // The separator above "Clear" goes with the items the levels decide on.
  QMenu *file = main->findChild<QMenu *>("FileMenu");
  QMenu *clear = main->findChild<QMenu *>("ClearBtn");
  if (file && clear) file->insertSeparator(clear->menuAction())->setObjectName("ProgramEditSeparator");

  if (QAction *a = main->Action("SetupBtn")) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, system, &TSystemForm::ShowFromMenu);
  }
  if (QAction *a = main->Action("LoginBtn")) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, login, [login] { login->Run(); });
  }
  if (QAction *a = main->Action("AboutBtn")) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, about, &TAboutForm::Run);
  }

  // A saved pump calibration wrote the system setup block: shown again,
  // which marks the image as changed.
  QObject::connect(&work, &Workspace::SystemSetupChanged, system, &TSystemForm::ShowSystemSetup);

  auto *timer = new QTimer(main);
  timer->setObjectName("LogonTimer");
  timer->setSingleShot(true);
  timer->setInterval(kLogonDelayMs);
  QObject::connect(timer, &QTimer::timeout, main, [main, timer, login] { LogonTimerTimer(main, timer, login); });

  // Every login decision: the offered items, and the user label shows the
  // name only when a level was granted.
  QObject::connect(&work, &Workspace::AccessLevelChanged, main, [main, &work](int level) {
    ApplyAccessLevel(main, level);
    if (auto *label = main->findChild<QLabel *>("ProgramUserName"))
      label->setText(level != LevelNone ? work.UserName() : QString());
  });
}

void StartLogonTimer(TMainForm *main) {
  if (auto *timer = main->findChild<QTimer *>("LogonTimer")) timer->start();
}
