/*
 * Empties and tests the data log region of a controller image, where a period whose first four
 * bytes are all FF counts as empty; out-of-range periods also count as empty.
 */
#include "logs/DataLog.h"

void ClearLocalDataLog(ControllerImage &image) {
  image.Fill(Region::kDataLogRegion, Region::kDataLogSize, 0);
  for (int p = 0; p < Region::kDataLogPeriodCount; ++p)
    image.Fill(Region::DataLogPeriodOffset(p), 4, 0xFF);
}

bool DataLogPeriodEmpty(const ControllerImage &image, int period) {
  if (period < 0 || period >= Region::kDataLogPeriodCount) return true;
  const int o = Region::DataLogPeriodOffset(period);
  for (int i = 0; i < 4; ++i)
    if (image.Byte(o + i) != 0xFF) return false;
  return true;
}
