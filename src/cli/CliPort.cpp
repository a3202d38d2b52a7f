#include "cli/CliPort.h"

#include <QFile>

#include "app/Settings.h"
#include "link/TracingDevice.h"
#include "link/PortNames.h"
#include "port/QtSerialDevice.h"
#include "sim/lib/HayesModem.h"
#include "sim/lib/MainUnit.h"
#include "sim/lib/SimulatedLine.h"

namespace {
// The trace file of this run, and whether a port has written to it yet.
QString tracePath;
bool traceStarted = false;
}  // namespace

CliPort::CliPort() = default;
CliPort::CliPort(CliPort &&) noexcept = default;
CliPort &CliPort::operator=(CliPort &&) noexcept = default;
CliPort::~CliPort() {
  device.reset();  // the trace refers to the device behind it
  traced.reset();  // the simulated line refers to the modem and the unit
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
  if (!tracePath.isEmpty()) {
    auto trace = std::make_unique<TracingDevice>(p.device.get());
    QString error;
    // The first port of the run starts the file; later ones add to it.
    if (trace->StartTrace(tracePath, traceStarted, &error)) {
      traceStarted = true;
      p.traced = std::move(p.device);
      p.device = std::move(trace);
    }
  }
  return p;
}

bool SetCliTrace(QTextStream &err, const QString &path) {
  ClearCliTrace();
  if (path.isEmpty()) return true;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    err << path << ": " << file.errorString() << "\n";
    return false;
  }
  tracePath = path;
  return true;
}

void ClearCliTrace() {
  tracePath.clear();
  traceStarted = false;
}
