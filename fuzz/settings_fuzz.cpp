// The settings file KT750.ini on arbitrary bytes: the remembered values and
// the device of every COM name come back sane whatever the file holds.
// The settings reader keeps the files it has read in a cache of its own,
// which leak detection would take for a leak at every new file name: this
// target runs without it (settings_fuzz.options).
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "app/Settings.h"
#include "link/PortNames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static QTemporaryDir dir;
  static int serial = 0;
  // A fresh name each time: the settings reader caches files by name.
  const QString path = dir.filePath(QString("KT750-%1.ini").arg(++serial));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) __builtin_trap();
    f.write(reinterpret_cast<const char *>(data), qsizetype(size));
  }
  const AppSettings s = ReadSettings(path);
  if (AcceptedComPort(s.comPort) != s.comPort) __builtin_trap();
  ClampedWindowEdge(s.left, 800, 1366);
  ClampedWindowEdge(s.top, 600, 768);
  for (int n = 0; n <= 9; ++n) ComPortDevice(QString("COM%1").arg(n), path);
  QFile::remove(path);
  return 0;
}
