#pragma once
// A machine's record in the controller image: tool setup, configuration and
// four programs of eight steps. MachineRecord is a view on the image; every
// field is read and written here and nowhere else.
#include <QString>
#include <cstdint>

#include "image/ControllerImage.h"

namespace Machine {
constexpr int kToolSetup = 0;
constexpr int kToolSetupSize = 148;
constexpr int kConfiguration = 160;
constexpr int kConfigurationSize = 46;
constexpr int kStoredSpan = 208;  // tool setup + configuration + spares, rebuilt together
constexpr int kProgramBase = 208;
constexpr int kProgramSize = 50;
constexpr int kProgramCount = 4;
constexpr int kStepCount = 8;
constexpr int kStepSize = 6;
constexpr int kTriggerCount = 5;
constexpr int kInputCount = 6;

// Tool setup fields.
constexpr int kChangeDateTime = 0;
constexpr int kChangeDateTimeWidth = 32;
constexpr int kChangeUser = 32;
constexpr int kChangeUserWidth = 8;
constexpr int kTriggerInput = 40;
constexpr int kInputName = 46;
constexpr int kInputNameWidth = 20;
constexpr int kInputNameMaxChars = 16;

// Configuration fields (record offsets).
constexpr int kInputFilter = kConfiguration + 0;
constexpr int kInputHold = kConfiguration + 6;
constexpr int kTriggerLockMask = kConfiguration + 23;  // + input 1..6
constexpr int kKeyActive = kConfiguration + 31;
constexpr int kNoProgramActive = kConfiguration + 32;
constexpr int kKeyDefault = kConfiguration + 33;
constexpr int kKeyLockMask = kConfiguration + 34;
constexpr int kKeyboardLockInput = kConfiguration + 35;
constexpr int kResetInput = kConfiguration + 36;
constexpr int kResetFallingEdge = kConfiguration + 37;
constexpr int kResetDelay = kConfiguration + 38;
constexpr int kFlushTime = kConfiguration + 40;
constexpr int kProtocolType = kConfiguration + 41;
constexpr int kHighVolumeAdjust = kConfiguration + 42;
constexpr int kLowVolumeAdjust = kConfiguration + 43;
constexpr int kMaxWeight = kConfiguration + 44;

// Limits.
constexpr int kMaxFilter = 250;
constexpr int kMaxHold = 9999;
constexpr int kMaxResetDelay = 999;
constexpr int kMaxFlushTime = 250;
constexpr int kMaxVolumeAdjust = 99;
constexpr int kMaxMaxWeight = 200;
constexpr int kMaxStepValue = 250;

// KeyActive / KeyDefault bits, one per key of the machine's keyboard.
constexpr int kKeyCount = 8;
enum KeyBit : std::uint8_t {
  KeyColor = 1 << 0,
  KeyWhite = 1 << 1,
  KeyWool = 1 << 2,
  KeyHigh = 1 << 3,
  KeyMiddle = 1 << 4,
  KeyLow = 1 << 5,
  KeySkylle = 1 << 6,
  KeyZENO = 1 << 7,
};

// ProtocolType codes.
enum ProtocolCode : std::uint8_t {
  ProtocolStandard = 0,
  ProtocolNyborgW3 = 1,
  ProtocolNyborgHS = 2,
  ProtocolMieleLogic = 3,
  ProtocolNortec = 10,
};
struct ProtocolTypeEntry {
  int code;
  const char *listText;
  const char *exportWord;
};
// In list order.
extern const ProtocolTypeEntry kProtocolTypes[5];
// List position of a code, or -1 when the code is not in the list.
int ProtocolListPosition(int code);

extern const char *const kDefaultTriggerNames[kTriggerCount];
extern const char *const kProgramNames[kProgramCount];  // "Color" .. "ZENO"

constexpr int RecordOffset(int machine) { return Region::MachineOffset(machine); }
constexpr int ProgramOffset(int program) { return kProgramBase + (program - 1) * kProgramSize; }
constexpr int StepOffset(int step) { return (step - 1) * kStepSize; }

// A step's bytes (step offsets): byte 0 carries input, one-shot and pump.
constexpr int kStepFlags = 0;
constexpr int kStepDelay = 1;
constexpr int kStepLow = 2;
constexpr int kStepMid = 3;
constexpr int kStepHigh = 4;
constexpr int kStepSpare = 5;  // written as 0
constexpr std::uint8_t kStepInputBits = 0x07;
constexpr std::uint8_t kStepOneShotBit = 0x08;
constexpr std::uint8_t kStepPumpBits = 0x70;
constexpr int kStepPumpShift = 4;
}  // namespace Machine

// One program step as stored: byte 0 carries input, one-shot and pump.
struct ProgramStep {
  int input = 0;  // 0..7 as stored (bits 0-2)
  bool oneShot = false;
  int pump = 0;  // 0..7 as stored (bits 4-6)
  int delay = 0;
  int low = 0;
  int mid = 0;
  int high = 0;

  bool operator==(const ProgramStep &o) const {
    return input == o.input && oneShot == o.oneShot && pump == o.pump && delay == o.delay &&
           low == o.low && mid == o.mid && high == o.high;
  }
};

class MachineRecord {
 public:
  // machine 1..8; other numbers are a programming error and give a view that
  // reads zeros and writes nothing.
  MachineRecord(ControllerImage &image, int machine);
  // A view that only reads: its setters change nothing.
  MachineRecord(const ControllerImage &image, int machine);

  int machine() const { return machine_; }
  int offset() const { return base_; }

  // Tool setup.
  QString ChangeDateTime() const;
  void SetChangeDateTime(const QString &text);
  QString ChangeUser() const;
  void SetChangeUser(const QString &text);
  int TriggerInput(int trigger) const;  // raw byte, trigger 1..5
  // Physical input of the trigger as shown: values above 6 mean none (0).
  int TriggerInputShown(int trigger) const;
  void SetTriggerInput(int trigger, int input);
  QString InputName(int trigger) const;
  void SetInputName(int trigger, const QString &name);

  // Configuration, per physical input 1..6.
  int InputFilter(int input) const;
  void SetInputFilter(int input, int seconds);
  int InputHold(int input) const;
  void SetInputHold(int input, int seconds);
  std::uint8_t TriggerLockMask(int input) const;
  void SetTriggerLockMask(int input, std::uint8_t mask);
  std::uint8_t KeyActive() const;
  void SetKeyActive(std::uint8_t bits);
  bool NoProgramActive() const;
  void SetNoProgramActive(bool on);
  std::uint8_t KeyDefault() const;
  void SetKeyDefault(std::uint8_t bits);
  std::uint8_t KeyLockMask() const;
  void SetKeyLockMask(std::uint8_t mask);
  int KeyboardLockInput() const;
  void SetKeyboardLockInput(int input);
  int ResetInput() const;
  void SetResetInput(int input);
  bool ResetFallingEdge() const;
  void SetResetFallingEdge(bool on);
  int ResetDelay() const;
  void SetResetDelay(int seconds);
  int FlushTime() const;
  void SetFlushTime(int seconds);
  int ProtocolType() const;
  void SetProtocolType(int code);
  int HighVolumeAdjust() const;
  void SetHighVolumeAdjust(int percent);
  int LowVolumeAdjust() const;
  void SetLowVolumeAdjust(int percent);
  int MaxWeight() const;  // half steps: 25 = 12.5
  void SetMaxWeight(int halfSteps);

  // Programs 1..4, steps 1..8.
  ProgramStep Step(int program, int step) const;
  void SetStep(int program, int step, const ProgramStep &value);
  void ClearProgram(int program);  // 49 zero bytes, sealed (0xFF)

  // Sealing and validity of the four kinds of block.
  void SealToolSetup();
  void SealConfiguration();
  void SealProgram(int program);
  bool ToolSetupValid() const;
  bool ConfigurationValid() const;
  bool ProgramValid(int program) const;

  // Clears offsets 0..207 (tool setup, configuration and their spares), as a
  // writer does before rebuilding them.
  void ClearSetupAndConfiguration();

 private:
  bool ValidTrigger(int trigger) const { return ok_ && trigger >= 1 && trigger <= 5; }
  bool ValidInput(int input) const { return ok_ && input >= 1 && input <= 6; }
  bool ValidProgram(int program) const { return ok_ && program >= 1 && program <= 4; }
  int At(int recordOffset) const { return base_ + recordOffset; }
  std::uint8_t Get(int recordOffset) const { return ok_ ? image_.Byte(At(recordOffset)) : 0; }
  void Put(int recordOffset, int value) {
    if (out_) out_->SetByte(At(recordOffset), static_cast<std::uint8_t>(value));
  }

  const ControllerImage &image_;
  ControllerImage *out_;  // null when the view only reads or the machine is out of range
  int machine_;
  bool ok_;
  int base_;
};

// Resets a machine's record to its defaults: zeros, the default trigger
// names, flush time 10, only the Middle key offered and default; all six
// blocks sealed.
void ClearMachineData(ControllerImage &image, int machine);

// Seconds per unit of a step's delay: 1 for controller software 1.0 to 3.3,
// otherwise 5 (also for version 0.0 of a new image).
int DelayUnitSeconds(const ControllerImage &image);

// Maximum weight shown from its half steps ("%4.1f" of value / 2).
double MaxWeightValue(int halfSteps);
// Half steps stored for a weight, rounded half up and limited to 0..200.
int MaxWeightHalfSteps(double weight);
