/*
 * Compares two controller images field by field within the address range [start, end) and returns
 * the differences sorted by address. Comparer walks the header, the system regions, each machine
 * record, the trigger modules, the error log and the data log. Each field it visits marks its bits
 * in covered_, so that UncoveredBytes can afterwards report the differing bits no field claimed,
 * in runs per region. Checksum bytes are queued and reported last, and only when nothing else in
 * their block differs. The two logs each give at most one summary line instead of entries per
 * field.
 */
#include "compare/ImageCompare.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "editing/MachineRecord.h"
#include "logs/DataLogSums.h"
#include "logs/ErrorLog.h"
#include "logs/PeriodYears.h"
#include "system/SystemSetup.h"

namespace {
// Error log layout (offsets in the region).
constexpr int kErrorStateBytes = 8;
using ErrorLog::kErrorCount;
using ErrorLog::kKeyboardErrorBits;
constexpr int kErrorRecords = ErrorLog::kRecords;
constexpr int kErrorRecordSize = ErrorLog::kRecordSize;
constexpr int kErrorRecordsShown = ErrorLog::kMaxListed;

// Stands between the two images' values in a difference line.
const QString kArrow = QString::fromUtf8(" \xE2\x86\x92 ");

QString Plural(int n, const char *one, const char *many) {
  // n == 1 picks the singular format, and both formats take n through %d: Plural(2, "%d entry",
  // "%d entries") gives "2 entries".
  return QString::asprintf(n == 1 ? one : many, n);
}

// A text as a line (and a terminal) can carry it: control characters are
// spelled out.
QString Shown(const QString &text) {
  // An empty text is given a visible word, so that it can be told from a missing value in a line.
  if (text.isEmpty()) return "(empty)";
  QString s;
  for (const QChar c : text) {
    // C0 controls, DEL and the C1 range 0x80..0x9F are spelled out in hex; a tab becomes "\x09".
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
      s += QString::asprintf("\\x%02X", c.unicode());
    else
      s += c;
  }
  return s;
}

QString YesNo(bool on) { return on ? "Yes" : "No"; }
// A flag byte that should be 0 or 1.
QString FlagByte(int v) { return v == 0 ? "No" : v == 1 ? "Yes" : QString("Yes (%1)").arg(v); }
// A physical input 1..6, 0 = none.
QString InputShown(int v) {
  if (v == 0) return "none";
  if (v <= Machine::kInputCount) return QString::number(v);
  // An input number above kInputCount counts as no input, but its raw value is still shown.
  return QString("none (%1)").arg(v);
}
// A byte in tenths: 37 gives "3.7".
QString Tenths(int v) { return QString::asprintf("%d.%d", v / 10, v % 10); }
QString HexBytes(const std::uint8_t *p, int n) {
  constexpr int kShown = 16;
  QString s;
  // At most 16 bytes are printed; a longer field gets " ..." after them.
  for (int i = 0; i < std::min(n, kShown); ++i) s += QString::asprintf(i ? " %02X" : "%02X", p[i]);
  if (n > kShown) s += " ...";
  return s;
}

// The region of the map an address lies in, for bytes that no field covers.
QString RegionOf(int address) {
  // The thresholds are tested in ascending order, so each test only needs the region's upper
  // bound.
  if (address < Region::kPumpNameBlock) return "Header";
  if (address < Region::kMachineBase) return "System setup";
  // Example: an address two full record sizes past kMachineBase gives 2 / 1 + 1, that is "Machine
  // 3".
  if (address < Region::kGsmBlock) return QString("Machine %1").arg((address - Region::kMachineBase) / Region::kMachineSize + 1);
  if (address < Region::kReserved1280) return "System setup";
  if (address < Region::kErrorLogRegion) return "Reserved";
  if (address < Region::kErrorLogRegion + Region::kErrorLogSize) return "Error log";
  if (address < Region::kTriggerModuleTable) return "Reserved";
  if (address < Region::kTriggerModuleTable + Region::kMachineCount * Region::kTriggerModuleRecordSize)
    return "Trigger modules";
  if (address < Region::kDataLogRegion) return "Reserved";
  return "Data log";
}

// Where a field belongs: the region column and the words before its name.
struct Scope {
  QString region;
  QString prefix;  // "Machine 3"; empty where the name stands alone
  // With prefix "Machine 3", the name "trigger 1 name" becomes "Machine 3, trigger 1 name".
  QString Field(const QString &name) const { return prefix.isEmpty() ? name : prefix + ", " + name; }
};

class Comparer {
 public:
  // The range is clipped to the image, and covered_ starts with no bits covered.
  Comparer(const ControllerImage &mine, const ControllerImage &other, int start, int end)
      : a_(mine), b_(other), start_(std::max(start, 0)), end_(std::min(end, int(Region::kImageSize))),
        covered_(Region::kImageSize, 0) {}

  std::vector<ImageDifference> Run();

 private:
  using Show = std::function<QString(const ControllerImage &)>;

  // A field is compared only when it lies wholly inside the range; the differing bits of one that
  // sticks out are left to UncoveredBytes.
  bool InRange(int address, int length) const { return address >= start_ && address + length <= end_; }
  void Cover(int address, int length, std::uint8_t bits = 0xFF) {
    // OR-ing lets several fields that share a byte through different bits build up its cover.
    for (int i = address; i < address + length; ++i) covered_[i] |= bits;
  }
  bool Differs(int address, int length, std::uint8_t bits = 0xFF) const {
    // The test is written as address > size - length so that address + length cannot overflow.
    if (address < 0 || length < 0 || address > Region::kImageSize - length) return false;
    const std::uint8_t *x = a_.data() + address, *y = b_.data() + address;
    for (int i = 0; i < length; ++i)
      if ((x[i] ^ y[i]) & bits) return true;
    return false;
  }
  void Add(ImageDifference::Kind kind, const Scope &scope, const QString &name, int address, int length,
           const QString &mine, const QString &other) {
    ImageDifference d;
    d.kind = kind;
    d.address = address;
    d.length = length;
    d.region = scope.region;
    d.name = name;
    // A summary takes the region as its field, so DifferenceLine prints "region: summary".
    d.field = kind == ImageDifference::Summary ? scope.region : scope.Field(name);
    d.mine = mine;
    d.other = other;
    out_.push_back(d);
  }

  // A field of `length` bytes (of the given bits when it is part of a byte),
  // shown in each image through `show`.
  void Value(const Scope &scope, const QString &name, int address, int length, const Show &show,
             std::uint8_t bits = 0xFF) {
    // Cover happens whether or not the bytes differ, so a field's bytes never come up again as
    // loose bytes.
    if (!InRange(address, length)) return;
    Cover(address, length, bits);
    // show runs only for a field that differs.
    if (Differs(address, length, bits)) Add(ImageDifference::Field, scope, name, address, length, show(a_), show(b_));
  }
  void Byte(const Scope &scope, const QString &name, int address) {
    Value(scope, name, address, 1, [address](const ControllerImage &i) { return QString::number(i.Byte(address)); });
  }
  void Bit(const Scope &scope, const QString &name, int address, int bit) {
    const std::uint8_t mask = std::uint8_t(1u << bit);
    Value(scope, name, address, 1, [=](const ControllerImage &i) { return YesNo(i.Byte(address) & mask); }, mask);
  }
  void Flag(const Scope &scope, const QString &name, int address) {
    Value(scope, name, address, 1, [address](const ControllerImage &i) { return FlagByte(i.Byte(address)); });
  }
  // A zero-terminated text: the bytes up to the terminator (of either
  // image) belong to it; anything after a terminator is left to the byte
  // ranges.
  void Text(const Scope &scope, const QString &name, int address, int width) {
    if (!InRange(address, width)) return;
    const auto used = [&](const ControllerImage &i) {
      int n = 0;
      while (n < width && i.Byte(address + n) != 0) ++n;
      // The terminator counts too, capped at width: "AB" then 0 in 8 bytes gives 3, while a text
      // filling all 8 bytes gives 8.
      return std::min(n + 1, width);
    };
    // The longer of the two lengths is used, so that a text that grew in one image is compared and
    // covered up to its end.
    const int length = std::max(used(a_), used(b_));
    Cover(address, length);
    if (Differs(address, length))
      Add(ImageDifference::Field, scope, name, address, length, Shown(a_.Text(address, width)),
          Shown(b_.Text(address, width)));
  }
  // A checksummed block: its last byte is listed only when nothing else in
  // the block differs.
  void Checksum(const Scope &scope, const QString &name, int block, int length) {
    if (!InRange(block, length)) return;
    // Only the checksum byte is covered here; the rest of the block belongs to the fields inside
    // it.
    Cover(block + length - 1, 1);
    // The decision waits until every field has been compared, in Checksums.
    checksums_.push_back({scope, name, block, length});
  }

  void Header();
  void SystemRegions();
  void SystemSetupBlock(const Scope &s);
  void MachineRecord(int m);
  void TriggerModules();
  void ErrorLog();
  void DataLog();
  void UncoveredBytes();
  void Checksums();

  struct ChecksumBlock {
    Scope scope;
    QString name;
    int block;
    int length;
  };

  const ControllerImage &a_;
  const ControllerImage &b_;
  int start_;
  int end_;
  std::vector<std::uint8_t> covered_;  // per byte, the bits some field covers
  std::vector<ChecksumBlock> checksums_;
  std::vector<ImageDifference> out_;
};

void Comparer::Header() {
  const Scope s{"Header", ""};
  // The header has no whole-block guard; each Value call compares its own bytes.
  Value(s, "Header magic", Region::kHeader, Region::kHeaderSize,
        [](const ControllerImage &i) { return HexBytes(i.data() + Region::kHeader, Region::kHeaderSize); });
  Value(s, "Software version", Region::kSoftwareMajor, 2, [](const ControllerImage &i) {
    return QString::asprintf("%d.%d", i.Byte(Region::kSoftwareMajor), i.Byte(Region::kSoftwareMinor));
  });
  Byte(s, "Hardware version", Region::kHardwareVersion);
  Text(s, "Serial number", Region::kSerialNumber, Region::kSerialNumberWidth);
  Value(s, "Production year", Region::kProductionYear, 2,
        [](const ControllerImage &i) { return QString::number(i.Le16(Region::kProductionYear)); });
  Byte(s, "Production week", Region::kProductionWeek);
}

void Comparer::SystemRegions() {
  using namespace SystemSetup;
  const Scope s{"System setup", ""};
  // A block that is the same in both images holds no difference: it is
  // passed over whole (its bytes need no cover either).
  if (Differs(Region::kPumpNameBlock, Region::kPumpNameBlockSize)) {
    for (int p = 1; p <= kPumpCount; ++p)
      Text(s, QString("Pump %1 name").arg(p), Region::kPumpNameBlock + kPumpNameWidth * (p - 1), kPumpNameWidth);
    Checksum(s, "Pump names", Region::kPumpNameBlock, Region::kPumpNameBlockSize);
  }
  if (Differs(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize)) SystemSetupBlock(s);
  // The GSM texts have no block guard and register no checksum.
  Text(s, "PIN code", Region::kGsmBlock + kGsmPinCode, kGsmPinCodeWidth);
  Text(s, "SMS service center", Region::kGsmBlock + kSmsServiceCenter, kSmsServiceCenterWidth);
  if (Differs(Region::kMieleTextBlock, Region::kMieleTextBlockSize)) {
    for (int k = 1; k <= kMieleKeyCount; ++k) {
      const int key = Region::kMieleTextBlock + kMieleKeySize * (k - 1);
      Text(s, QString("Miele logic Key %1, Header").arg(k), key, kMieleHeaderWidth);
      for (int led = 1; led <= kMieleLedCount; ++led)
        Text(s, QString("Miele logic Key %1, LED %2").arg(k).arg(led), key + kMieleLed + kMieleLedWidth * (led - 1),
             kMieleLedWidth);
    }
    Checksum(s, "Miele logic texts", Region::kMieleTextBlock, Region::kMieleTextBlockSize);
  }
  for (int g = 1; g <= Region::kSmsGroupCount; ++g) {
    const int block = Region::SmsBlockOffset(g);
    // A group whose block is equal in both images is skipped whole.
    if (!Differs(block, Region::kSmsBlockSize)) continue;
    // Each group holds two number and text pairs; the two texts have different widths, taken from
    // kSmsTextWidth[r].
    for (int r = 0; r < 2; ++r) {
      Text(s, QString("SMS %1, Number %2").arg(g).arg(r + 1), block + kSmsNumber[r], kSmsNumberWidth);
      Text(s, QString("SMS %1, Text %2").arg(g).arg(r + 1), block + kSmsText[r], kSmsTextWidth[r]);
    }
    Checksum(s, QString("SMS %1").arg(g), block, Region::kSmsBlockSize);
  }
}

void Comparer::SystemSetupBlock(const Scope &s) {
  using namespace SystemSetup;
  const int ssb = Region::kSystemSetupBlock;
  for (int m = 1; m <= Region::kMachineCount; ++m)
    Bit(s, QString("Machine %1 active").arg(m), ssb + kMachineActiveMask, m - 1);
  Byte(s, "Drain flush time [s]", ssb + kDrainFlushTime);
  for (int p = 1; p <= kPumpCount; ++p) {
    Byte(s, QString("Pump %1 calibration Time[s]/100ml").arg(p), ssb + kPumpMaxTime + p - 1);
    Bit(s, QString("Pump %1 time based dispenser").arg(p), ssb + kTimeBasedDispenderMask, p - 1);
  }
  Value(s, "Skylle pump", ssb + kSkyllePump, 1, [=](const ControllerImage &i) {
    const int v = i.Byte(ssb + kSkyllePump);
    if (v >= 1 && v <= kPumpCount) return QString("Pump %1").arg(v);
    // A pump number outside 1..kPumpCount is shown as none, with its raw value kept.
    return v == 0 ? QString("None") : QString("None (%1)").arg(v);
  });
  Byte(s, "Trigger watch-dog [min]", ssb + kTriggerWatchDog);
  Byte(s, "Intermediate flush time [s]", ssb + kIntermediateFlushTime);
  Value(s, "Analog pressure sensor level (0 - 5.0 bar)", ssb + kAnalogPressureLevel, 1,
        [=](const ControllerImage &i) { return Tenths(i.Byte(ssb + kAnalogPressureLevel)); });
  Byte(s, "Flow count pr. litre *100", ssb + kFlowMeterCount);
  Byte(s, "Alarm delay [s]", ssb + kAlarmDelay);
  Byte(s, "Pressure sensor delay [s]", ssb + kPressureSensorDelay);
  // The alarm rows with their captions, as the Alarm tab shows them.
  struct AlarmRow {
    const char *caption;
    AlarmEvent event;
  };
  static const AlarmRow kRows[] = {
      {"Soap level", AlarmSoapLevel},         {"Soap pump alarm", AlarmSoapPump},
      {"Pressure sensor", AlarmPressure},     {"Flow messurement", AlarmFlowError},
      {"No water available", AlarmWaterIn},   {"Trigger disconnected", AlarmTriggerDisconnected},
      {"Valve driver status", AlarmValveStatus}, {"Fuse", AlarmFuseError},
      {"Power on", AlarmMiscellaneous},       {"Extern alarm input", AlarmExternAlarm},
  };
  static const char *const kColumns[kAlarmActionCount] = {"Log event",  "Alarm",      "Send SMS 1",
                                                          "Send SMS 2", "Send SMS 3", "Send SMS 4"};
  for (const AlarmRow &row : kRows) {
    QString caption = row.caption;
    // "Soap level" becomes "Soap level alarm"; "Soap pump alarm" already contains the word and
    // stays as it is.
    if (!caption.contains("alarm")) caption += " alarm";
    for (int action = 0; action < kAlarmActionCount; ++action) {
      // The power-on row has no Alarm box, so that bit is not compared as a field.
      if (row.event == AlarmMiscellaneous && action == ActionAlarm) continue;  // no Alarm box
      // Each event has one byte at kAlarmActions + event, and each action is one bit of that byte.
      Bit(s, caption + ", " + kColumns[action], ssb + kAlarmActions + row.event, action);
    }
  }
  for (int p = 1; p <= kPumpCount; ++p)
    Byte(s, QString("Pump %1 reduction [ml]").arg(p), ssb + kVolumeReduction + p - 1);
  Flag(s, "Stop pumps on pressure alarm", ssb + kStopPumpOnPressure);
  Flag(s, "Open drain flush on high pressure (no pump active)", ssb + kFlushOnPressure);
  for (int p = 1; p <= kPumpCount; ++p) {
    const int at = ssb + kStartDelayTime + p - 1;
    Value(s, QString("Pump %1 start delay Time [s]").arg(p), at, 1,
          [at](const ControllerImage &i) { return Tenths(i.Byte(at)); });
  }
  Value(s, "Flow control timeout (in percent)", ssb + kFlowControlTimeLimit, 2,
        [=](const ControllerImage &i) { return QString::number(i.Be16(ssb + kFlowControlTimeLimit)); });
  Checksum(s, "System setup", ssb, Region::kSystemSetupBlockSize);
}

void Comparer::MachineRecord(int m) {
  using namespace Machine;
  const Scope s{QString("Machine %1").arg(m), QString("Machine %1").arg(m)};
  const int base = RecordOffset(m);
  // A machine record that is equal in both images adds nothing and needs no cover.
  if (!Differs(base, Region::kMachineSize)) return;
  // Values are shown as the record reads them; addresses and bits say
  // where each one lies.
  const auto record = [m](const ControllerImage &i) { return ::MachineRecord(i, m); };
  Text(s, "date / time for last change", base + kChangeDateTime, kChangeDateTimeWidth);
  Text(s, "last change by user", base + kChangeUser, kChangeUserWidth);
  for (int k = 1; k <= kTriggerCount; ++k) {
    Text(s, QString("trigger %1 name").arg(k), base + kInputName + kInputNameWidth * (k - 1), kInputNameWidth);
    Value(s, QString("trigger %1 input").arg(k), base + kTriggerInput + k - 1, 1,
          [=](const ControllerImage &i) { return InputShown(record(i).TriggerInput(k)); });
  }
  Checksum(s, "tool setup", base + kToolSetup, kToolSetupSize);

  for (int input = 1; input <= kInputCount; ++input) {
    Byte(s, QString("input %1 Filter [s]").arg(input), base + kInputFilter + input - 1);
    Value(s, QString("input %1 Hold [s]").arg(input), base + kInputHold + 2 * (input - 1), 2,
          [=](const ControllerImage &i) { return QString::number(record(i).InputHold(input)); });
  }
  for (int signal = 1; signal <= kInputCount; ++signal)
    for (int locked = 1; locked <= kInputCount; ++locked)
      Bit(s, QString("trigger lock, signal on input %1 locks input %2").arg(signal).arg(locked),
          base + kTriggerLockMask + signal, locked - 1);
  struct Key {
    const char *caption;
    int bit;
  };
  static const Key kKeys[] = {{"Color", 0}, {"White", 1}, {"Wool", 2},   {"High", 3},
                              {"Middle", 4}, {"Low", 5},  {"Skyllemiddel", 6}, {"ZENO", 7}};
  for (const Key &key : kKeys) Bit(s, QString("keyboard %1 Active").arg(key.caption), base + kKeyActive, key.bit);
  Flag(s, "keyboard No program Active", base + kNoProgramActive);
  for (const Key &key : kKeys) Bit(s, QString("keyboard %1 Default").arg(key.caption), base + kKeyDefault, key.bit);
  for (int input = 1; input <= kInputCount; ++input)
    Bit(s, QString("keyboard locked by input %1").arg(input), base + kKeyLockMask, input - 1);
  // A pointer to a member function picks which input reader the value is shown through.
  const auto input = [&](const QString &name, int at, int (::MachineRecord::*read)() const) {
    Value(s, name, at, 1, [=](const ControllerImage &i) { return InputShown((record(i).*read)()); });
  };
  input("Lock keyboard Input", base + kKeyboardLockInput, &::MachineRecord::KeyboardLockInput);
  input("Reset Input", base + kResetInput, &::MachineRecord::ResetInput);
  Flag(s, "Reset Falling edge", base + kResetFallingEdge);
  Value(s, "Reset Delay [s]", base + kResetDelay, 2,
        [=](const ControllerImage &i) { return QString::number(record(i).ResetDelay()); });
  Byte(s, "Soap flush time [s]", base + kFlushTime);
  Value(s, "Machine type", base + kProtocolType, 1, [=](const ControllerImage &i) {
    const int code = record(i).ProtocolType();
    const int position = ProtocolListPosition(code);
    // An unlisted code is shown raw in a field three wide: code 7 gives "Code=  7".
    return position >= 0 ? QString(kProtocolTypes[position].listText) : QString::asprintf("Code=%3d", code);
  });
  Byte(s, "High volume adjust (+%)", base + kHighVolumeAdjust);
  Byte(s, "Low volume adjust (-%)", base + kLowVolumeAdjust);
  Value(s, "Max. weight", base + kMaxWeight, 1, [=](const ControllerImage &i) {
    const int half = record(i).MaxWeight();
    // The weight is stored in halves: 9 gives "4.5" and 10 gives "5.0".
    return QString::asprintf("%d.%d", half / 2, half % 2 ? 5 : 0);
  });
  Checksum(s, "configuration", base + kConfiguration, kConfigurationSize);

  // Each image names a step's trigger and pump by its own trigger and pump
  // names.
  const auto triggerName = [record](const ControllerImage &i, int stepInput) {
    if (stepInput == 0) return QString("none");
    const ::MachineRecord r = record(i);
    for (int k = 1; k <= kTriggerCount; ++k)
      if (r.TriggerInput(k) == stepInput) return QString("input %1 (%2)").arg(stepInput).arg(Shown(r.InputName(k)));
    return QString("input %1").arg(stepInput);
  };
  // The caption depends on mine image alone, and both images' values are shown under it.
  const QString delayCaption = DelayUnitSeconds(a_) == 1 ? "Delay [s]" : "Delay [* 5s]";
  for (int p = 1; p <= kProgramCount; ++p) {
    const int program = base + ProgramOffset(p);
    // A program that is equal in both images is skipped whole.
    if (!Differs(program, kProgramSize)) continue;
    const QString name = QString("program %1").arg(kProgramNames[p - 1]);
    for (int n = 1; n <= kStepCount; ++n) {
      const int at = program + StepOffset(n);
      const auto step = [=](const ControllerImage &i) { return record(i).Step(p, n); };
      const QString prefix = QString("%1, step %2, ").arg(name).arg(n);
      // Trigger, OneShot and Pump share the flags byte; their masks keep each one's comparison and
      // cover to its own bits.
      Value(s, prefix + "Trigger", at + kStepFlags, 1,
            [=](const ControllerImage &i) { return triggerName(i, step(i).input); }, kStepInputBits);
      Value(s, prefix + "OneShot", at + kStepFlags, 1,
            [=](const ControllerImage &i) { return YesNo(step(i).oneShot); }, kStepOneShotBit);
      Value(s, prefix + "Pump", at + kStepFlags, 1, [=](const ControllerImage &i) {
        const int pump = step(i).pump;
        if (pump == 0) return QString("none");
        // A pump number past kPumpCount has no name to show, so only the number is printed.
        if (pump > SystemSetup::kPumpCount) return QString::number(pump);
        return QString("%1 (%2)").arg(pump).arg(Shown(PumpName(i, pump)));
      }, kStepPumpBits);
      // A pointer to a data member picks which amount of the step is shown.
      const auto amount = [&](const QString &caption, int offset, int ProgramStep::*field) {
        Value(s, prefix + caption, at + offset, 1,
              [=](const ControllerImage &i) { return QString::number(step(i).*field); });
      };
      amount(delayCaption, kStepDelay, &ProgramStep::delay);
      amount("Low [ml]", kStepLow, &ProgramStep::low);
      amount("Mid [ml]", kStepMid, &ProgramStep::mid);
      amount("High [ml]", kStepHigh, &ProgramStep::high);
    }
    Checksum(s, name, program, kProgramSize);
  }
}

void Comparer::TriggerModules() {
  const Scope s{"Trigger modules", ""};
  for (int m = 1; m <= Region::kMachineCount; ++m) {
    // Each machine's module entry is compared as three bytes.
    Value(s, QString("Machine %1 trigger module").arg(m), Region::TriggerModuleOffset(m), 3,
          [m](const ControllerImage &i) {
            const int type = TriggerModuleTypeCode(i, m);
            const QString name = TriggerModuleName(type);
            // An empty name means the type code is not a known module.
            if (name.isEmpty()) return type == 0 ? QString("none") : QString("none (type %1)").arg(type);
            return name + " " + TriggerModuleVersion(i, m);
          });
  }
}

void Comparer::ErrorLog() {
  const int region = Region::kErrorLogRegion;
  if (!InRange(region, Region::kErrorLogSize)) return;
  const Scope s{"Error log", ""};
  // The current error state: bytes 0..7 and the keyboard bits.
  Cover(region, kErrorStateBytes);
  Cover(region + kKeyboardErrorBits, 1);
  if (Differs(region, kErrorStateBytes) || Differs(region + kKeyboardErrorBits, 1)) {
    const auto errors = [=](const ControllerImage &i) {
      int n = 0;
      // Each set bit of the state bytes counts as one error; __builtin_popcount is a GCC/Clang
      // builtin.
      for (int k = 0; k < kErrorStateBytes; ++k) n += __builtin_popcount(i.Byte(region + k));
      n += __builtin_popcount(i.Byte(region + kKeyboardErrorBits));
      return n == 0 ? QString("no errors") : Plural(n, "%d error", "%d errors");
    };
    Add(ImageDifference::Summary, s, "current error state differs", region, kErrorStateBytes, errors(a_), errors(b_));
  }
  // The logged entries, as many as each image lists.
  Cover(region + kErrorCount, 1);
  // The counts stay unclamped for the totals, while nA and nB cap them at the number of entries
  // listed.
  const int countA = a_.Byte(region + kErrorCount), countB = b_.Byte(region + kErrorCount);
  const int nA = std::min(countA, kErrorRecordsShown), nB = std::min(countB, kErrorRecordsShown);
  const int records = region + kErrorRecords;
  // Bytes are covered up to the end of the longer listing.
  Cover(records, std::max(nA, nB) * kErrorRecordSize);
  const auto entry = [&](int i) { return records + i * kErrorRecordSize; };
  int common = 0;
  while (common < std::min(nA, nB) && !Differs(entry(common), kErrorRecordSize)) ++common;
  QString summary;
  // Example: nA = 3 and nB = 5 with the first 3 equal gives "2 new entries"; equal listings whose
  // counts still differ past the cap give the total line.
  if (common == std::min(nA, nB)) {
    if (nB > nA)
      summary = Plural(nB - nA, "%d new entry", "%d new entries");
    else if (nA > nB)
      summary = Plural(nA - nB, "%d entry fewer", "%d entries fewer");
    else if (countA != countB)
      summary = QString("total number of errors %1%2%3").arg(countA).arg(kArrow).arg(countB);
  } else {
    // Example: nA = 4 and nB = 5 with entries 2 and 3 differing gives 1 + 2, that is "3 entries
    // differ".
    int differing = std::abs(nA - nB);
    for (int i = common; i < std::min(nA, nB); ++i) differing += Differs(entry(i), kErrorRecordSize);
    summary = Plural(differing, "%d entry differs", "%d entries differ");
  }
  if (!summary.isEmpty())
    Add(ImageDifference::Summary, s, summary, region + kErrorCount,
        records + std::max(nA, nB) * kErrorRecordSize - (region + kErrorCount),
        Plural(countA, "%d entry", "%d entries"), Plural(countB, "%d entry", "%d entries"));
}

void Comparer::DataLog() {
  if (!InRange(Region::kDataLogRegion, Region::kDataLogSize)) return;
  const Scope s{"Data log", ""};
  // Months are matched by their date, wherever each image keeps them; a
  // second record of the same month is matched with the other's second.
  using Month = std::pair<int, int>;  // PeriodKey, occurrence
  // Runs once per image, and covers each valid period slot it finds in that image.
  const auto months = [this](const ControllerImage &i) {
    std::map<Month, int> byMonth;
    for (int p = 0; p < Region::kDataLogPeriodCount; ++p) {
      if (!DataLogPeriodValid(i, p)) continue;
      Cover(Region::DataLogPeriodOffset(p), Region::kDataLogPeriodSize);
      const int key = DataLogPeriodKey(i, p);
      int occurrence = 0;
      while (byMonth.count({key, occurrence})) ++occurrence;
      byMonth[{key, occurrence}] = p;
    }
    return byMonth;
  };
  const std::map<Month, int> inA = months(a_), inB = months(b_);
  int differing = 0;
  for (const auto &[month, slot] : inA) {
    const auto it = inB.find(month);
    // A matched month is compared byte for byte, even when the two images keep it in different
    // slots.
    if (it == inB.end() ||
        !std::equal(a_.data() + Region::DataLogPeriodOffset(slot),
                    a_.data() + Region::DataLogPeriodOffset(slot) + Region::kDataLogPeriodSize,
                    b_.data() + Region::DataLogPeriodOffset(it->second)))
      ++differing;
  }
  // Months found only in the other image count as differing too.
  for (const auto &[month, slot] : inB) differing += inA.count(month) == 0;
  if (differing == 0) return;
  const auto span = [](const std::map<Month, int> &m) {
    if (m.empty()) return QString("no months");
    // The key's low byte picks the month and the bits above it count years from 2000.
    const auto name = [](int key) { return QString("%1 %2").arg(MonthName(key & 0xFF)).arg(2000 + (key >> 8)); };
    return QString("%1, %2 to %3").arg(Plural(int(m.size()), "%d month", "%d months"), name(m.begin()->first.first),
                                      name(m.rbegin()->first.first));
  };
  // The whole data log gives a single summary, whatever the number of months that differ.
  Add(ImageDifference::Summary, s, Plural(differing, "%d month differs", "%d months differ"), Region::kDataLogRegion,
      Region::kDataLogSize, span(inA), span(inB));
}

void Comparer::UncoveredBytes() {
  const std::uint8_t *x = a_.data(), *y = b_.data();
  // A byte is loose when it has differing bits that no field covers.
  const auto loose = [&](int k) { return ((x[k] ^ y[k]) & ~covered_[k]) != 0; };
  int i = start_;
  while (i < end_) {
    if (!loose(i)) {
      ++i;
      continue;
    }
    const QString region = RegionOf(i);
    int j = i + 1;
    while (j < end_ && loose(j) && RegionOf(j) == region) ++j;
    // One byte gives "byte 0x0100"; bytes 0x0100 to 0x0103 give "bytes 0x0100-0x0103".
    const QString name = j - i == 1 ? QString::asprintf("byte 0x%04X", i)
                                    : QString::asprintf("bytes 0x%04X-0x%04X", i, j - 1);
    Add(ImageDifference::Bytes, Scope{region, region}, name, i, j - i, HexBytes(a_.data() + i, j - i),
        HexBytes(b_.data() + i, j - i));
    i = j;
  }
}

void Comparer::Checksums() {
  for (const ChecksumBlock &c : checksums_) {
    const int last = c.block + c.length - 1;
    if (a_.Byte(last) == b_.Byte(last)) continue;
    // Any entry that starts inside the block counts as explaining it, loose-byte runs included.
    const bool explained = std::any_of(out_.begin(), out_.end(), [&](const ImageDifference &d) {
      return d.address >= c.block && d.address < c.block + c.length;
    });
    if (explained) continue;
    Add(ImageDifference::Field, c.scope, c.name + " checksum", last, 1,
        QString::asprintf("0x%02X", a_.Byte(last)), QString::asprintf("0x%02X", b_.Byte(last)));
  }
}

std::vector<ImageDifference> Comparer::Run() {
  // An empty or reversed range gives no differences.
  if (start_ >= end_) return {};
  Header();
  SystemRegions();
  for (int m = 1; m <= Region::kMachineCount; ++m) MachineRecord(m);
  TriggerModules();
  ErrorLog();
  DataLog();
  // UncoveredBytes must follow every field pass, because it reads covered_.
  UncoveredBytes();
  // Checksums runs last, because it searches out_ for the block's other entries.
  Checksums();
  // A stable sort keeps fields that share an address, such as a step's Trigger, OneShot and Pump,
  // in the order they were added.
  std::stable_sort(out_.begin(), out_.end(),
                   [](const ImageDifference &x, const ImageDifference &y) { return x.address < y.address; });
  return out_;
}
}  // namespace

std::vector<ImageDifference> CompareImages(const ControllerImage &mine, const ControllerImage &other, int start,
                                           int end) {
  return Comparer(mine, other, start, end).Run();
}

QString DifferenceLine(const ImageDifference &d) {
  // A summary carries its values only for callers; the line shows just the field and the summary
  // text.
  if (d.kind == ImageDifference::Summary) return d.field + ": " + d.name;
  return d.field + ": " + d.mine + kArrow + d.other;
}
