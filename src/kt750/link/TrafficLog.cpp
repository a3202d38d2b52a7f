/*
 * Turns the log windows' boxes or a command-line list into the 16-bit debug selection mask, and
 * builds both traffic logs from received bytes one at a time. The window text stamps each new line
 * with seconds since a restartable origin. The file log gathers whole lines in a fixed buffer,
 * drops CR and empty lines, can skip lines containing "SYN", and prefixes each kept line with the
 * locale's date and time. Callers keep the per-byte state in DebugLogText and FileLogLines between
 * calls and call Restart when the text or file starts over.
 */
#include "link/TrafficLog.h"

#include <QStringList>

#include "link/Frame.h"

namespace {
constexpr std::uint8_t kCR = 0x0D;

// A time format without its time-zone letters (outside quoted text).
QString WithoutTimeZone(const QString &format) {
  QString out;
  bool quoted = false;
  for (const QChar c : format) {
    // A quote toggles the quoted state and is itself kept, so a literal 't' inside quotes
    // survives; e.g. "HH:mm:ss t" becomes "HH:mm:ss " and then "HH:mm:ss" after trimming.
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == 't') continue;
    out += c;
  }
  return out.trimmed();
}
}  // namespace

std::uint16_t DebugSelection::Mask() const {
  // "All" wins, returning every bit even when machine, misc or GSM boxes are also set.
  if (all) return kDebugAll;
  std::uint16_t mask = 0;
  for (int i = 0; i < Region::kMachineCount; ++i)
    if (machines[i]) mask |= std::uint16_t(1u << i);
  if (misc) mask |= kDebugMiscBit;
  if (gsm) mask |= kDebugGsmBit;
  return mask;
}

bool ParseDebugSelection(const QString &list, std::uint16_t *mask, QString *error) {
  std::uint16_t m = 0;
  const QStringList parts = list.split(',');
  for (const QString &raw : parts) {
    const QString part = raw.trimmed().toLower();
    bool number = false;
    const int machine = part.toInt(&number);
    // Once "all" has set every bit, later parts can only OR bits that are already set, so
    // "misc,all,3" still gives 0xFFFF.
    if (part == "all") {
      m = kDebugAll;
    } else if (part == "misc") {
      m |= kDebugMiscBit;
    } else if (part == "gsm") {
      m |= kDebugGsmBit;
    } else if (number && machine >= 1 && machine <= Region::kMachineCount) {
      m |= std::uint16_t(1u << (machine - 1));
    } else {
      if (error)
        *error = QString("'%1' is not a selection: give all, or machine numbers 1 to 8, misc and gsm, "
                         "separated by commas")
                     .arg(raw.trimmed());
      return false;
    }
  }
  *mask = m;
  return true;
}

QString DebugLogText::Stamp(qint64 clockMs) const {
  // Seconds since TimeOrigin, two decimals in a 10-wide field plus a blank: clockMs 12340 with
  // origin 0 gives "     12.34 ".
  return QString::asprintf(TrafficText::kStamp, double(clockMs - TimeOrigin) * 0.001);
}

QString DebugLogText::LogChar(std::uint8_t b, qint64 clockMs) {
  // An LF only marks a pending line, so the stamp carries the time of the next visible character,
  // and a trailing LF adds nothing to the text yet.
  if (b == LinkByte::LF) {
    NewLinePending = true;
    return QString();
  }
  if (b == kCR) return QString();
  QString text;
  if (NewLinePending) {
    NewLinePending = false;
    // The newline comes before the stamp, so after Restart even the very first character begins on
    // a new line.
    text = "\n" + Stamp(clockMs);
  }
  text += QChar::fromLatin1(char(b));
  return text;
}

void DebugLogText::Restart(qint64 clockMs) {
  TimeOrigin = clockMs;
  NewLinePending = true;
}

FileLogLines::Outcome FileLogLines::LogChar(std::uint8_t b, QByteArray *line) {
  // An LF with nothing held, as after an empty line, produces no line and is not counted.
  if (b == LinkByte::LF) {
    if (LineLength == 0) return Outcome::None;
    LineBuffer[LineLength] = 0;
    const QByteArray text(LineBuffer, LineLength);
    LineLength = 0;
    // A filtered line raises SkipCount but not LineCount, and `line` is left untouched.
    if (synFilter && text.contains(TrafficText::kSyn)) {
      ++SkipCount;
      return Outcome::Skipped;
    }
    ++LineCount;
    if (line) *line = text;
    return Outcome::Line;
  }
  if (b == kCR) return Outcome::None;
  // Characters past the 127th are dropped until the LF, so an overlong line is written cut short,
  // not split.
  if (LineLength < kMaxLine) LineBuffer[LineLength++] = char(b);
  return Outcome::None;
}

QByteArray FileLogLines::TakeHeld() {
  const QByteArray text(LineBuffer, LineLength);
  LineLength = 0;
  return text;
}

void FileLogLines::Restart() {
  // SkipCount and synFilter carry over to the next file.
  LineLength = 0;
  LineCount = 0;
}

namespace {
QString LogDate(const QDateTime &when, const QLocale &locale) {
  return locale.toString(when.date(), locale.dateFormat(QLocale::ShortFormat));
}
QString LogTime(const QDateTime &when, const QLocale &locale) {
  return locale.toString(when.time(), WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}
}  // namespace

QString FileLogStamp(const QDateTime &when, const QLocale &locale) {
  return LogDate(when, locale) + " " + LogTime(when, locale);
}

// The result is the date, a blank, the time, " > ", the text and LF, as UTF-8 bytes.
QByteArray FileLogLine(const QDateTime &when, const QByteArray &text, const QLocale &locale) {
  // Received text is printable ASCII; the locale's date may not be.
  return QString::asprintf(TrafficText::kFileLine, LogDate(when, locale).toUtf8().constData(),
                           LogTime(when, locale).toUtf8().constData(), text.constData())
      .toUtf8();
}
