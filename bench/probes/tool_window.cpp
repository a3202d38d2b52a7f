// Start-up probe: the tool's main window as the program starts it. Prints
// "shown NS mapped NS rss KB cpu US after-read KB": when the window was shown
// (its first paint done) and mapped, the resident set and the CPU time when
// it is shown, and the resident set after a read of all data from the
// built-in controller. With --shown-only it quits once the window is shown
// (no read: for profiling the start-up alone).
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "Probe.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/link/ToolLink.h"
#include "tool/mainwindow/StartUp.h"

int main(int argc, char **argv) {
  // As the program starts.
  StartUpBeforeApplication startUp;
  QApplication app(argc, argv);
  const StartUpAfterApplication startedUp(startUp);
  QApplication::setApplicationName("kt750-tool");
  const bool shownOnly = app.arguments().contains("--shown-only");
  TMainForm form;
  probe::FirstExpose first([&form, shownOnly](long long mapped, long long ns) {
    const long long cpu = probe::CpuUs();
    const long long rss = probe::RssKb();
    if (shownOnly) {
      std::printf("shown %lld mapped %lld rss %lld cpu %lld\n", ns, mapped, rss, cpu);
      QCoreApplication::quit();
      return;
    }
    // The read replaces the image: the dialog is closed once it has.
    QObject::connect(&form.Work(), &Workspace::ImageReplaced, &form, [&form] {
      QTimer::singleShot(0, &form, [&form] {
        if (auto *d = form.findChild<QDialog *>("ReadWriteForm")) d->accept();
      });
    });
    form.Link()->UseSimulator(true);
    form.Link()->ReadAllDataBtnClick();
    std::printf("shown %lld mapped %lld rss %lld cpu %lld after-read %lld\n", ns, mapped, rss, cpu, probe::RssKb());
    QCoreApplication::quit();
  });
  form.show();
  return app.exec();
}
