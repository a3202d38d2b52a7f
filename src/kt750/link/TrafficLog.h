#pragma once
// The traffic logs' plain logic: the debug selection mask, the log window's
// time-stamped text and the file log's line collection with its "SYN"
// filter. The windows and the command line own the timers, the port users
// and the file.
#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstdint>

#include "image/ControllerImage.h"

namespace TrafficText {
constexpr const char *kStartLine = "---------- Start log ----------";
constexpr const char *kStamp = "%10.2f ";
constexpr const char *kFileLine = "%s %s > %s\n";
constexpr const char *kOpened = "Log file opened.";
constexpr const char *kClosed = "Log file closed.";
constexpr const char *kSyn = "SYN";
}  // namespace TrafficText

// The selection mask is sent once per this many milliseconds.
constexpr int kDebugSelectionMs = 1000;
constexpr std::uint16_t kDebugMiscBit = 0x0100;
constexpr std::uint16_t kDebugGsmBit = 0x0200;
constexpr std::uint16_t kDebugAll = 0xFFFF;

// The boxes of a log window: machines 1..8, miscellaneous, GSM, all.
struct DebugSelection {
  bool all = false;
  bool misc = false;
  bool gsm = false;
  bool machines[Region::kMachineCount] = {};
  // Bits 0..7 machines 1..8, bit 8 miscellaneous, bit 9 GSM; "All" sets all
  // sixteen bits whatever else is checked.
  std::uint16_t Mask() const;
};

// "all", or a comma list of machine numbers 1..8, "misc" and "gsm" (any
// case, blanks allowed). False with a reason for anything else.
bool ParseDebugSelection(const QString &list, std::uint16_t *mask, QString *error);

// The log window's text: every received character with a time stamp at the
// start of each line. LogChar returns what to append at the end of the text
// shown ("\n" and the stamp when a new line starts).
class DebugLogText {
 public:
  QString LogChar(std::uint8_t b, qint64 clockMs);
  // Delete: the text is cleared; stamps count from now, and the next
  // character starts a new line.
  void Restart(qint64 clockMs);
  // "%10.2f " of the seconds since the time origin.
  QString Stamp(qint64 clockMs) const;

  bool NewLinePending = false;
  qint64 TimeOrigin = 0;
};

// The file log's line collection: lines end at LF, CR is dropped, a line
// keeps its first 127 characters, empty lines are dropped, and with the
// filter on a line containing "SYN" is counted as skipped instead of
// written.
class FileLogLines {
 public:
  static constexpr int kMaxLine = 127;
  enum class Outcome { None, Line, Skipped };

  // Outcome::Line: `line` holds the completed line to write.
  Outcome LogChar(std::uint8_t b, QByteArray *line);
  // The held text of an unfinished line (written unfiltered on closing),
  // and LineLength back to 0.
  QByteArray TakeHeld();
  // Opening a file: nothing held, line count 0 (the skip count goes on).
  void Restart();

  bool synFilter = true;
  int LineCount = 0;
  int SkipCount = 0;
  int LineLength = 0;

 private:
  char LineBuffer[kMaxLine + 1] = {};
};

// The date and time at the start of a file log line: the locale's short
// date and long time formats (without a time zone).
QString FileLogStamp(const QDateTime &when, const QLocale &locale = QLocale::system());
// "%s %s > %s\n" with the date, the time and the text.
QByteArray FileLogLine(const QDateTime &when, const QByteArray &text, const QLocale &locale = QLocale::system());
