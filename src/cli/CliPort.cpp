#include "cli/CliPort.h"

#include "app/Settings.h"
#include "link/PortNames.h"
#include "port/QtSerialDevice.h"
#include "sim/lib/MainUnit.h"
#include "sim/lib/SimulatedLine.h"

CliPort::CliPort() = default;
CliPort::CliPort(CliPort &&) noexcept = default;
CliPort &CliPort::operator=(CliPort &&) noexcept = default;
CliPort::~CliPort() {
  device.reset();  // the simulated line refers to the unit
  unit.reset();
}

CliPort OpenCliPort(const QString &name) {
  CliPort p;
  if (name == "sim") {
    p.unit = std::make_unique<MainUnit>();
    p.device = std::make_unique<SimulatedLine>(*p.unit);
  } else {
    auto d = std::make_unique<QtSerialDevice>();
    d->SetDeviceName(ComPortDevice(name, SettingsFilePath()));
    p.device = std::move(d);
  }
  return p;
}
