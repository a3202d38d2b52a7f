#pragma once
// The controller's real-time clock: the five-byte ClockRecord of the clock
// commands, the texts the clock edits show, and the year completion. The
// controller keeps only the year modulo 4; a shown year is completed from
// the PC's year, so it is right within the PC's current four-year block.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

// A clock reading or setting as the user sees it.
struct ClockTime {
  int day = 0;
  int month = 0;
  int year = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const ClockTime &o) const {
    return day == o.day && month == o.month && year == o.year && hour == o.hour && minute == o.minute &&
           second == o.second;
  }
};

// Bytes: BCD seconds, minutes, hours; BCD day with the year modulo 4 in bits
// 6-7; BCD month (bits 5-7 zero).
using ClockRecord = std::array<std::uint8_t, 5>;

namespace Clock {
// The date edits show years 20yy only.
constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2099;
constexpr const char *kInvalid = "Invalid date or time.";
// Response timer tags: the command code the running timer guards.
constexpr int kTagReadClock = 71;
constexpr int kTagSetClock = 72;
constexpr int kResponseMs = 1000;
}  // namespace Clock

ClockTime ClockTimeOf(const QDateTime &dateTime);
// "%02i-%02i-%04i" (day, month, year) and "%02i:%02i:%02i".
QString ClockDateText(const ClockTime &t);
QString ClockTimeText(const ClockTime &t);

// Reads the date text as day, month, year separated by "-" and the time text
// as hours, minutes, seconds separated by ":", each number in base ten
// whatever its leading zeros; blanks and the edits' mask blanks ("_") are
// ignored. The year has four digits, or two for 2000 + yy. False when a text
// has not three numbers of digits or the year has another number of digits.
bool ParseClockTexts(const QString &date, const QString &time, ClockTime *out);
// The clock can hold it: a day that exists in that month of that year
// (2000..2099), hours 0..23, minutes and seconds 0..59. The controller is
// never sent anything else: an impossible day or month would carry into the
// year bits of the record.
bool ClockTimeValid(const ClockTime &t);

// The record of a valid time (the caller tests ClockTimeValid first).
ClockRecord EncodeClockRecord(const ClockTime &t);
// Decodes a record; the year is pcYear with its two lowest bits replaced by
// the record's year modulo 4 (with the PC in 2026, 3 gives 2027, 0 gives
// 2024). Nibbles that are not BCD digits decode as they come.
ClockTime DecodeClockRecord(const ClockRecord &r, int pcYear);

// A reply frame of the clock (the payload followed by its checksum byte):
// taken when all its bytes add up to 0xFF modulo 256, byte 0 is the
// ReadClock code and the five record bytes are there; bytes after them are
// ignored. False for anything else.
bool ClockReply(const std::uint8_t *bytes, int length, ClockRecord *record);

// The SetClock payload of a valid time.
QByteArray SetClockPayloadOf(const ClockTime &t);
