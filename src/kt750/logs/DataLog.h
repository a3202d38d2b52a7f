#pragma once
// The data log region: 24 monthly periods of 1,280 bytes.
#include "image/ControllerImage.h"

// Empties the data log: all zero, then FF FF FF FF at the start of each period.
void ClearLocalDataLog(ControllerImage &image);
// A period (0..23) whose first four bytes are FF FF FF FF is empty.
bool DataLogPeriodEmpty(const ControllerImage &image, int period);
