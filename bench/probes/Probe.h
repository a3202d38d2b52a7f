#pragma once
// What the start-up probes share: the moment the first top-level window has
// been exposed and painted (CLOCK_MONOTONIC, comparable between processes)
// with the CPU time taken until then, and the resident set from /proc.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <time.h>

namespace probe {
inline long long NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
}

// CPU time of this process (all threads, the loading of its libraries
// included) in microseconds: a figure the machine's load moves less than the
// wall time.
inline long long CpuUs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// VmRSS of this process in kB.
inline long long RssKb() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// Calls `shown(mappedNs, shownNs)` once, on the turn of the event loop after
// the first window was exposed: mappedNs is when the window system reported
// the window mapped (exposed, before its first paint), shownNs that turn
// (its first paint is done by then).
class FirstExpose : public QObject {
 public:
  explicit FirstExpose(std::function<void(long long, long long)> shown) : shown_(std::move(shown)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  bool eventFilter(QObject *watched, QEvent *e) override {
    if (!done_ && e->type() == QEvent::Expose) {
      auto *w = qobject_cast<QWindow *>(watched);
      if (w && w->isExposed()) {
        done_ = true;
        const long long mapped = NowNs();
        QTimer::singleShot(0, this, [this, mapped] { shown_(mapped, NowNs()); });
      }
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  std::function<void(long long, long long)> shown_;
  bool done_ = false;
};
}  // namespace probe
