// The image compare: every difference named by region and field, the logs
// summed up, loose bytes by address, checksums only when nothing explains
// them.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <functional>

#include "compare/ImageCompare.h"
#include "editing/MachineRecord.h"
#include "support/PlantImage.h"
#include "system/SystemSetup.h"

namespace {
// Keeps the order of the differences, so the tests compare the whole report line by line.
QStringList Lines(const std::vector<ImageDifference> &differences) {
  QStringList lines;
  for (const ImageDifference &d : differences) lines << DifferenceLine(d);
  return lines;
}

void SealSystemSetup(ControllerImage &image) {
  // Recomputes the system setup block's checksum after its bytes are edited directly.
  image.SealBlock(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize);
}

struct Case {
  const char *what;
  // Both images start as the same PlantImage. The change edits one or both, and the expected lines
  // are listed in report order.
  std::function<void(ControllerImage &mine, ControllerImage &other)> change;
  QStringList expected;
};

const QString kArrow = QString::fromUtf8(" \xE2\x86\x92 ");
// Decodes the literals as UTF-8 so the "→" in expected lines matches kArrow.
QString L(const char *text) { return QString::fromUtf8(text); }
}  // namespace

TEST(Compare, NamesEachDifferenceAsAPersonReadsIt) {
  const Case cases[] = {
      {"nothing", [](ControllerImage &, ControllerImage &) {}, {}},
      {"one step's Low value, resealed",
       [](ControllerImage &, ControllerImage &o) { SetPlantStep(o, 3, 3, 2, 12); },
       {L("Machine 3, program Wool, step 2, Low [ml]: 10 → 12")}},
      {"serial number",
       [](ControllerImage &, ControllerImage &o) {
         // Only other changes and it is not resealed, yet the difference is named as a field.
         o.SetText(Region::kSerialNumber, Region::kSerialNumberWidth, "K750420", 7);
       },
       {L("Serial number: K750417 → K750420")}},
      {"pump name, resealed",
       [](ControllerImage &m, ControllerImage &o) {
         // Both images get a new name, so the old value in the line comes from mine.
         m.SetText(Region::kPumpNameBlock + 40, 20, "Uld", 16);
         o.SetText(Region::kPumpNameBlock + 40, 20, "Wool", 16);
         m.SealBlock(Region::kPumpNameBlock, Region::kPumpNameBlockSize);
         o.SealBlock(Region::kPumpNameBlock, Region::kPumpNameBlockSize);
       },
       {L("Pump 3 name: Uld → Wool")}},
      {"alarm delay and an alarm action",
       [](ControllerImage &m, ControllerImage &o) {
         m.SetByte(Region::kSystemSetupBlock + SystemSetup::kAlarmDelay, 10);
         o.SetByte(Region::kSystemSetupBlock + SystemSetup::kAlarmDelay, 30);
         o.SetByte(Region::kSystemSetupBlock + SystemSetup::kAlarmActions + SystemSetup::AlarmSoapLevel, 1 << 3);
         SealSystemSetup(m);
         SealSystemSetup(o);
       },
       {L("Alarm delay [s]: 10 → 30"), L("Soap level alarm, Send SMS 2: No → Yes")}},
      {"trigger name and a step's pump, named by each image",
       [](ControllerImage &, ControllerImage &o) {
         // The pump is shown with the name each image gives it: "1 (Hvid)" from mine, "3 (Skylle)"
         // from other.
         MachineRecord r(o, 3);
         r.SetInputName(2, "Hovedvask");
         r.SealToolSetup();
         ProgramStep s = r.Step(3, 1);
         s.pump = 3;
         r.SetStep(3, 1, s);
         r.SealProgram(3);
       },
       {L("Machine 3, trigger 2 name: Klarvask(K) → Hovedvask"),
        L("Machine 3, program Wool, step 1, Pump: 1 (Hvid) → 3 (Skylle)")}},
      {"step trigger and delay caption follow the software version",
       [](ControllerImage &m, ControllerImage &o) {
         // With the software minor set to 3 in both images, the delay caption reads "[s]", where
         // the next case without it reads "[* 5s]".
         m.SetByte(Region::kSoftwareMinor, 3);
         o.SetByte(Region::kSoftwareMinor, 3);
         MachineRecord r(o, 3);
         ProgramStep s = r.Step(3, 2);
         s.input = 3;
         s.delay = 12;
         r.SetStep(3, 2, s);
         r.SealProgram(3);
       },
       {L("Machine 3, program Wool, step 2, Trigger: input 2 (Klarvask(K)) → input 3 (Klarvask(V))"),
        L("Machine 3, program Wool, step 2, Delay [s]: 0 → 12")}},
      {"every field of a step, each from its own bits and byte",
       [](ControllerImage &, ControllerImage &o) {
         MachineRecord r(o, 3);
         // Input 0 is reported as "none". Pump 7 has no stored name, so it appears without a
         // bracket. Each field becomes its own line.
         r.SetStep(3, 1, ProgramStep{0, true, 7, 9, 21, 31, 41});
         r.SealProgram(3);
       },
       {L("Machine 3, program Wool, step 1, Trigger: input 1 (Forvask) → none"),
        L("Machine 3, program Wool, step 1, OneShot: No → Yes"),
        L("Machine 3, program Wool, step 1, Pump: 1 (Hvid) → 7"),
        L("Machine 3, program Wool, step 1, Delay [* 5s]: 4 → 9"),
        L("Machine 3, program Wool, step 1, Low [ml]: 20 → 21"),
        L("Machine 3, program Wool, step 1, Mid [ml]: 30 → 31"),
        L("Machine 3, program Wool, step 1, High [ml]: 40 → 41")}},
      {"an input's hold and the reset delay, two bytes each",
       [](ControllerImage &, ControllerImage &o) {
         MachineRecord r(o, 3);
         // 300 and 258 do not fit in one byte, so both values are read from two bytes.
         r.SetInputHold(2, 300);
         r.SetResetDelay(258);
         r.SealConfiguration();
       },
       {L("Machine 3, input 2 Hold [s]: 120 → 300"), L("Machine 3, Reset Delay [s]: 0 → 258")}},
      {"new error log entries",
       [](ControllerImage &, ControllerImage &o) {
         // Four entries appended after the existing ones are summed into a single line.
         for (int i = 0; i < 4; ++i) AppendErrorEntry(o, 17, 6 + i, 11);
       },
       {L("Error log: 4 new entries")}},
      {"error log entries that do not follow on",
       [](ControllerImage &, ControllerImage &o) {
         // Changing an entry in place does not follow on from mine's log, so it is reported as
         // differing, not new.
         o.SetByte(Region::kErrorLogRegion + 0x20 + 6, 85);  // entry 2's code
       },
       {L("Error log: 1 entry differs")}},
      {"error state",
       [](ControllerImage &, ControllerImage &o) { o.SetByte(Region::kErrorLogRegion + 7, 0x03); },
       {L("Error log: current error state differs")}},
      {"three months of data log",
       [](ControllerImage &, ControllerImage &o) {
         // Three months differ: April with a new count, a month only other has, and January
         // cleared with 0xFF. They are reported as one count.
         SetDataLogMonth(o, 3, 26, 4, 999);       // April's counters
         SetDataLogMonth(o, 12, 27, 1, 5);        // a month only the other has
         o.Fill(Region::DataLogPeriodOffset(0), 4, 0xFF);  // January gone
       },
       {L("Data log: 3 months differ")}},
      {"the same months kept in other slots",
       [](ControllerImage &, ControllerImage &o) {
         // The same months moved to other slots, with slots 0 to 4 cleared, give no difference:
         // months are matched by date, not by slot.
         for (int slot = 0; slot < 12; ++slot) SetDataLogMonth(o, (slot + 5) % 24, 26, slot + 1, 100 + slot);
         for (int slot = 0; slot < 5; ++slot) o.Fill(Region::DataLogPeriodOffset(slot), 4, 0xFF);
       },
       {}},
      {"reserved bytes by address range",
       [](ControllerImage &, ControllerImage &o) {
         // Adjacent changed reserved bytes are grouped into one address range, with their hex
         // values before and after.
         for (int i = 0; i < 4; ++i) o.SetByte(Region::kReserved1280 + i, std::uint8_t(i + 1));
       },
       {L("Reserved, bytes 0x1280-0x1283: 00 00 00 00 → 01 02 03 04")}},
      {"a spare bit of a step and bytes after a text's terminator",
       [](ControllerImage &, ControllerImage &o) {
         const int step = Region::MachineOffset(1) + Machine::ProgramOffset(1);
         o.SetByte(step, 0x80);
         // Bytes no field explains are named by region and address, and the lines come out in
         // address order.
         o.SetByte(Region::kPumpNameBlock + 10, 0x41);  // after "Hvid" and its terminator
       },
       {L("System setup, byte 0x004A: 00 → 41"), L("Machine 1, byte 0x02D0: 00 → 80")}},
  };
  // Each case starts from a fresh pair, so one case's edits never carry into the next.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ControllerImage mine = PlantImage(), other = PlantImage();
    c.change(mine, other);
    const QStringList lines = Lines(CompareImages(mine, other));
    // The lines are joined and compared as one string, so a failure shows the whole report.
    EXPECT_EQ(lines.join("\n").toStdString(), c.expected.join("\n").toStdString());
  }
}

TEST(Compare, EqualImagesAndEveryByteAccountedFor) {
  const ControllerImage plant = PlantImage();
  EXPECT_TRUE(CompareImages(plant, plant).empty());
  // Against a new image every differing byte is named somewhere: no
  // difference is lost, whatever region it lies in.
  ControllerImage fresh;
  ControllerImage noise = plant;
  // XORs every 97th byte across the image, so every region gets changes.
  for (int i = 0; i < Region::kImageSize; i += 97) noise.data()[i] ^= 0x5A;
  for (const ControllerImage *other : {&fresh, &noise}) {
    const std::vector<ImageDifference> d = CompareImages(plant, *other);
    std::vector<bool> named(Region::kImageSize, false);
    // Marks each byte covered by some difference, from its address up to address + length.
    for (const ImageDifference &x : d)
      for (int i = x.address; i < x.address + x.length; ++i) named[i] = true;
    for (int i = 0; i < Region::kImageSize; ++i)
      if (plant.data()[i] != other->data()[i]) {
        // A checksum byte (a block's last) goes with a difference earlier in
        // its block; no block is longer than 194 bytes.
        const bool inBlock = std::any_of(d.begin(), d.end(), [i](const ImageDifference &x) {
          return x.address < i && i - x.address < 194;
        });
        // ASSERT stops at the first unaccounted byte instead of reporting thousands of them.
        ASSERT_TRUE(named[i] || inBlock) << "byte " << i;
      }
  }
}

TEST(Compare, ChecksumOnlyWhenNothingElseInItsBlockDiffers) {
  ControllerImage mine = PlantImage(), other = PlantImage();
  // The last byte of machine 3's program 3, its checksum. Changing only this byte leaves nothing
  // else to explain the difference.
  const int last = Region::MachineOffset(3) + Machine::ProgramOffset(3) + Machine::kProgramSize - 1;
  other.SetByte(last, std::uint8_t(mine.Byte(last) + 1));
  EXPECT_EQ(Lines(CompareImages(mine, other)).join("\n"),
            QString::asprintf("Machine 3, program Wool checksum: 0x%02X", mine.Byte(last)) + kArrow +
                QString::asprintf("0x%02X", other.Byte(last)));
  // With a field of the block changed as well, the field alone is named.
  SetPlantStep(other, 3, 3, 1, 21);
  other.SetByte(last, std::uint8_t(other.Byte(last) + 1));
  EXPECT_EQ(Lines(CompareImages(mine, other)).join("\n"), L("Machine 3, program Wool, step 1, Low [ml]: 20 → 21"));
}

TEST(Compare, RangeLimitsTheFieldsAndLogs) {
  ControllerImage mine = PlantImage(), other = PlantImage();
  other.SetText(Region::kSerialNumber, Region::kSerialNumberWidth, "K750420", 7);
  AppendErrorEntry(other, 17, 9, 11);
  SetPlantStep(other, 3, 3, 2, 12);
  // The range that "Write all configuration data" sends.
  EXPECT_EQ(Lines(CompareImages(mine, other, 0x0040, 0x1280)).join("\n"),
            L("Machine 3, program Wool, step 2, Low [ml]: 10 → 12"));
  EXPECT_EQ(Lines(CompareImages(mine, other, 0, Region::kImageSize)).size(), 3);
  EXPECT_TRUE(CompareImages(mine, other, 0x2000, 0x1000).empty());
}

TEST(Compare, TableFieldsAndControlCharacters) {
  ControllerImage mine = PlantImage(), other = PlantImage();
  // The newline goes into other only, and mine keeps "Skylle".
  MachineRecord(other, 3).SetInputName(4, "Skyl\nle");
  const std::vector<ImageDifference> d = CompareImages(mine, other);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].kind, ImageDifference::Field);
  EXPECT_EQ(d[0].region, "Machine 3");
  EXPECT_EQ(d[0].name, "trigger 4 name");
  EXPECT_EQ(d[0].mine, "Skylle");
  // The control character is escaped as \x0A, so one difference stays on one report line.
  EXPECT_EQ(d[0].other, "Skyl\\x0Ale");  // one difference, one line
}
