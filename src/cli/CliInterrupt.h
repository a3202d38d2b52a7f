#pragma once
// Ctrl+C (and SIGTERM, SIGHUP) for commands that must end in order: a modem
// hang-up, the file log's closing line. While an instance lives, the first
// signal is delivered as interrupted() on the thread's event loop; a second
// Ctrl+C ends the process at once.
#include <QObject>

class QSocketNotifier;

class CliInterrupt : public QObject {
  Q_OBJECT
 public:
  explicit CliInterrupt(QObject *parent = nullptr);
  ~CliInterrupt() override;
  bool Interrupted() const { return interrupted_; }

 signals:
  void interrupted();

 private:
  void OnSignal();

  QSocketNotifier *notifier_ = nullptr;
  bool interrupted_ = false;
};
