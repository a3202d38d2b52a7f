#include "cli/CliPort.h"

#include <QFile>
#include <sys/stat.h>

#include "app/Settings.h"
#include "image/ImageFile.h"
#include "link/TracingDevice.h"
#include "link/PortNames.h"
#include "port/QtSerialDevice.h"
#include "sim/lib/HayesModem.h"
#include "sim/lib/MainUnit.h"
#include "sim/lib/SimulatedLine.h"

namespace {
// The trace file of this run.
QString tracePath;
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
    // A trace is a log: every port of every run adds to the file.
    if (trace->StartTrace(tracePath, true, &error)) {
      p.traced = std::move(p.device);
      p.device = std::move(trace);
    }
  }
  return p;
}

QString CliPortProblem(const QString &name) {
  if (name == "sim" || ComPortNumber(name) != 0) return QString();
  // A name without a slash is a device in /dev, as the serial port takes it.
  const QString device = name.contains('/') ? name : "/dev/" + name;
  struct stat st {};
  QString what;
  if (stat(QFile::encodeName(device).constData(), &st) != 0) {
    // A missing full path may be an adapter not plugged in: the open says so.
    if (name.contains('/')) return QString();
    what = device + " does not exist; a name without a slash is looked up in /dev";
  } else if (S_ISCHR(st.st_mode)) {
    return QString();
  } else {
    what = device + (S_ISREG(st.st_mode) ? " is a regular file" : S_ISDIR(st.st_mode) ? " is a directory" : " is not a device");
  }
  const QString ini = SettingsFilePath();
  return QString("--port %1: not a device (%2), not a COM name mapped in %3 (COM1..COM8), and not sim (the "
                 "built-in controller). Give the device's path, such as /dev/ttyUSB0 or the terminal kt750-sim "
                 "printed.")
      .arg(name, what, ini.isEmpty() ? QString("KT750.ini") : ini);
}

bool SetCliTrace(QTextStream &err, const QString &path) {
  ClearCliTrace();
  if (path.isEmpty()) return true;
  QString error;
  if (!AppendFileKindAllowed(path, &error)) {
    err << error << "\n";
    return false;
  }
  tracePath = path;
  return true;
}

bool OpenCliTrace(QTextStream &err) {
  if (tracePath.isEmpty()) return true;
  QFile file;
  QString error;
  if (OpenAppendFile(file, tracePath, &error)) return true;
  err << error << "\n";
  return false;
}

void ClearCliTrace() { tracePath.clear(); }
