#pragma once
// The device behind --port: "sim" (the built-in controller), a COM name
// (mapped by the Ports section of KT750.ini) or a device path.
#include <QString>
#include <memory>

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
  std::unique_ptr<SerialDevice> device;
};

CliPort OpenCliPort(const QString &name);
