#pragma once
// What the program editor's controls show, as plain values, and the
// conversions between those views and a machine record in the image.
//
// The editor's controls are the working copy of one machine and one of its
// programs. The window copies its controls into a MachineView/ProgramView,
// and the functions here read and write the image from and into them, so that
// the conversions and the consistency rules can be tested without widgets.
#include <QString>
#include <array>
#include <cstdint>

#include "editing/MachineRecord.h"
#include "system/SystemSetup.h"

// List selections follow the drop-down lists: -1 is no selection, 0 the
// empty entry, 1.. the entries after it.
constexpr int kNoSelection = -1;

struct MachineView {
  QString changeDateTime;  // ProgramDateTime
  QString changeUser;      // ProgramUserName
  // Per named trigger k = 1..5 (index k - 1).
  std::array<QString, Machine::kTriggerCount> inputName;
  std::array<int, Machine::kTriggerCount> triggerInput{};  // -1, 0 empty, 1..6
  std::array<QString, Machine::kTriggerCount> triggerFilter;
  std::array<QString, Machine::kTriggerCount> triggerHold;
  // triggerLock[c - 1][r - 1] is TriggerLock<c><r>: column c is the trigger
  // that is locked, row r the trigger whose signal locks it.
  std::array<std::array<bool, Machine::kTriggerCount>, Machine::kTriggerCount> triggerLock{};
  std::array<bool, Machine::kTriggerCount> keyLock{};
  int keyboardLockInput = kNoSelection;  // -1, 0 empty, 1..6
  int resetInput = kNoSelection;
  QString resetDelay;
  bool resetFallingEdge = false;
  // Keyboard: the Active boxes and Default controls as KeyBit masks.
  std::uint8_t keyActive = 0;
  std::uint8_t keyDefault = 0;
  bool noProgramActive = false;   // KeyNoProgramActive
  bool noDefaultProgram = false;  // KeyNoDefaultProgram
  int protocolTypePosition = kNoSelection;  // ProtocolTypeBox, -1 or 0..4
  // A ProtocolType code the list has no entry for, as read from the image
  // (-1: none). Stored back unchanged while the list has no selection.
  int unlistedProtocolCode = -1;
  QString highVolumeAdjust;
  QString lowVolumeAdjust;
  QString maxWeight;  // MaxWeigthEdit
  QString flushTime;

  bool HasInput(int trigger) const { return triggerInput[trigger - 1] > 0; }
};

struct StepView {
  int trigger = kNoSelection;  // Trigger<s>: -1, 0 empty, 1..5
  bool oneShot = false;
  QString low, mid, high, delay;
  int pump = kNoSelection;  // Pump<s>: -1, 0 empty, 1..5
};

struct ProgramView {
  std::array<StepView, Machine::kStepCount> steps;
};

// --- Edit texts -------------------------------------------------------------

// The number an integer edit holds: leading blanks skipped, digits up to the
// first other character, empty (or no digit) = 0. Never negative.
long NumberRead(const QString &text);
// ValueOnExit: 0 shows as an empty field, anything else as "%3i".
QString ValueText(long value);
QString ValueOnExit(const QString &text);
// ValueOnEnter: the text without its leading blanks.
QString ValueOnEnter(const QString &text);
// The decimal number a weight edit holds ("7.5"); no number = 0.
double DecimalRead(const QString &text);
// MaxWeigthEditExit: above 0 "%4.1f", capped at the largest storable weight
// (100.0) so that the field shows what is stored; 0 or less an empty field.
QString MaxWeightOnExit(const QString &text);
// The weight text "100" that the Miele Logic machine type sets.
constexpr const char *kMieleMaxWeightText = "100";

// The date/time stamp of a change: short date, four blanks, long time.
QString ChangeStampText(const QString &shortDate, const QString &longTime);

// --- Machine type page --------------------------------------------------------

struct TriggerOptionsEnabling {
  bool volumeAdjust = false;  // HighVolumeAdjust, LowVolumeAdjust and labels
  bool maxWeight = false;     // MaxWeigthEdit and its label
  bool setMieleWeight = false;  // MaxWeigthEdit text becomes "100"
};
TriggerOptionsEnabling EnablingForProtocolPosition(int position);

// --- Conversions --------------------------------------------------------------

// ShowMachineData: fills `view` from the record of `machine`. A protocol code
// that is not in the list shows no selection and is kept in
// unlistedProtocolCode.
void ShowMachineView(const ControllerImage &image, int machine, MachineView &view);
// StoreMachineData: rebuilds record offsets 0..207 from the view and seals
// the tool setup and the configuration.
void StoreMachineView(ControllerImage &image, int machine, const MachineView &view);

// ShowProgramData: the step rows of program `program` of `machine`. A step's
// trigger is the first trigger whose input list (triggerInput) selects the
// step's input.
ProgramView ShowProgramView(const ControllerImage &image, int machine, int program,
                            const std::array<int, Machine::kTriggerCount> &triggerInput);
// StoreProgramData: rebuilds the program from the step rows and seals it. A
// step takes the present input of its trigger.
void StoreProgramView(ControllerImage &image, int machine, int program, const ProgramView &view,
                      const std::array<int, Machine::kTriggerCount> &triggerInput);

// "Delay [s]" when the delay unit is 1 second, else "Delay [* 5s]".
QString DelayHeading(const ControllerImage &image);
