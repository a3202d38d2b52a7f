/*
 * Reads and writes one machine's record in a ControllerImage through MachineRecord, a view that
 * adds the machine's base offset to each record offset. Getters return zero or an empty text when
 * the machine number is out of range. Every setter goes through out_, so a read-only view or a bad
 * machine number writes nothing. Step bytes are packed and unpacked here, and blocks are sealed
 * and checked per span. Free helpers reset a record, pick the delay unit from the software version
 * and convert the stored maximum weight.
 */
#include "editing/MachineRecord.h"

#include <algorithm>
#include <cmath>

namespace Machine {
// List order is not code order: Nortec has code 10 but sits second, so list positions and
// ProtocolCode values must be mapped through ProtocolListPosition and never used in place of each
// other.
const ProtocolTypeEntry kProtocolTypes[5] = {
    {ProtocolStandard, "ZQR610: Standard", "Standard"},
    {ProtocolNortec, "ZQR610: Nortec Systems", "Nortec"},
    {ProtocolNyborgW3, "ZQR620: Nyborg - W3xxxH", "W3xxxH"},
    {ProtocolNyborgHS, "ZQR620: Nyborg - HSxxx", "HSxxxx"},
    {ProtocolMieleLogic, "ZQR621: Miele Logic", "Miele"},
};

// Linear search over the five entries: code 10 gives position 1, code 3 gives 4, and a code such
// as 7 gives -1.
int ProtocolListPosition(int code) {
  for (int i = 0; i < 5; ++i)
    if (kProtocolTypes[i].code == code) return i;
  return -1;
}

// Written as the input names by ClearMachineData, trigger k taking entry k - 1.
const char *const kDefaultTriggerNames[kTriggerCount] = {"Forvask", "Klarvask(K)", "Klarvask(V)",
                                                         "Skylle", "Extra"};
const char *const kProgramNames[kProgramCount] = {"Color", "White", "Wool", "ZENO"};
}  // namespace Machine

using namespace Machine;

// ok_ is initialised before base_, which is also their declaration order, so base_ can depend on
// it. An out-of-range machine gets base 0, and out_ stays null.
MachineRecord::MachineRecord(const ControllerImage &image, int machine)
    : image_(image),
      out_(nullptr),
      machine_(machine),
      ok_(machine >= 1 && machine <= Region::kMachineCount),
      base_(ok_ ? Region::MachineOffset(machine) : 0) {}

// Delegates to the read-only constructor and only then enables writing, and only for a valid
// machine number, so setters on a bad machine still change nothing.
MachineRecord::MachineRecord(ControllerImage &image, int machine)
    : MachineRecord(static_cast<const ControllerImage &>(image), machine) {
  if (ok_) out_ = &image;
}

QString MachineRecord::ChangeDateTime() const {
  return ok_ ? image_.Text(At(kChangeDateTime), kChangeDateTimeWidth) : QString();
}
void MachineRecord::SetChangeDateTime(const QString &text) {
  if (out_) out_->SetText(At(kChangeDateTime), kChangeDateTimeWidth, text, kChangeDateTimeWidth - 1);
}
QString MachineRecord::ChangeUser() const {
  return ok_ ? image_.Text(At(kChangeUser), kChangeUserWidth) : QString();
}
void MachineRecord::SetChangeUser(const QString &text) {
  if (out_) out_->SetText(At(kChangeUser), kChangeUserWidth, text, kChangeUserWidth - 1);
}

int MachineRecord::TriggerInput(int trigger) const {
  return ValidTrigger(trigger) ? Get(kTriggerInput + trigger - 1) : 0;
}
// Raw bytes 7..255 are not a physical input and are shown as 0 (empty); 0..6 pass through
// unchanged.
int MachineRecord::TriggerInputShown(int trigger) const {
  const int v = TriggerInput(trigger);
  return v > kInputCount ? 0 : v;
}
void MachineRecord::SetTriggerInput(int trigger, int input) {
  if (ValidTrigger(trigger)) Put(kTriggerInput + trigger - 1, input);
}
QString MachineRecord::InputName(int trigger) const {
  if (!ValidTrigger(trigger)) return QString();
  return image_.Text(At(kInputName + kInputNameWidth * (trigger - 1)), kInputNameWidth);
}
// Writes only through a writable view; the name is limited to kInputNameMaxChars inside the wider
// 20-byte field.
void MachineRecord::SetInputName(int trigger, const QString &name) {
  if (ValidTrigger(trigger) && out_)
    out_->SetText(At(kInputName + kInputNameWidth * (trigger - 1)), kInputNameWidth, name,
                   kInputNameMaxChars);
}

int MachineRecord::InputFilter(int input) const {
  return ValidInput(input) ? Get(kInputFilter + input - 1) : 0;
}
void MachineRecord::SetInputFilter(int input, int seconds) {
  if (ValidInput(input)) Put(kInputFilter + input - 1, seconds);
}
int MachineRecord::InputHold(int input) const {
  // Each input has a two-byte field, so input n starts 2 * (n - 1) bytes after kInputHold; input 3
  // is at configuration offset 10.
  return ValidInput(input) ? image_.Be16(At(kInputHold + 2 * (input - 1))) : 0;
}
void MachineRecord::SetInputHold(int input, int seconds) {
  // The cast keeps only the low 16 bits of seconds.
  if (ValidInput(input) && out_)
    out_->SetBe16(At(kInputHold + 2 * (input - 1)), static_cast<std::uint16_t>(seconds));
}
// Indexed by input directly, not input - 1, so input 1 is at configuration offset 24 and input 6
// at 29.
std::uint8_t MachineRecord::TriggerLockMask(int input) const {
  return ValidInput(input) ? Get(kTriggerLockMask + input) : 0;
}
void MachineRecord::SetTriggerLockMask(int input, std::uint8_t mask) {
  // Only the low six bits are kept, so 0xFF is stored as 0x3F.
  if (ValidInput(input)) Put(kTriggerLockMask + input, mask & 0x3F);
}
std::uint8_t MachineRecord::KeyActive() const { return Get(kKeyActive); }
void MachineRecord::SetKeyActive(std::uint8_t bits) { Put(kKeyActive, bits); }
bool MachineRecord::NoProgramActive() const { return Get(kNoProgramActive) != 0; }
void MachineRecord::SetNoProgramActive(bool on) { Put(kNoProgramActive, on ? 1 : 0); }
std::uint8_t MachineRecord::KeyDefault() const { return Get(kKeyDefault); }
void MachineRecord::SetKeyDefault(std::uint8_t bits) { Put(kKeyDefault, bits); }
std::uint8_t MachineRecord::KeyLockMask() const { return Get(kKeyLockMask); }
void MachineRecord::SetKeyLockMask(std::uint8_t mask) { Put(kKeyLockMask, mask); }
int MachineRecord::KeyboardLockInput() const { return Get(kKeyboardLockInput); }
void MachineRecord::SetKeyboardLockInput(int input) { Put(kKeyboardLockInput, input); }
int MachineRecord::ResetInput() const { return Get(kResetInput); }
void MachineRecord::SetResetInput(int input) { Put(kResetInput, input); }
bool MachineRecord::ResetFallingEdge() const { return Get(kResetFallingEdge) != 0; }
void MachineRecord::SetResetFallingEdge(bool on) { Put(kResetFallingEdge, on ? 1 : 0); }
// A two-byte field read with Be16; it does not go through Get, so it needs its own ok_ check.
int MachineRecord::ResetDelay() const { return ok_ ? image_.Be16(At(kResetDelay)) : 0; }
void MachineRecord::SetResetDelay(int seconds) {
  if (out_) out_->SetBe16(At(kResetDelay), static_cast<std::uint16_t>(seconds));
}
int MachineRecord::FlushTime() const { return Get(kFlushTime); }
void MachineRecord::SetFlushTime(int seconds) { Put(kFlushTime, seconds); }
int MachineRecord::ProtocolType() const { return Get(kProtocolType); }
void MachineRecord::SetProtocolType(int code) { Put(kProtocolType, code); }
int MachineRecord::HighVolumeAdjust() const { return Get(kHighVolumeAdjust); }
void MachineRecord::SetHighVolumeAdjust(int percent) { Put(kHighVolumeAdjust, percent); }
int MachineRecord::LowVolumeAdjust() const { return Get(kLowVolumeAdjust); }
void MachineRecord::SetLowVolumeAdjust(int percent) { Put(kLowVolumeAdjust, percent); }
int MachineRecord::MaxWeight() const { return Get(kMaxWeight); }
void MachineRecord::SetMaxWeight(int halfSteps) { Put(kMaxWeight, halfSteps); }

// An out-of-range program or step returns a default step of zeros. Byte 0 is split into three
// fields: 0x3A gives input 2, one-shot on and pump 3.
ProgramStep MachineRecord::Step(int program, int step) const {
  ProgramStep s;
  if (!ValidProgram(program) || step < 1 || step > kStepCount) return s;
  // Program 2, step 3 lies at 208 + 50 + 12 = 270 in the record.
  const int o = ProgramOffset(program) + StepOffset(step);
  const std::uint8_t b0 = Get(o + kStepFlags);
  s.input = b0 & kStepInputBits;
  s.oneShot = (b0 & kStepOneShotBit) != 0;
  s.pump = (b0 & kStepPumpBits) >> kStepPumpShift;
  s.delay = Get(o + kStepDelay);
  s.low = Get(o + kStepLow);
  s.mid = Get(o + kStepMid);
  s.high = Get(o + kStepHigh);
  return s;
}

void MachineRecord::SetStep(int program, int step, const ProgramStep &v) {
  if (!ValidProgram(program) || step < 1 || step > kStepCount) return;
  const int o = ProgramOffset(program) + StepOffset(step);
  // Input and pump are masked to three bits each before packing, so a pump of 9 is stored as 1 and
  // no value spills into the neighbouring bits.
  Put(o + kStepFlags, (v.input & kStepInputBits) | (v.oneShot ? kStepOneShotBit : 0) |
                         ((v.pump & (kStepPumpBits >> kStepPumpShift)) << kStepPumpShift));
  Put(o + kStepDelay, v.delay);
  Put(o + kStepLow, v.low);
  Put(o + kStepMid, v.mid);
  Put(o + kStepHigh, v.high);
  // The sixth byte is always cleared, so a stored step never keeps an old spare value.
  Put(o + kStepSpare, 0);
}

// Zeroes the whole program span, then seals it, as for any rebuilt program.
void MachineRecord::ClearProgram(int program) {
  if (!ValidProgram(program) || !out_) return;
  out_->Fill(At(ProgramOffset(program)), kProgramSize, 0);
  SealProgram(program);
}

void MachineRecord::SealToolSetup() {
  if (out_) out_->SealBlock(At(kToolSetup), kToolSetupSize);
}
void MachineRecord::SealConfiguration() {
  if (out_) out_->SealBlock(At(kConfiguration), kConfigurationSize);
}
void MachineRecord::SealProgram(int program) {
  if (ValidProgram(program) && out_) out_->SealBlock(At(ProgramOffset(program)), kProgramSize);
}
// A bad machine number is never valid, whatever the bytes at offset 0 hold.
bool MachineRecord::ToolSetupValid() const {
  return ok_ && image_.BlockValid(At(kToolSetup), kToolSetupSize);
}
bool MachineRecord::ConfigurationValid() const {
  return ok_ && image_.BlockValid(At(kConfiguration), kConfigurationSize);
}
bool MachineRecord::ProgramValid(int program) const {
  return ValidProgram(program) && image_.BlockValid(At(ProgramOffset(program)), kProgramSize);
}

// Covers all 208 bytes from the record start. That includes the spare bytes after the tool setup
// (148..159) and after the configuration (206, 207), which no field setter clears.
void MachineRecord::ClearSetupAndConfiguration() {
  if (out_) out_->Fill(base_, kStoredSpan, 0);
}

// The view is built before the range check, but it is used only once the machine is known to be
// valid. Defaults are written after the whole machine span is zeroed, and sealing comes last so
// that each seal covers the final bytes.
void ClearMachineData(ControllerImage &image, int machine) {
  MachineRecord r(image, machine);
  if (machine < 1 || machine > Region::kMachineCount) return;
  image.Fill(r.offset(), Region::kMachineSize, 0);
  for (int k = 1; k <= kTriggerCount; ++k) r.SetInputName(k, kDefaultTriggerNames[k - 1]);
  r.SetFlushTime(10);
  r.SetKeyActive(KeyMiddle);
  r.SetKeyDefault(KeyMiddle);
  r.SealToolSetup();
  r.SealConfiguration();
  for (int p = 1; p <= kProgramCount; ++p) r.SealProgram(p);
}

// Versions 1.x, 2.x and 3.0 to 3.3 give 1 second; 3.4, 4.0 and a new image's 0.0 give 5.
int DelayUnitSeconds(const ControllerImage &image) {
  const int major = image.Byte(Region::kSoftwareMajor);
  const int minor = image.Byte(Region::kSoftwareMinor);
  if (major == 1 || major == 2 || (major == 3 && minor <= 3)) return 1;
  return 5;
}

double MaxWeightValue(int halfSteps) { return halfSteps / 2.0; }

// Rounds half up in half steps: 7.5 gives floor(15.5) = 15, 12.3 gives floor(25.1) = 25 (shown as
// 12.5), and 150 gives 300, capped to 200. Zero, negatives and NaN all give 0 because the
// comparison is false for them.
int MaxWeightHalfSteps(double weight) {
  if (!(weight > 0)) return 0;  // also NaN
  const double halves = std::floor(weight * 2.0 + 0.5);
  return static_cast<int>(std::min(halves, static_cast<double>(kMaxMaxWeight)));
}
