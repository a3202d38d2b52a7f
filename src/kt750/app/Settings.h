#pragma once
// KT750.ini: the tool's settings, section Common, in the working directory.
#include <QString>

struct AppSettings {
  int left = 100;
  int top = 100;
  QString comPort = "COM1";
  QString userName;
  QString lastFile;
  QString lastModem;
  QString lastDataLogExport;
  // The plant archive: another file than the user's (empty: the user's),
  // and whether a write first keeps the controller's configuration.
  QString archiveFile;
  bool archiveBackup = true;
};

// The settings file in the current working directory.
QString SettingsFilePath();
// Missing file or keys give the defaults; ComPort is checked by AcceptedComPort.
AppSettings ReadSettings(const QString &path);
// Writes all keys; UserName only when programUserName is not empty (it then
// becomes the stored user name), otherwise the stored one stays.
bool WriteSettings(const QString &path, const AppSettings &settings, const QString &programUserName);

// "COM1".."COM8" exactly (case-sensitive); anything else gives "COM1".
QString AcceptedComPort(const QString &stored);
// A stored edge that would put the window past the screen's far edge, or
// before its near edge (a negative edge), becomes the centred position, never
// negative. Any int is safe, INT_MIN and INT_MAX included.
int ClampedWindowEdge(int stored, int windowExtent, int screenExtent);

// "Nordvask - name.kt7" or "Nordvask - New", with "*" when modified.
QString TitleText(const QString &fileName, bool modified);
