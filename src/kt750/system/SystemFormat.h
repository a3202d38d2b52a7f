#pragma once
// What the system setup editor's edits do with keys and texts: the key
// filters that drop keys before they reach an edit, and the formatting
// applied on entering and leaving a field. Plain functions of the key or the
// text, so the window only wires them to its edits.
#include <QChar>
#include <QString>
#include <array>

#include "system/SystemSetup.h"

enum class KeyFilter {
  None,
  Digits,        // 0-9, Backspace, Enter
  DelayKeys,     // 0-9, Backspace, Enter, comma, full stop
  PressureKeys,  // every key that is not a visible character; 0-9 , .
  PhoneKeys,     // 0-9 + Backspace
  SmsKeys,       // blank % & ' ( ) + , - . / : ; < = > ? @ A-Z a-z 0-9 Backspace
};

// The character a key press produces: '\b' for Backspace, '\r' for Enter.
// The tenths fields take both decimal signs whatever the locale writes.
bool KeyAccepted(KeyFilter filter, QChar key);

enum class ExitFormat {
  None,
  Integer,    // value right-aligned to the width; 0 leaves the text
  Reduction,  // a whole number, right-aligned to the width, 0 included
  Tenths,     // one decimal with the locale's separator, limited to `limit` tenths
};

struct ExitResult {
  QString text;   // the field's new text (the old one on an error)
  QString error;  // not empty: the conversion error to show
};

// Entering a field: leading blanks are removed.
QString TrimOnEnter(const QString &text);
// Leaving a field.
ExitResult FormatOnExit(ExitFormat format, const QString &text, int width, int limit, QChar decimalSeparator);

// The time-based dispenser rule: a pump's volume reduction is offered unless
// it is a time-based dispenser; the flow control timeout and the reduction
// captions only while at least one pump is not.
struct DispenserEnabling {
  std::array<bool, SystemSetup::kPumpCount> volumeReduction{};
  bool flowControl = true;
};
DispenserEnabling TimeBasedDispenserRule(const std::array<bool, SystemSetup::kPumpCount> &timeBased);

// Edit widths (maximum lengths) of the editor's fields.
namespace SystemFieldWidth {
constexpr int kPumpName = 16;
constexpr int kPumpMaxTime = 3;
constexpr int kVolumeReduction = 3;
constexpr int kStartDelayTime = 3;
constexpr int kFlowControlTimeLimit = 3;
constexpr int kFlowMeterCount = 3;
constexpr int kIntermediateFlushTime = 2;
constexpr int kDrainFlushTime = 3;
constexpr int kTriggerWatchDog = 2;
constexpr int kPressureSensorDelay = 2;
constexpr int kAnalogPressureLevel = 3;
constexpr int kAlarmDelay = 3;
constexpr int kMieleHeader = 16;
constexpr int kMieleLed = 8;
constexpr int kSmsNumber = 15;
constexpr int kSmsText = 50;
constexpr int kGsmPinCode = 4;
}  // namespace SystemFieldWidth

// Tenths limits of the editor.
constexpr int kStartDelayLimit = 99;
constexpr int kAnalogPressureLimit = 50;

// The texts the editor shows for the stored values of `stored` (as
// ShowSystemSetup gives them): every whole number except the flow meter
// count passed through its exit formatting, the analog pressure level
// through its tenths exit; start delays and the flow meter count as they are.
SystemSetupView ShownSystemSetup(const SystemSetupView &stored, QChar decimalSeparator);
