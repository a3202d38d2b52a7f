// Machine records and the system regions: layout, encodings, defaults.
#include <gtest/gtest.h>

#include "app/Numbers.h"
#include "editing/MachineRecord.h"
#include "check/ImageCheck.h"
#include "system/SystemSetup.h"

namespace {
// A reset image, for tests that need the defaults of a new image as their starting point.
ControllerImage NewImageBytes() {
  ControllerImage image;
  ResetImage(image);
  return image;
}
}  // namespace

TEST(MachineRecord, ClearedMachineDefaults) {
  ControllerImage image;
  // The machine is cleared on a default-constructed image, not a reset one, so the defaults
  // checked below come from ClearMachineData alone.
  ClearMachineData(image, 4);
  MachineRecord r(image, 4);
  const char *names[] = {"Forvask", "Klarvask(K)", "Klarvask(V)", "Skylle", "Extra"};
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(r.InputName(k), names[k - 1]);
    EXPECT_EQ(r.TriggerInput(k), 0);
  }
  EXPECT_EQ(r.FlushTime(), 10);
  EXPECT_EQ(r.KeyActive(), 0x10);
  EXPECT_EQ(r.KeyDefault(), 0x10);
  EXPECT_TRUE(r.ToolSetupValid());
  EXPECT_TRUE(r.ConfigurationValid());
  // The offsets below are relative to the start of machine 4's record.
  const int base = Region::MachineOffset(4);
  EXPECT_EQ(image.Byte(base + 147), 0xEA);
  EXPECT_EQ(image.Byte(base + 205), 0xD5);
  for (int p = 1; p <= 4; ++p) {
    EXPECT_TRUE(r.ProgramValid(p));
    // Each of the four programs is 49 bytes of zeros after clearing, yet still reports valid.
    for (int i = 0; i < 49; ++i) EXPECT_EQ(image.Byte(base + Machine::ProgramOffset(p) + i), 0);
  }
  // The neighbours are untouched.
  EXPECT_EQ(image.Byte(Region::MachineOffset(3) + 147), 0);
  EXPECT_EQ(image.Byte(Region::MachineOffset(5) + 147), 0);
}

TEST(MachineRecord, FieldEncodingsAtTheirLimits) {
  ControllerImage image = NewImageBytes();
  MachineRecord r(image, 2);
  const int base = Region::MachineOffset(2);
  // 9999 is 0x270F, stored high byte first.
  r.SetInputHold(6, 9999);
  EXPECT_EQ(image.Byte(base + 160 + 6 + 10), 0x27);
  EXPECT_EQ(image.Byte(base + 160 + 6 + 11), 0x0F);
  r.SetResetDelay(999);
  // 999 is 0x03E7, also stored high byte first.
  EXPECT_EQ(image.Byte(base + 160 + 38), 0x03);
  EXPECT_EQ(image.Byte(base + 160 + 39), 0xE7);
  r.SetInputFilter(1, 250);
  // A filter takes a single byte, so 250 is stored as it is.
  EXPECT_EQ(image.Byte(base + 160), 250);
  r.SetMaxWeight(199);
  // Max weight is kept in half steps: 199 reads as 99.5 and 200 as 100.0.
  EXPECT_DOUBLE_EQ(MaxWeightValue(r.MaxWeight()), 99.5);
  r.SetMaxWeight(200);
  EXPECT_DOUBLE_EQ(MaxWeightValue(r.MaxWeight()), 100.0);
  EXPECT_EQ(MaxWeightHalfSteps(12.5), 25);
  // 7.25 is 14.5 half steps, rounded up to 15. 150.0 would be 300 half steps, but the result is
  // capped at 200.
  EXPECT_EQ(MaxWeightHalfSteps(7.25), 15);  // half up
  EXPECT_EQ(MaxWeightHalfSteps(150.0), 200);
  // Trigger 2 on input 5 locks trigger 1 on input 3: bit 2 of the byte at conf + 28.
  r.SetTriggerInput(1, 3);
  r.SetTriggerInput(2, 5);
  // The mask has bit 2 set, because input 3 gives 1 << 2, which is 0x04. The mask is passed with
  // trigger 2's input 5 as the index.
  r.SetTriggerLockMask(r.TriggerInput(2), static_cast<std::uint8_t>(1 << (r.TriggerInput(1) - 1)));
  EXPECT_EQ(image.Byte(base + 160 + 28), 0x04);
  // An input of 7 or more is shown as none.
  r.SetTriggerInput(3, 7);
  EXPECT_EQ(r.TriggerInput(3), 7);
  // The raw value 7 is kept; only the shown value maps 7 and above to 0.
  EXPECT_EQ(r.TriggerInputShown(3), 0);
  // Text limits: 16 characters of a name, 7 of a user, 31 of a date.
  r.SetInputName(5, "ABCDEFGHIJKLMNOPQRS");
  // Names are cut to 16 characters, and the user on the next lines to 7.
  EXPECT_EQ(r.InputName(5), "ABCDEFGHIJKLMNOP");
  r.SetChangeUser("Technician");
  EXPECT_EQ(r.ChangeUser(), "Technic");
}

TEST(MachineRecord, StepBitsAndProgramSeal) {
  ControllerImage image = NewImageBytes();
  MachineRecord r(image, 8);
  ProgramStep s;
  s.input = 6;
  s.oneShot = true;
  s.pump = 5;
  s.delay = 250;
  s.low = 1;
  s.mid = 2;
  s.high = 3;
  r.SetStep(3, 8, s);
  const int o = Region::MachineOffset(8) + Machine::ProgramOffset(3) + 42;
  // 0x5E is binary 0101 1110. Read with the grouping in the comment, it holds pump 5, the one-shot
  // bit and input 6.
  EXPECT_EQ(image.Byte(o), 0x5E);  // 0 101 1 110
  EXPECT_EQ(r.Step(3, 8), s);
  // Writing a step leaves the program invalid until it is sealed.
  EXPECT_FALSE(r.ProgramValid(3));
  r.SealProgram(3);
  EXPECT_TRUE(r.ProgramValid(3));
  r.ClearProgram(3);
  // Clearing writes 0xFF into the byte right after the 49 step bytes, and the step reads back as a
  // default ProgramStep.
  EXPECT_EQ(image.Byte(Region::MachineOffset(8) + Machine::ProgramOffset(3) + 49), 0xFF);
  EXPECT_EQ(r.Step(3, 8), ProgramStep());
}

TEST(MachineRecord, OutOfRangeNumbersChangeNothing) {
  ControllerImage image = NewImageBytes();
  const ControllerImage before = image;
  // 0, 9 and -1 lie outside the machine numbers 1 to 8 used elsewhere. Every write through them
  // must leave the image as it was.
  for (int m : {0, 9, -1}) {
    MachineRecord r(image, m);
    r.SetFlushTime(1);
    r.SetInputName(1, "x");
    r.ClearProgram(1);
    ClearMachineData(image, m);
  }
  MachineRecord r(image, 1);
  // Filter inputs 0 and 7, trigger 6, program 5 and step 9 each lie outside a valid range, so none
  // of these calls may touch the image.
  r.SetInputFilter(7, 1);
  r.SetInputFilter(0, 1);
  r.SetTriggerInput(6, 1);
  r.SetStep(5, 1, ProgramStep{1, false, 1, 1, 1, 1, 1});
  r.SetStep(1, 9, ProgramStep{1, false, 1, 1, 1, 1, 1});
  EXPECT_EQ(image, before);
}

TEST(MachineRecord, AViewOnAConstImageReadsAndWritesNothing) {
  ControllerImage image = NewImageBytes();
  ClearMachineData(image, 2);
  MachineRecord(image, 2).SetStep(1, 3, ProgramStep{2, true, 4, 9, 10, 11, 12});
  const ControllerImage fixed = image;
  // A record built on a const image still reads normally.
  MachineRecord view(fixed, 2);
  EXPECT_EQ(view.InputName(1), "Forvask");
  EXPECT_EQ(view.FlushTime(), 10);
  EXPECT_EQ(view.Step(1, 3), (ProgramStep{2, true, 4, 9, 10, 11, 12}));
  view.SetChangeUser("x");
  view.SetInputName(1, "x");
  view.SetInputHold(1, 300);
  view.SetResetDelay(300);
  view.SetFlushTime(1);
  view.SetStep(1, 3, ProgramStep());
  view.ClearProgram(2);
  view.SealProgram(1);
  view.SealToolSetup();
  view.ClearSetupAndConfiguration();
  // Every setter and seal on the const view is ignored, so the image still equals its copy.
  EXPECT_EQ(fixed, image);
}

TEST(DelayUnit, FollowsTheSoftwareVersion) {
  struct Case {
    int major, minor, seconds;
  };
  // Below 1.0 the unit is 5 s, from 1.0 through 3.3 it is 1 s, and from 3.4 on it is 5 s again.
  const Case cases[] = {{0, 0, 5}, {1, 0, 1}, {2, 9, 1}, {3, 2, 1}, {3, 3, 1}, {3, 4, 5}, {4, 0, 5}};
  for (const Case &c : cases) {
    ControllerImage image;
    image.SetByte(Region::kSoftwareMajor, static_cast<std::uint8_t>(c.major));
    image.SetByte(Region::kSoftwareMinor, static_cast<std::uint8_t>(c.minor));
    EXPECT_EQ(DelayUnitSeconds(image), c.seconds) << c.major << "." << c.minor;
  }
}

TEST(SystemSetup, DefaultsOfANewImage) {
  const ControllerImage image = NewImageBytes();
  EXPECT_EQ(PumpName(image, 4), QString::fromUtf8("Kulør"));
  // Pump names sit 20 bytes apart from 0x40, one byte per character. The ø at index 3 of pump 4's
  // name is the single byte 0xF8, its ISO 8859-1 code.
  EXPECT_EQ(image.Byte(0x40 + 3 * 20 + 3), 0xF8);
  EXPECT_TRUE(image.BlockValid(Region::kPumpNameBlock, Region::kPumpNameBlockSize));
  EXPECT_TRUE(image.BlockValid(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize));
  EXPECT_TRUE(MieleTextValid(image));
  for (int g = 1; g <= 4; ++g)
    EXPECT_FALSE(image.BlockValid(Region::SmsBlockOffset(g), Region::kSmsBlockSize)) << g;
  const SystemSetupView v = ShowSystemSetup(image, ',');
  // The view's arrays count from 0, while PumpName counts pumps from 1.
  EXPECT_EQ(v.pumpName[0], "Hvid");
  EXPECT_EQ(v.pumpName[4], "Uld");
  for (const QString &t : v.pumpMaxTime) EXPECT_EQ(t, "60");
  EXPECT_EQ(v.triggerWatchDog, "99");
  EXPECT_EQ(v.flowControlTimeLimit, "200");
  // The 200 shown in the view is a big-endian 16-bit value at 0x100 + 40.
  EXPECT_EQ(image.Be16(0x100 + 40), 200);
  EXPECT_EQ(v.flowMeterCount, "102");
  EXPECT_EQ(v.skyllePump, 3);
  EXPECT_EQ(MachineActiveMask(image), 0xFF);
  EXPECT_EQ(v.intermediateFlushTime, "9");
  EXPECT_EQ(v.drainFlushTime, "3");
  // Tenths are shown with the separator passed to ShowSystemSetup.
  EXPECT_EQ(v.analogPressureLevel, "2,5");
}

TEST(SystemSetup, StoreRebuildsSpansAndSealsBlocks) {
  ControllerImage image = NewImageBytes();
  // Bytes outside the fields are cleared by a store, whatever was there.
  for (int o : {0x0100 + 7, 0x0100 + 31, 0x0100 + 39, 0x0100 + 42, 0x00A6, 0x01FF, 0x0FF2, 0x1000 + 150})
    image.SetByte(o, 0x55);
  SystemSetupView v = ShowSystemSetup(image, '.');
  v.pumpMaxTime[0] = "300";            // limited to 250
  v.volumeReduction[1] = "-5";         // low 8 bits of -5
  v.flowControlTimeLimit = "999";      // 0x03 0xE7
  v.startDelayTime[0] = "2.46";        // 25
  v.startDelayTime[1] = "2.44";        // 24
  v.startDelayTime[2] = "0.04";        // 0
  v.startDelayTime[3] = "1..2";        // not a number: 0
  v.startDelayTime[4] = "12.0";        // 120, no limit on store
  v.pumpMaxTime[1] = "";               // empty: 0
  v.skyllePump = 7;                    // no rinse pump
  v.alarm[SystemSetup::AlarmMiscellaneous].fill(true);
  v.mieleHeader[0] = "ABCDEFGHIJKLMNOPQR";
  v.smsText[3][1] = QString(60, 'x');
  v.gsmPinCode = "123456";
  StoreSystemSetup(image, v);
  const int b = 0x0100;
  EXPECT_EQ(image.Byte(b + 2), 250);
  EXPECT_EQ(image.Byte(b + 3), 0);
  EXPECT_EQ(image.Byte(b + 27), 0xFB);
  EXPECT_EQ(image.Byte(b + 40), 0x03);
  EXPECT_EQ(image.Byte(b + 41), 0xE7);
  EXPECT_EQ(image.Byte(b + 34), 25);
  EXPECT_EQ(image.Byte(b + 35), 24);
  EXPECT_EQ(image.Byte(b + 36), 0);
  EXPECT_EQ(image.Byte(b + 37), 0);
  EXPECT_EQ(image.Byte(b + 38), 120);
  EXPECT_EQ(image.Byte(b + 9), 0);
  EXPECT_EQ(image.Byte(b + 24), 0x3D);  // "Power on" has no Alarm action
  for (int o : {0x0100 + 7, 0x0100 + 31, 0x0100 + 39, 0x0100 + 42, 0x00A6, 0x01FF, 0x0FF2, 0x1000 + 150})
    EXPECT_EQ(image.Byte(o), 0) << std::hex << o;
  // A 16-character Miele header fills bytes 0..15 and is ended by byte 16.
  EXPECT_EQ(image.Text(Region::kMieleTextBlock, 18), "ABCDEFGHIJKLMNOP");
  // A terminating zero sits at byte 16, even though 18 characters were offered.
  EXPECT_EQ(image.Byte(Region::kMieleTextBlock + 16), 0);
  // The 60 characters are cut to 51.
  EXPECT_EQ(image.Text(Region::SmsBlockOffset(4) + 84, 53), QString(51, 'x'));
  // The six-digit PIN is cut to five digits.
  EXPECT_EQ(image.Text(Region::kGsmBlock, 6), "12345");
  EXPECT_TRUE(image.BlockValid(Region::kPumpNameBlock, Region::kPumpNameBlockSize));
  EXPECT_TRUE(image.BlockValid(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize));
  EXPECT_TRUE(MieleTextValid(image));
  for (int g = 1; g <= 4; ++g)
    EXPECT_TRUE(image.BlockValid(Region::SmsBlockOffset(g), Region::kSmsBlockSize)) << g;
  // Show gives back what was stored.
  const SystemSetupView back = ShowSystemSetup(image, ',');
  EXPECT_EQ(back.startDelayTime[4], "12,0");
  // The 7 stored as "no rinse pump" reads back as 0.
  EXPECT_EQ(back.skyllePump, 0);
  EXPECT_EQ(back.pumpName, v.pumpName);
  EXPECT_EQ(back.smsText[3][1], QString(51, 'x'));
}

TEST(Numbers, LeadingIntegerAndTenths) {
  struct IntCase {
    const char *text;
    long value;
  };
  const IntCase ints[] = {{"", 0},     {"  12", 12}, {"-5", -5},  {"+7x", 7},
                          {"abc", 0},  {"3 4", 3},   {"250", 250}, {"99999999999", 2147483647}};
  // Leading spaces and a sign are accepted, reading stops at the first non-digit, and a value
  // beyond the int range saturates at 2147483647.
  for (const IntCase &c : ints) EXPECT_EQ(LeadingInteger(c.text), c.value) << c.text;
  // ClampedNumber caps at the given limit and reads an empty text as 0.
  EXPECT_EQ(ClampedNumber("300", 250), 250);
  EXPECT_EQ(ClampedNumber("", 250), 0);

  struct TenthsCase {
    const char *text;
    long tenths;
  };
  // Either decimal sign, whatever the locale writes.
  const TenthsCase tenths[] = {{"2,46", 25}, {"2,44", 24}, {"0,04", 0}, {"2.5", 25}, {" 2,5 ", 25}, {",,", 0},
                               {"", 0},      {"9,9", 99},  {".5", 5},   {"2.5,0", 0}, {"1e999", 0}, {"x", 0}};
  // Hundredths are rounded to the nearest tenth. Text with two separators, an exponent or no
  // digits gives 0.
  for (const TenthsCase &c : tenths) EXPECT_EQ(TenthsFromText(c.text), c.tenths) << c.text;
  EXPECT_EQ(TenthsText(25, ','), "2,5");
  EXPECT_EQ(TenthsText(123, ','), "12,0");
  EXPECT_EQ(TenthsText(0, '.'), "0.0");
}

TEST(TriggerModules, TypeNamesAndVersions) {
  ControllerImage image;
  image.SetByte(Region::TriggerModuleOffset(2), 2);
  image.SetByte(Region::TriggerModuleOffset(2) + 1, 1);
  image.SetByte(Region::TriggerModuleOffset(2) + 2, 7);
  // The type code comes from the first module byte, and the version from the next two, shown as
  // major.minor.
  EXPECT_EQ(TriggerModuleName(TriggerModuleTypeCode(image, 2)), "ZQR620");
  EXPECT_EQ(TriggerModuleVersion(image, 2), "1.7");
  EXPECT_TRUE(TriggerModuleName(TriggerModuleTypeCode(image, 1)).isEmpty());
  // Codes with no known type, such as 4 or an unset module, give an empty name.
  EXPECT_TRUE(TriggerModuleName(4).isEmpty());
}
