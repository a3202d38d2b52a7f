/*
 * Maps the tool's "COM1".."COM8" names to a number and to the device each one opens, with an
 * optional per-port override read from a settings file.
 */
#include "link/PortNames.h"

#include <QFileInfo>
#include <QSettings>

int ComPortNumber(const QString &name) {
  for (int n = 1; n <= kComPortCount; ++n)
    if (name == QString("COM%1").arg(n)) return n;
  return 0;
}

QString ComPortDevice(const QString &name, const QString &iniPath) {
  const int n = ComPortNumber(name);
  if (n == 0) return name;
  QString device;
  if (!iniPath.isEmpty() && QFileInfo::exists(iniPath)) {
    QSettings ini(iniPath, QSettings::IniFormat);
    device = ini.value(QString("Ports/COM%1").arg(n)).toString().trimmed();
  }
  // With no usable override, COM1 becomes /dev/ttyUSB0 and COM8 becomes /dev/ttyUSB7.
  return device.isEmpty() ? QString("/dev/ttyUSB%1").arg(n - 1) : device;
}
