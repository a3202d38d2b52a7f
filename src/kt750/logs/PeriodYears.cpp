/*
 * Checks and keys the 4-byte headers (year, month, day, hour) of the data log periods, and fills
 * in a valid header's year from the PC's two-digit year.
 */
#include "logs/PeriodYears.h"

bool DataLogPeriodValid(const ControllerImage &image, int period) {
  if (period < 0 || period >= Region::kDataLogPeriodCount) return false;
  const int o = Region::DataLogPeriodOffset(period);
  const int year = image.Byte(o), month = image.Byte(o + 1), day = image.Byte(o + 2), hour = image.Byte(o + 3);
  // Range checks alone decide plausibility. An all-0xFF header fails on its year, and a zero month
  // fails on its month.
  return year < 100 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24;
}

int DataLogPeriodKey(const ControllerImage &image, int period) {
  if (period < 0 || period >= Region::kDataLogPeriodCount) return 0;
  // The big-endian word of the year and month bytes is year × 256 + month, the same key that
  // ScanDataLogPeriods and MonthlySums compare.
  return image.Be16(Region::DataLogPeriodOffset(period));
}

void FixPeriodYears(ControllerImage &image, int currentYear) {
  const int y = currentYear - 2000;
  for (int p = 0; p < Region::kDataLogPeriodCount; ++p) {
    if (!DataLogPeriodValid(image, p)) continue;
    const int o = Region::DataLogPeriodOffset(p);
    const int stored = image.Byte(o);
    // The stored byte holds the year modulo 4, and y & 0x7C supplies the higher bits. For y = 26,
    // stored 1 gives 24 | 1 = 25 and stored 2 gives 26. In a year divisible by 4, stored 3 is
    // taken as the year before: y = 28 gives (27 & 0x7C) | 3 = 27.
    const int high = (y % 4 == 0 && stored == 3) ? ((y - 1) & 0x7C) : (y & 0x7C);
    image.SetByte(o, std::uint8_t(stored | high));
  }
}
