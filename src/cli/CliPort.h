#pragma once
// The device behind --port: "sim" (the built-in controller), a COM name
// (mapped by the Ports section of KT750.ini) or a device path.
#include <QString>
#include <memory>

#include <QTextStream>

#include "link/SerialDevice.h"

class HayesModem;
class MainUnit;

struct CliPort {
  CliPort();
  CliPort(CliPort &&) noexcept;
  CliPort &operator=(CliPort &&) noexcept;
  ~CliPort();
  std::unique_ptr<MainUnit> unit;  // the built-in controller, for "sim"
  std::unique_ptr<HayesModem> modem;  // the modem in front of it, used by --modem
  std::unique_ptr<SerialDevice> device;  // what the link uses: the trace, when one is kept
  std::unique_ptr<SerialDevice> traced;  // the device behind the trace
};

// Why --port NAME cannot name a controller (empty when it may): a name
// that is not sim, not a COM name and not a character device (a bare name
// is a device in /dev). A missing full path is left to the open, which
// reports it.
QString CliPortProblem(const QString &name);

// With a trace file set (--trace FILE), the device is wrapped in the serial
// trace; every port a command opens appends to the same file.
CliPort OpenCliPort(const QString &name);

// The serial trace of this run. A trace is a log: FILE is appended to, never
// emptied, and made 0600 when new (it holds modem numbers and PINs).
// SetCliTrace only notes FILE (refusing a directory or a FIFO, false after
// "FILE: reason"); nothing is opened until the command line is known to be
// valid, when OpenCliTrace makes sure FILE can be written (false after
// "FILE: reason"). The caller exits 2 on false. An empty path ends tracing.
bool SetCliTrace(QTextStream &err, const QString &path);
bool OpenCliTrace(QTextStream &err);
void ClearCliTrace();
