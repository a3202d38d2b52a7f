#pragma once
// What the end-to-end tests share: the kt750 command and kt750-sim run as
// real processes, and one QCoreApplication for the Qt classes the tests use.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace e2e {

class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "kt750_e2e_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QCoreApplication *app_ = nullptr;
};
inline ::testing::Environment *const kAppEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// The data folder of runs that name no directory of their own.
inline QString DataHome() {
  static QTemporaryDir dir;
  return dir.path();
}

struct Kt750Run {
  int code = -1;     // -1: it did not finish in time
  QByteArray bytes;  // standard output as written
  QString out;       // the same as text
  QString err;
};

// Runs kt750 in `dir` (the current directory when empty). The blocks a
// broken read keeps go to the test's own cache directory under `dir`; `env`
// adds or replaces variables of the environment.
inline Kt750Run Kt750(const QStringList &args, const QString &dir = QString(),
                      const QProcessEnvironment &env = QProcessEnvironment(), int timeoutMs = 60000) {
  QProcess p;
  QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
  if (!dir.isEmpty()) {
    p.setWorkingDirectory(dir);
    all.insert("XDG_CACHE_HOME", dir + "/cache");
  }
  // The plant archive goes to the test's own data folder, never the user's.
  all.insert("XDG_DATA_HOME", dir.isEmpty() ? DataHome() : dir + "/data");
  for (const QString &key : env.keys()) all.insert(key, env.value(key));
  p.setProcessEnvironment(all);
  p.start(KT750_CLI_PATH, args);
  Kt750Run r;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    r.err = "timed out";
    return r;
  }
  r.code = p.exitCode();
  r.bytes = p.readAllStandardOutput();
  r.out = QString::fromLocal8Bit(r.bytes);
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

#ifdef KT750_SIM_PATH
// kt750-sim with the given switches: the device path it prints, and what it
// reports on standard error.
class Simulator {
 public:
  explicit Simulator(const QStringList &args) {
    process_.start(KT750_SIM_PATH, args);
    if (process_.waitForReadyRead(5000)) device_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
  }
  ~Simulator() { Stop(); }
  QString Device() const { return device_; }
  // The lines reported so far.
  QStringList Lines() {
    process_.waitForReadyRead(50);
    report_ += QString::fromLocal8Bit(process_.readAllStandardError());
    return report_.split('\n', Qt::SkipEmptyParts);
  }
  // Ends the simulator; everything it reported.
  QString Stop() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished();
      }
      report_ += QString::fromLocal8Bit(process_.readAllStandardError());
    }
    return report_;
  }

 private:
  QProcess process_;
  QString device_;
  QString report_;
};

// kt750-sim printing every command it receives ("> 48 30 00 10 87 12") and
// its modem's command lines ("modem> ATH").
class TracedSimulator : public Simulator {
 public:
  explicit TracedSimulator(const QStringList &args) : Simulator(QStringList{"--trace"} + args) {}
  QStringList Commands() { return Lines(); }
};
#endif

}  // namespace e2e
