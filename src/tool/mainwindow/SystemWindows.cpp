#include "tool/mainwindow/SystemWindows.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <tuple>
#include <utility>

#include "system/Login.h"
#include "system/SystemFormat.h"
#include "system/SystemSetup.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/system/AboutForm.h"
#include "tool/system/LoginForm.h"
#include "tool/system/SystemForm.h"

namespace {
constexpr int kLogonDelayMs = 1000;

TLoginForm *LoginWindow(TMainForm *main) { return static_cast<TLoginForm *>(main->Window("LoginForm")); }

// The system setup editor's part of the image, whether or not its window
// has been built yet: what its controls hold (or would hold), stored with
// the other editors, refilled from a replaced image, and the pump names
// passed on. The window is built when it is first opened, with the
// controls as they would be had it been built at start-up; from then on
// the window does the work.
class SystemSetupKeeper : public QObject, public WorkspaceEditor {
 public:
  SystemSetupKeeper(TMainForm *main) : QObject(main), main_(main), work_(main->Work()) {
    work_.AddEditor(this);
    // A replaced image is shown without marking it as changed.
    connect(&work_, &Workspace::ImageReplaced, this, [this] {
      if (TSystemForm *form = Form()) {
        const bool was = form->SuppressChanges;
        form->SuppressChanges = true;
        form->ShowSystemSetup();
        form->SuppressChanges = was;
      } else {
        Show(false);
      }
    });
    // A saved pump calibration wrote the system setup block: shown again,
    // which marks the image as changed.
    connect(&work_, &Workspace::SystemSetupChanged, this, [this] {
      if (TSystemForm *form = Form()) form->ShowSystemSetup();
      else Show(true);
    });
    work_.SetPumpNames(QStringList(shown_.pumpName.begin(), shown_.pumpName.end()));
  }
  ~SystemSetupKeeper() override { work_.RemoveEditor(this); }

  TSystemForm *Build() {
    auto *form = new TSystemForm(work_, main_);
    form->SuppressChanges = true;
    form->ShowView(shown_);
    form->SuppressChanges = false;
    return form;
  }
  void Store() override {
    if (TSystemForm *form = Form()) form->StoreSystemSetup();
    else ::StoreSystemSetup(work_.EditImage(), shown_);
  }

 private:
  TSystemForm *Form() const { return static_cast<TSystemForm *>(main_->BuiltWindow("SystemForm")); }
  // The image's system setup, as the window shows it: the pump names passed
  // on and SystemSetupShown first, then the Miele checksum question, whose
  // Abort keeps the Miele texts shown before. A change of what is shown is
  // reported as the window's controls report it, unless `reports` is false.
  void Show(bool reports) {
    const QChar sep = TSystemForm::DecimalSeparator();
    SystemSetupView v = TSystemForm::AsShown(ShownSystemSetup(::ShowSystemSetup(work_.Image(), sep), sep));
    const auto miele = [](const SystemSetupView &x) { return std::make_pair(x.mieleHeader, x.mieleLed); };
    SystemSetupView before = shown_;
    before.mieleHeader = v.mieleHeader;
    before.mieleLed = v.mieleLed;
    const bool changed = before != v;
    const auto keptMiele = miele(shown_);
    shown_ = v;
    work_.SetPumpNames(QStringList(v.pumpName.begin(), v.pumpName.end()));
    work_.NotifySystemSetupShown();
    if (reports && changed) work_.ReportDataChange();
    if (!MieleTextValid(work_.Image()) && work_.prompter().WarningBox(TSystemForm::kMieleChecksumError)) {
      std::tie(shown_.mieleHeader, shown_.mieleLed) = keptMiele;
      return;
    }
    if (reports && keptMiele != miele(v)) work_.ReportDataChange();
  }

  TMainForm *main_;
  Workspace &work_;
  SystemSetupView shown_ = TSystemForm::AsShown(SystemSetupView());
};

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
  auto *keeper = new SystemSetupKeeper(main);
  main->AddLazyWindow("SystemForm", [keeper] { return keeper->Build(); });
  main->AddLazyWindow("LoginForm", [main, &work] { return new TLoginForm(work, main); });
  main->AddLazyWindow("AboutForm", [main, &work] { return new TAboutForm(work, main); });

  // The separator above "Clear" goes with the items the levels decide on.
  const MainMenu &menu = main->Menu();
  menu.file->insertSeparator(menu.clear->menuAction())->setObjectName("ProgramEditSeparator");

  main->WirePortCommand(menu.setup, PortCommand::SystemSetup, main,
                        [main] { static_cast<TSystemForm *>(main->Window("SystemForm"))->ShowFromMenu(); });
  main->WireItem(menu.login, main, [main] { LoginWindow(main)->Run(); });
  main->WireItem(menu.about, main, [main] { static_cast<TAboutForm *>(main->Window("AboutForm"))->Run(); });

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
