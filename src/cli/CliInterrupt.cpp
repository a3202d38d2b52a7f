/*
 * Turns SIGINT, SIGTERM and SIGHUP into a Qt signal. The handler only writes the signal number as
 * one byte into a pipe. A QSocketNotifier on the read end then calls OnSignal on the event loop,
 * which emits interrupted() for the first signal only. The constructor installs the handlers and
 * saves the old ones; the destructor puts them back and closes the pipe.
 */
#include "cli/CliInterrupt.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// At file scope because the handler cannot reach an instance; -1 means no instance owns the pipe.
int signalPipe[2] = {-1, -1};
struct sigaction previous[3];
constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

void OnSignalHandler(int sig) {
  const char byte = char(sig);
  // The write end is non-blocking, so when the pipe is full the byte is dropped rather than
  // stalling the handler.
  [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
  // The next Ctrl+C ends the process without waiting for the orderly end.
  if (sig == SIGINT) std::signal(SIGINT, SIG_DFL);
}
}  // namespace

CliInterrupt::CliInterrupt(QObject *parent) : QObject(parent) {
  // When the pipe is already taken or cannot be made, notifier_ stays null and this instance does
  // nothing, nor does its destructor.
  if (signalPipe[0] >= 0 || pipe(signalPipe) != 0) return;  // one instance at a time
  for (int fd : signalPipe) fcntl(fd, F_SETFD, FD_CLOEXEC);
  fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CliInterrupt::OnSignal);
  struct sigaction action {};
  action.sa_handler = OnSignalHandler;
  sigemptyset(&action.sa_mask);
  // With SA_RESTART, system calls that a handled signal interrupts resume instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous[i]);
}

CliInterrupt::~CliInterrupt() {
  if (!notifier_) return;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous[i], nullptr);
  delete notifier_;
  close(signalPipe[0]);
  close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

void CliInterrupt::OnSignal() {
  char byte = 0;
  // Drains one byte per activation; later signals are read but change nothing.
  [[maybe_unused]] const ssize_t n = read(signalPipe[0], &byte, 1);
  if (interrupted_) return;
  interrupted_ = true;
  emit interrupted();
}
