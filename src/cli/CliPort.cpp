#include "cli/CliPort.h"

#include "app/Settings.h"
#include "link/PortNames.h"
#include "port/QtSerialDevice.h"
#include "sim/lib/HayesModem.h"
#include "sim/lib/MainUnit.h"
#include "sim/lib/SimulatedLine.h"

CliPort::CliPort() = default;
CliPort::CliPort(CliPort &&) noexcept = default;
CliPort &CliPort::operator=(CliPort &&) noexcept = default;
CliPort::~CliPort() {
  device.reset();  // the simulated line refers to the modem and the unit
  modem.reset();
  unit.reset();
}

CliPort OpenCliPort(const QString &name) {
  CliPort p;
  if (name == "sim") {
    p.unit = std::make_unique<MainUnit>();
    p.modem = std::make_unique<HayesModem>(*p.unit);
    auto line = std::make_unique<SimulatedLine>(*p.unit);
    line->AttachModem(p.modem.get());
    p.device = std::move(line);
  } else {
    auto d = std::make_unique<QtSerialDevice>();
    d->SetDeviceName(ComPortDevice(name, SettingsFilePath()));
    p.device = std::move(d);
  }
  return p;
}
