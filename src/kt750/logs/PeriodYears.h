#pragma once
// The controller keeps only the year modulo 4 in the data log's period
// headers; after a full read the tool completes them from the PC's year.
#include "image/ControllerImage.h"

// A period slot (0..23) whose header is a plausible date.
bool DataLogPeriodValid(const ControllerImage &image, int period);
// The month a period slot (0..23) holds as one number: year (two digits)
// × 256 + month, the header's first two bytes; 0 for a slot out of range.
int DataLogPeriodKey(const ControllerImage &image, int period);
// currentYear: the PC's year, such as 2026. Only valid slots change.
void FixPeriodYears(ControllerImage &image, int currentYear);
