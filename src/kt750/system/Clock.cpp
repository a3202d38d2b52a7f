#include "system/Clock.h"

#include <QDate>
#include <QStringList>

#include "link/Commands.h"

namespace {
std::uint8_t Bcd(int v) { return std::uint8_t(((v / 10) << 4) | (v % 10)); }
int FromBcd(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// Three decimal numbers separated by `separator`, blanks and '_' ignored.
bool ThreeNumbers(const QString &text, QChar separator, int (&n)[3]) {
  QString t = text;
  t.remove(' ');
  t.remove('_');
  const QStringList parts = t.split(separator);
  if (parts.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    const QString &p = parts[i];
    if (p.isEmpty() || p.size() > 4) return false;
    int v = 0;
    for (QChar c : p) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c.unicode() - '0');
    }
    n[i] = v;
  }
  return true;
}
}  // namespace

ClockTime ClockTimeOf(const QDateTime &dt) {
  ClockTime t;
  t.day = dt.date().day();
  t.month = dt.date().month();
  t.year = dt.date().year();
  t.hour = dt.time().hour();
  t.minute = dt.time().minute();
  t.second = dt.time().second();
  return t;
}

QString ClockDateText(const ClockTime &t) { return QString::asprintf("%02i-%02i-%04i", t.day, t.month, t.year); }
QString ClockTimeText(const ClockTime &t) {
  return QString::asprintf("%02i:%02i:%02i", t.hour, t.minute, t.second);
}

bool ParseClockTexts(const QString &date, const QString &time, ClockTime *out) {
  int d[3], h[3];
  if (!ThreeNumbers(date, '-', d) || !ThreeNumbers(time, ':', h)) return false;
  // The year as typed: four digits, or two for 20yy; nothing else is a year.
  const QString year = date.section('-', 2).remove(' ').remove('_');
  if (year.size() == 2) d[2] += Clock::kFirstYear;
  else if (year.size() != 4) return false;
  if (out) *out = ClockTime{d[0], d[1], d[2], h[0], h[1], h[2]};
  return true;
}

bool ClockTimeValid(const ClockTime &t) {
  if (t.year < Clock::kFirstYear || t.year > Clock::kLastYear) return false;
  if (!QDate::isValid(t.year, t.month, t.day)) return false;
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

ClockRecord EncodeClockRecord(const ClockTime &t) {
  return {Bcd(t.second), Bcd(t.minute), Bcd(t.hour), std::uint8_t(((t.year % 4) << 6) | Bcd(t.day)),
          Bcd(t.month)};
}

ClockTime DecodeClockRecord(const ClockRecord &r, int pcYear) {
  ClockTime t;
  t.second = FromBcd(r[0]);
  t.minute = FromBcd(r[1]);
  t.hour = FromBcd(r[2]);
  t.day = ((r[3] >> 4) & 0x03) * 10 + (r[3] & 0x0F);
  t.month = (r[4] & 0x0F) + ((r[4] & 0x10) ? 10 : 0);
  t.year = (pcYear & ~3) | (r[3] >> 6);
  return t;
}

bool ClockReply(const std::uint8_t *bytes, int length, ClockRecord *record) {
  if (!bytes || length < 6) return false;
  unsigned sum = 0;
  for (int i = 0; i < length; ++i) sum += bytes[i];
  if ((sum & 0xFF) != 0xFF || bytes[0] != Command::ReadClock) return false;
  if (record)
    for (int i = 0; i < 5; ++i) (*record)[i] = bytes[1 + i];
  return true;
}

QByteArray SetClockPayloadOf(const ClockTime &t) {
  const ClockRecord r = EncodeClockRecord(t);
  const std::uint8_t bytes[5] = {r[0], r[1], r[2], r[3], r[4]};
  return SetClockPayload(bytes);
}
