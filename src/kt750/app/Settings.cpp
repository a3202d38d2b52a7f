/*
 * Loads and saves the tool's settings through an INI-format QSettings whose keys all sit under the
 * Common section, and supplies the small helpers that check or derive values around them.
 * ReadSettings falls back to a default for each key on its own, so a partly written file still
 * loads. WriteSettings rewrites every key on each save, except UserName, which it writes only when
 * a program user name is given. AcceptedComPort and ClampedWindowEdge keep hand-edited values in
 * range before they are used.
 */
#include "app/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
constexpr const char *kSection = "Common/";
// The "Common/" prefix makes QSettings store the key in the [Common] group of the INI file.
QString Key(const char *name) { return QString(kSection) + name; }
}  // namespace

QString SettingsFilePath() {
  QString dir = QDir::currentPath();
  // Adds the separator only when it is missing, so a root directory that already ends in '/' gets
  // no second one.
  if (!dir.endsWith('/')) dir += '/';
  return dir + "KT750.ini";
}

AppSettings ReadSettings(const QString &path) {
  QSettings ini(path, QSettings::IniFormat);
  AppSettings s;
  bool ok = false;
  // toInt clears ok for a non-numeric text such as "abc", and the value is then 0; the ok check
  // turns that into 100 instead.
  int v = ini.value(Key("Left"), 100).toInt(&ok);
  s.left = ok ? v : 100;
  v = ini.value(Key("Top"), 100).toInt(&ok);
  s.top = ok ? v : 100;
  // A missing key gives "COM1"; any stored text then has to pass AcceptedComPort.
  s.comPort = AcceptedComPort(ini.value(Key("ComPort"), "COM1").toString());
  s.userName = ini.value(Key("UserName")).toString();
  s.lastFile = ini.value(Key("LastFile")).toString();
  s.lastModem = ini.value(Key("LastModem")).toString();
  s.lastDataLogExport = ini.value(Key("LastDataLogExport")).toString();
  s.archiveFile = ini.value(Key("ArchiveFile")).toString();
  s.archiveBackup = ini.value(Key("ArchiveBackup"), true).toBool();
  return s;
}

bool WriteSettings(const QString &path, const AppSettings &s, const QString &programUserName) {
  QSettings ini(path, QSettings::IniFormat);
  ini.setValue(Key("Left"), s.left);
  ini.setValue(Key("Top"), s.top);
  ini.setValue(Key("ComPort"), s.comPort);
  // Leaving the key unwritten keeps the user name already in the file.
  if (!programUserName.isEmpty()) ini.setValue(Key("UserName"), programUserName);
  ini.setValue(Key("LastFile"), s.lastFile);
  ini.setValue(Key("LastModem"), s.lastModem);
  ini.setValue(Key("LastDataLogExport"), s.lastDataLogExport);
  ini.setValue(Key("ArchiveFile"), s.archiveFile);
  ini.setValue(Key("ArchiveBackup"), s.archiveBackup);
  // sync writes the file now, so the status read next reflects this write.
  ini.sync();
  return ini.status() == QSettings::NoError;
}

QString AcceptedComPort(const QString &stored) {
  // Only exact matches pass: "com3" or "COM9" both give "COM1".
  for (int i = 1; i <= 8; ++i)
    if (stored == QString("COM%1").arg(i)) return stored;
  return "COM1";
}

int ClampedWindowEdge(int stored, int windowExtent, int screenExtent) {
  // A stored value comes from a file anyone may edit: add in a wider type so
  // that an edge near INT_MAX cannot overflow.
  const long long edge = stored;
  // Example: screen 1920, window 800, stored 1500; 1500 + 800 = 2300 is past 1920, so the edge
  // becomes (1920 - 800) / 2 = 560.
  if (edge < 0 || edge + windowExtent > screenExtent) {
    const long long centred = (static_cast<long long>(screenExtent) - windowExtent) / 2;
    // A window wider than the screen gives a negative centre, and the edge is then 0.
    return centred < 0 ? 0 : static_cast<int>(centred);
  }
  return stored;
}

QString TitleText(const QString &fileName, bool modified) {
  // QFileInfo::fileName drops the directory, so only the file's own name reaches the title.
  QString title = fileName.isEmpty() ? QString("Nordvask - New")
                                     : QString("Nordvask - %1").arg(QFileInfo(fileName).fileName());
  if (modified) title += "*";
  return title;
}
