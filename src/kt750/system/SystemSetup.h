#pragma once
// The plant-wide regions of the controller image: pump names, the system
// setup block, GSM settings, Miele Logic keyboard texts, SMS receiver groups
// and the trigger module table.
#include <QChar>
#include <QString>
#include <array>
#include <cstdint>

#include "app/Numbers.h"
#include "image/ControllerImage.h"

namespace SystemSetup {
constexpr int kPumpCount = 5;
constexpr int kPumpNameWidth = 20;
constexpr int kPumpNameMaxChars = 16;

// SystemSetupBlock fields (offsets in the block).
constexpr int kMachineActiveMask = 0;
constexpr int kDrainFlushTime = 1;
constexpr int kPumpMaxTime = 2;  // + pump - 1
constexpr int kTimeBasedDispenderMask = 8;
constexpr int kSkyllePump = 9;
constexpr int kTriggerWatchDog = 10;
constexpr int kIntermediateFlushTime = 11;
constexpr int kAnalogPressureLevel = 12;
constexpr int kFlowMeterCount = 13;
constexpr int kAlarmDelay = 14;
constexpr int kPressureSensorDelay = 15;
constexpr int kAlarmActions = 16;  // + event index, see AlarmEvent
constexpr int kVolumeReduction = 26;  // + pump - 1
constexpr int kStopPumpOnPressure = 32;
constexpr int kFlushOnPressure = 33;
constexpr int kStartDelayTime = 34;  // + pump - 1
constexpr int kFlowControlTimeLimit = 40;  // 16-bit big-endian

// Upper limits applied when storing whole numbers.
constexpr int kMaxDrainFlushTime = 250;
constexpr int kMaxPumpMaxTime = 250;
constexpr int kMaxTriggerWatchDog = 99;
constexpr int kMaxIntermediateFlushTime = 250;
constexpr int kMaxFlowMeterCount = 250;
constexpr int kMaxAlarmDelay = 250;
constexpr int kMaxPressureSensorDelay = 10;
constexpr int kMaxVolumeReduction = 250;
constexpr int kMaxFlowControlTimeLimit = 999;

// Alarm events in the order of their bytes 16..25.
enum AlarmEvent {
  AlarmWaterIn,
  AlarmFuseError,
  AlarmPressure,
  AlarmExternAlarm,
  AlarmTriggerDisconnected,
  AlarmSoapLevel,
  AlarmSoapPump,
  AlarmValveStatus,
  AlarmMiscellaneous,  // "Power on": no Alarm action
  AlarmFlowError,
  kAlarmEventCount
};
// AlarmActionFlags bits.
enum AlarmAction { ActionLog, ActionAlarm, ActionSms1, ActionSms2, ActionSms3, ActionSms4, kAlarmActionCount };

// GsmBlock.
constexpr int kGsmPinCode = 0;
constexpr int kGsmPinCodeWidth = 6;
constexpr int kGsmPinCodeCopy = 5;
constexpr int kSmsServiceCenter = 6;
constexpr int kSmsServiceCenterWidth = 16;
constexpr int kSmsServiceCenterMaxChars = 15;

// MieleTextBlock: four key records of 48 bytes.
constexpr int kMieleKeyCount = 4;
constexpr int kMieleKeySize = 48;
constexpr int kMieleHeaderWidth = 18;
constexpr int kMieleHeaderMaxChars = 16;
constexpr int kMieleLedCount = 3;
constexpr int kMieleLed = 18;  // + 10 × (led - 1)
constexpr int kMieleLedWidth = 10;
constexpr int kMieleLedMaxChars = 8;

// SmsBlock g: two receivers, each a number and a text.
constexpr int kSmsNumberWidth = 16;
constexpr int kSmsNumberMaxChars = 15;
constexpr int kSmsTextCopy = 51;
constexpr int kSmsRecipientCount = 2;  // number and text pairs per SMS group
constexpr int kSmsNumber[kSmsRecipientCount] = {0, 68};
constexpr int kSmsText[kSmsRecipientCount] = {16, 84};
constexpr int kSmsTextWidth[kSmsRecipientCount] = {52, 53};

// Trigger module types.
enum TriggerModuleType { ModuleZQR610 = 1, ModuleZQR620 = 2, ModuleZQR621 = 3 };
}  // namespace SystemSetup

// What the system setup editor's controls hold: the texts of its edits and
// the states of its boxes. ShowSystemSetup fills it from the image and
// StoreSystemSetup rebuilds the image from it.
struct SystemSetupView {
  std::array<QString, SystemSetup::kPumpCount> pumpName;
  std::array<QString, SystemSetup::kPumpCount> pumpMaxTime;
  std::array<QString, SystemSetup::kPumpCount> volumeReduction;
  std::array<QString, SystemSetup::kPumpCount> startDelayTime;  // tenths, with the locale's separator
  std::array<bool, SystemSetup::kPumpCount> timeBasedDispenser{};
  int skyllePump = 0;  // 1..5, 0 = none
  std::array<bool, Region::kMachineCount> machineActive{};
  QString flowControlTimeLimit;
  QString flowMeterCount;
  QString intermediateFlushTime;
  QString drainFlushTime;
  QString triggerWatchDog;
  // alarm[event][action], events and actions as in SystemSetup.
  std::array<std::array<bool, SystemSetup::kAlarmActionCount>, SystemSetup::kAlarmEventCount>
      alarm{};
  QString alarmDelay;
  QString pressureSensorDelay;
  QString analogPressureLevel;  // tenths
  bool stopPumpOnPressure = false;
  bool flushOnPressure = false;
  QString gsmPinCode;
  QString smsServiceCenter;
  // smsNumber[g - 1][r - 1], smsText[g - 1][r - 1]
  std::array<std::array<QString, SystemSetup::kSmsRecipientCount>, Region::kSmsGroupCount> smsNumber;
  std::array<std::array<QString, SystemSetup::kSmsRecipientCount>, Region::kSmsGroupCount> smsText;
  std::array<QString, SystemSetup::kMieleKeyCount> mieleHeader;
  std::array<std::array<QString, SystemSetup::kMieleLedCount>, SystemSetup::kMieleKeyCount> mieleLed;
};
// Every field alike (a field added above belongs in the comparison too).
bool operator==(const SystemSetupView &a, const SystemSetupView &b);
inline bool operator!=(const SystemSetupView &a, const SystemSetupView &b) { return !(a == b); }

// The defaults of a new image; clears the five spans first.
void ResetSystemSetup(ControllerImage &image);
// Controls to image: clears the five spans, rebuilds every field and seals
// PumpNameBlock, SystemSetupBlock, each SmsBlock and MieleTextBlock.
// The tenths fields take a full stop and a comma alike.
void StoreSystemSetup(ControllerImage &image, const SystemSetupView &view);
// Image to controls. The Miele texts are returned as stored; the caller tests
// MieleTextValid first and asks the user.
SystemSetupView ShowSystemSetup(const ControllerImage &image, QChar decimalSeparator);
bool MieleTextValid(const ControllerImage &image);

// Pump name p (1..5) as stored.
QString PumpName(const ControllerImage &image, int pump);
std::uint8_t MachineActiveMask(const ControllerImage &image);

// Trigger module of machine m (1..8): the type byte, "ZQR610", "ZQR620",
// "ZQR621" or an empty text for no module, and the version "%d.%d".
int TriggerModuleTypeCode(const ControllerImage &image, int machine);
QString TriggerModuleName(int typeCode);
QString TriggerModuleVersion(const ControllerImage &image, int machine);
// The version bytes behind TriggerModuleVersion; zeros for a machine out of range.
struct ModuleVersion {
  int major = 0;
  int minor = 0;
};
ModuleVersion TriggerModuleVersionNumbers(const ControllerImage &image, int machine);
