#pragma once
// Runs the event loop without pauses until `done` holds or `ms` have passed
// (QTest::qWaitFor sleeps between its looks, which would slow a transfer of
// 288 exchanges). True when `done` holds.
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

inline bool WaitUntil(const std::function<bool()> &done, int ms) {
  if (done()) return true;
  QEventLoop loop;
  QTimer look, deadline;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  look.start(1);
  deadline.start(ms);
  loop.exec();
  return done();
}
