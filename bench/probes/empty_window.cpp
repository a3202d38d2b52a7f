// Start-up probe: an empty QWidget, the floor of any Qt Widgets program.
// Prints "shown NS mapped NS rss KB cpu US" and exits.
#include <QApplication>
#include <QWidget>

#include "Probe.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QWidget w;
  probe::FirstExpose first([](long long mapped, long long ns) {
    const long long cpu = probe::CpuUs();
    std::printf("shown %lld mapped %lld rss %lld cpu %lld\n", ns, mapped, probe::RssKb(), cpu);
    QCoreApplication::quit();
  });
  w.show();
  return app.exec();
}
