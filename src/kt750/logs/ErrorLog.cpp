/*
 * Decodes the controller's error log region. Records are 6 bytes each, starting at offset 0x20:
 * code, BCD minute, BCD hour, packed day and packed month. ErrorLogEntries turns at most 120 of
 * them into entries, and ErrorLogListing prefixes the stored count byte. CurrentErrorState walks a
 * table of byte and bit ranges and turns each set bit into an error code. ErrorText and
 * ErrorCodeLine give the text for a code.
 */
#include "logs/ErrorLog.h"

#include "logs/DataLogSums.h"

using namespace ErrorLog;

namespace {
// Packed BCD becomes decimal, so 0x59 → 5 × 10 + 9 = 59. Nibbles above 9 are not refused here; an
// impossible minute or hour shows up later in the date check.
int Bcd(int b) { return (b >> 4) * 10 + (b & 0x0F); }

// One row of the current-state table: `byte` of the region, the bits from
// `firstBit` to `lastBit`, and the code of the first bit (the others follow).
struct StateRow {
  int byte;
  int firstBit;
  int lastBit;
  int firstCode;
};
}  // namespace

// Each group of numbered texts subtracts its group's first code minus one. Code 5 gives "Machine 3
// valve", and code 40 gives "Hold timeout on machine 3". The ranges cover 1..93 without gaps, so
// every code in that span gets a text.
QString ErrorText(int code) {
  if (code == 1) return "Driver status, Water in valve.";
  if (code == 2) return "Driver status, By-pass valve.";
  if (code >= 3 && code <= 10) return QString::asprintf("Driver status, Machine %d valve.", code - 2);
  if (code == 11) return "Driver status, Drain flush valve.";
  if (code >= 12 && code <= 16) return QString::asprintf("Pump %d alarm.", code - 11);
  if (code == 17) return "Pressure to high.";
  if (code >= 18 && code <= 22) return QString::asprintf("Soap %d level.", code - 17);
  if (code == 23) return "No water in.";
  if (code >= 24 && code <= 31) return QString::asprintf("Trigger %d disconnected.", code - 23);
  if (code == 32) return "Fuse defect.";
  if (code >= 33 && code <= 37) return QString::asprintf("Flow messure error, pump %d.", code - 32);
  if (code >= 38 && code <= 45) return QString::asprintf("Hold timeout on machine %d.", code - 37);
  if (code >= 46 && code <= 53) return QString::asprintf("Reset while queue not emtpy on machine %d.", code - 45);
  if (code >= 54 && code <= 61)
    return QString::asprintf("Reset while dispenser running on machine %d.", code - 53);
  if (code >= 62 && code <= 69) return QString::asprintf("Error occured for step %d.", code - 61);
  if (code == 70) return "System power on.";
  if (code == 71) return "Water in timeout.";
  if (code >= 72 && code <= 79) return QString::asprintf("Keyboard error on machine %d.", code - 71);
  if (code == 80) return "Program error: Color.";
  if (code == 81) return "Program error: White.";
  if (code == 82) return "Program error: Wool.";
  if (code == 83) return "Program error: ZENO.";
  if (code == 84) return "100 entries in error log.";
  if (code == 85) return "Extern alarm.";
  if (code >= 86 && code <= 93) return QString::asprintf("Pressure high, machine %d.", code - 85);
  return QString();
}

// `%2d` pads a one-digit code to two places, so the text column lines up for codes below 10.
QString ErrorCodeLine(int code) {
  if (code >= 1 && code <= kHighestCode)
    return QString::asprintf("Code=%2d  %s", code, qUtf8Printable(ErrorText(code)));
  return QString::asprintf("Code=%2d  Unknown error code.", code);
}

QList<ErrorLogEntry> ErrorLogEntries(const ControllerImage &image) {
  const int base = Region::kErrorLogRegion;
  // The count byte can go up to 255, but only the first 120 records are listed.
  const int count = image.Byte(base + kErrorCount);
  QList<ErrorLogEntry> entries;
  const int n = count < kMaxListed ? count : kMaxListed;
  for (int i = 1; i <= n; ++i) {
    // Record i starts at the region base + 0x20 + (i - 1) × 6, so record 3 starts at base + 0x2C.
    const int o = base + kRecords + (i - 1) * kRecordSize;
    ErrorLogEntry e;
    e.number = i;
    e.code = image.Byte(o);
    const int minute = Bcd(image.Byte(o + 1));
    const int hour = Bcd(image.Byte(o + 2));
    const int dayByte = image.Byte(o + 3);
    // Bits 4..5 hold the tens of the day and the low nibble holds the ones: 0x31 → 3 × 10 + 1 =
    // 31. Bits 6..7 are ignored.
    const int day = ((dayByte >> 4) & 0x03) * 10 + (dayByte & 0x0F);
    const int monthByte = image.Byte(o + 4);
    // Bit 4 of the month byte adds ten: 0x12 → 2 + 10 = 12.
    const int month = (monthByte & 0x0F) + ((monthByte & 0x10) ? 10 : 0);
    e.dateValid = !(month < 1 || month > 12 || day > 31 || hour > 23 || minute > 59);
    // An entry that fails the check still gets a line, showing the decoded raw numbers instead of
    // a month name.
    if (!e.dateValid)
      e.when = QString::asprintf("Date format error (%i-%i %i:%02i)", day, month, hour, minute);
    else
      e.when = QString::asprintf("%2i. %s. %2i:%02i", day, MonthName(month), hour, minute);
    entries << e;
  }
  return entries;
}

QStringList ErrorLogListing(const ControllerImage &image) {
  QStringList lines;
  // The total is the stored count byte, which can be larger than the number of entry lines listed
  // below it.
  lines << QString::asprintf("Total number of errors:  %d.", int(image.Byte(Region::kErrorLogRegion + kErrorCount)));
  for (const ErrorLogEntry &e : ErrorLogEntries(image))
    lines << QString::asprintf("%2i> ", e.number) + e.when + " - " + ErrorCodeLine(e.code);
  return lines;
}

QStringList CurrentErrorState(const ControllerImage &image) {
  const int base = Region::kErrorLogRegion;
  // On hardware version 1, the bit for machine 2's valve (code 4) is read from byte 4 bit 7
  // instead of byte 2 bit 7.
  const bool hardware1 = image.Byte(Region::kHardwareVersion) == 1;
  // Each row maps bits firstBit..lastBit of one region byte to consecutive codes. For example, {6,
  // 0, 4, 33} turns bits 0..4 of byte 6 into codes 33..37, flow errors for pumps 1..5.
  const StateRow rows[] = {
      {7, 0, 0, 23}, {7, 1, 1, 32}, {7, 2, 2, 17}, {7, 3, 3, 85}, {6, 0, 4, 33}, {0, 5, 5, 1},
      {0, 6, 6, 2},  {0, 7, 7, 11}, {2, 0, 4, 12}, {2, 6, 6, 17}, {3, 0, 4, 18}, {4, 5, 5, 3},
      {hardware1 ? 4 : 2, 7, 7, 4}, {4, 4, 4, 5}, {4, 6, 6, 6}, {4, 3, 3, 7}, {4, 2, 2, 8}, {4, 0, 0, 9},
      {4, 1, 1, 10}, {5, 0, 7, 24}, {kKeyboardErrorBits, 0, 7, 72}};
  QStringList lines;
  lines << "Current error state.";
  int number = 0;
  // Lines are numbered in one sequence across all rows, in table order. A bit b gives code
  // firstCode + b - firstBit.
  for (const StateRow &r : rows) {
    const int bits = image.Byte(base + r.byte);
    for (int b = r.firstBit; b <= r.lastBit; ++b)
      if ((bits >> b) & 1) lines << QString::asprintf("%2i> ", ++number) + ErrorCodeLine(r.firstCode + b - r.firstBit);
  }
  if (number == 0) lines << "Currently no errors.";
  return lines;
}

QStringList ClearedErrorLogListing() { return {QStringLiteral("Number of errors:  0.")}; }

// Zeroing the region also sets the count byte to 0, so a later listing has no entry lines.
void ClearLocalErrorLog(ControllerImage &image) { image.Fill(Region::kErrorLogRegion, Region::kErrorLogSize, 0); }
