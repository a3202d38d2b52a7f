/*
 * Builds a commissioned plant's image on top of a reset one: versions and identity, then machine
 * 3's inputs and program 3, three error entries and twelve data log months. Raw fields are written
 * by offset, and each MachineRecord edit is followed by its seal call.
 */
#include "support/PlantImage.h"

#include "editing/MachineRecord.h"
#include "check/ImageCheck.h"
#include "system/SystemSetup.h"

void SetDataLogMonth(ControllerImage &image, int slot, int year2, int month, int counter) {
  const int o = Region::DataLogPeriodOffset(slot);
  // Clears the whole slot first, so bytes the helper does not set keep nothing from an earlier
  // month.
  image.Fill(o, Region::kDataLogPeriodSize, 0);
  image.SetByte(o, std::uint8_t(year2));
  image.SetByte(o + 1, std::uint8_t(month));
  image.SetByte(o + 2, 28);
  image.SetByte(o + 3, 23);
  image.SetBe16(o + 4, std::uint16_t(counter));  // machine 1, Color, trigger input 1
}

void AppendErrorEntry(ControllerImage &image, int code, int day, int month) {
  // The entry count sits at byte 8 of the region, and six-byte entries start at 0x20, so with two
  // entries stored the next one goes at 0x2C.
  const int n = image.Byte(Region::kErrorLogRegion + 8);
  const int e = Region::kErrorLogRegion + 0x20 + n * 6;
  image.SetByte(e, std::uint8_t(code));
  image.SetByte(e + 1, 0x30);
  image.SetByte(e + 2, 0x14);
  // Day and month are stored as BCD: day 25 becomes (2 << 4) | 5 = 0x25.
  image.SetByte(e + 3, std::uint8_t((day / 10) << 4 | day % 10));
  image.SetByte(e + 4, std::uint8_t((month / 10) << 4 | month % 10));
  image.SetByte(Region::kErrorLogRegion + 8, std::uint8_t(n + 1));
}

void SetPlantStep(ControllerImage &image, int machine, int program, int step, int low) {
  MachineRecord r(image, machine);
  ProgramStep s = r.Step(program, step);
  s.low = low;
  r.SetStep(program, step, s);
  r.SealProgram(program);
}

ControllerImage PlantImage() {
  ControllerImage image;
  ResetImage(image);
  image.SetByte(Region::kSoftwareMajor, 3);
  image.SetByte(Region::kSoftwareMinor, 4);
  image.SetByte(Region::kHardwareVersion, 2);
  image.SetText(Region::kSerialNumber, Region::kSerialNumberWidth, "K750417", 7);
  image.SetLe16(Region::kProductionYear, 2024);
  image.SetByte(Region::kProductionWeek, 17);

  MachineRecord r(image, 3);
  for (int k = 1; k <= 5; ++k) r.SetTriggerInput(k, k);
  r.SetInputFilter(2, 5);
  r.SetInputHold(2, 120);
  r.SealToolSetup();
  r.SealConfiguration();
  // Wool: step 1 prewash on trigger 1, step 2 main wash on trigger 2.
  r.SetStep(3, 1, ProgramStep{1, false, 1, 4, 20, 30, 40});
  r.SetStep(3, 2, ProgramStep{2, true, 5, 0, 10, 15, 20});
  r.SealProgram(3);

  AppendErrorEntry(image, 70, 3, 11);
  AppendErrorEntry(image, 23, 4, 11);
  AppendErrorEntry(image, 32, 5, 11);
  // Slots 0 to 11 get months 1 to 12 of year 26, with counters 100 to 111.
  for (int slot = 0; slot < 12; ++slot) SetDataLogMonth(image, slot, 26, slot + 1, 100 + slot);
  return image;
}
