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

// With a trace file set (--trace FILE), the device is wrapped in the serial
// trace; every port a command opens appends to the same file.
CliPort OpenCliPort(const QString &name);

// The serial trace of this run: checks that FILE can be written (and empties
// it), then every port opened later traces into it. False after "FILE:
// reason" on standard error; the caller exits 2. An empty path ends tracing.
bool SetCliTrace(QTextStream &err, const QString &path);
void ClearCliTrace();
