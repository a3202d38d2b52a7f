#pragma once
// One-byte fields of the SystemSetupBlock by their offset in the block
// (SystemSetup::kPumpMaxTime + pump - 1 and so on), for the code that reads
// or writes single settings outside the system setup editor.
#include <cstdint>

#include "image/ControllerImage.h"
#include "system/SystemSetup.h"

inline std::uint8_t SetupByte(const ControllerImage &image, int field) {
  return image.Byte(Region::kSystemSetupBlock + field);
}
inline void SetSetupByte(ControllerImage &image, int field, std::uint8_t value) {
  image.SetByte(Region::kSystemSetupBlock + field, value);
}
// Per-pump fields, pump 1..5.
inline int PumpField(int field, int pump) { return field + pump - 1; }
