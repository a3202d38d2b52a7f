// Start-up probe: an empty QWidget, the floor of any Qt Widgets program.
// Prints "shown NS mapped NS rss KB cpu US" and exits. With --hold it shows
// nothing, prints "held" once connected to the display and stays connected
// until it is ended (see the bench's start-up runs).
#include <QApplication>
#include <QWidget>

#include "Probe.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  if (app.arguments().contains("--hold")) {
    std::printf("held\n");  // connected
    std::fflush(stdout);
    return app.exec();
  }
  QWidget w;
  probe::FirstExpose first([](long long mapped, long long ns) {
    const long long cpu = probe::CpuUs();
    std::printf("shown %lld mapped %lld rss %lld cpu %lld\n", ns, mapped, probe::RssKb(), cpu);
    QCoreApplication::quit();
  });
  w.show();
  return app.exec();
}
