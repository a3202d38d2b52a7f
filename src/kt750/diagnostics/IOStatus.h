#pragma once
// The controller's live I/O state as the I/O test sees it: the outputs and
// their bits in SetOutputs and the status reply, the decoders of the status,
// single machine and trigger replies, and the display rules of the flow
// volume, the GSM signal and the analog pressure.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

#include "image/ControllerImage.h"

namespace IOStatus {
// Reply lengths (payload and checksum byte).
constexpr int kShortStatusLength = 13;
constexpr int kLongStatusLength = 15;
constexpr int kSingleMachineLength = 6;
constexpr int kTriggerLength = 11;
// SetOutputs carries 13 bytes after its code.
constexpr int kOutputBytes = 13;

// Machine valves: the bit of machine 1..8 in SetOutputs byte 7 and in status
// bytes 6 and 7.
constexpr int kMachineValveBit[8] = {5, 7, 4, 6, 3, 2, 0, 1};

// Status byte 1: valve driver status (0 = warning).
constexpr int kDriverWaterIn = 5;
constexpr int kDriverByPass = 6;
constexpr int kDriverDrainFlush = 7;
// Status byte 3.
constexpr int kFuseGoodBit = 5;
constexpr int kDigitalPressureBit = 6;
// Status byte 5 (bits 0..4 soap level 1..5).
constexpr int kWaterHighBit = 5;
constexpr int kWaterLowBit = 6;
// Status byte 12 (long form).
constexpr int kExternAlarmBit = 4;

// Analog pressure: 0..255 for 0..5 bar.
constexpr double kPressureFullScale = 5.0;
// GSM signal quality 99 (and above) means unknown.
constexpr int kGsmUnknown = 99;
}  // namespace IOStatus

// The outputs the I/O test drives, in the order of their toggle buttons.
enum IOOutput {
  OutSoapPump1,  // SoapPumpState1..5
  OutSoapPump2,
  OutSoapPump3,
  OutSoapPump4,
  OutSoapPump5,
  OutWaterIn,     // WaterInState
  OutByPass,      // ByPassState
  OutWaterPump,   // WaterPumpState
  OutDrainFlush,  // MachineState9
  OutAlarm,       // AlarmOutputState
  OutMachineValve1,  // MachineState1..8
  OutMachineValve2,
  OutMachineValve3,
  OutMachineValve4,
  OutMachineValve5,
  OutMachineValve6,
  OutMachineValve7,
  OutMachineValve8,
  kIOOutputCount
};

// Where an output lives: its bit in SetOutputs and the status reply (byte
// numbers of the payload, the code being byte 0) and its driver status bit,
// driverByte 0 when the output has none.
struct OutputLocation {
  int byte;
  int bit;
  int driverByte;
  int driverBit;
};
OutputLocation LocateOutput(IOOutput output);

// The 13 bytes after the SetOutputs code.
using OutputBytes = std::array<std::uint8_t, IOStatus::kOutputBytes>;
void SetOutputBit(OutputBytes &bytes, IOOutput output, bool on);
bool OutputBit(const OutputBytes &bytes, IOOutput output);
QByteArray SetOutputsPayload(const OutputBytes &bytes);

// Keyboard LEDs, bits of SetKeyboardLeds and of the single machine reply.
enum KeyboardLed { LedColor, LedWhite, LedWool, LedHigh, LedMiddle, LedLow, LedSkylle, LedZENO, kKeyboardLedCount };
// Keys in byte 4 of the single machine reply.
enum MachineKey { KeySkylle, KeyLevel, KeySoap, KeyZENO, kMachineKeyCount };

// Toggle button states: bit 0 output on, bit 1 driver warning.
constexpr int kToggleOn = 1;
constexpr int kToggleWarning = 2;

// The status reply (code 0x41), short or long form.
struct StatusReply {
  bool longForm = false;
  std::uint8_t bytes[IOStatus::kLongStatusLength - 1] = {};  // payload; 12, 13 only in the long form

  // The toggle state of an output: 1 when on, plus 2 when its driver reports
  // a warning (outputs without a driver status never warn).
  int OutputState(IOOutput output) const;
  bool PumpAlarm(int pump) const { return bytes[3] >> (pump - 1) & 1; }
  bool FuseGood() const { return bytes[3] >> IOStatus::kFuseGoodBit & 1; }
  bool DigitalPressure() const { return bytes[3] >> IOStatus::kDigitalPressureBit & 1; }
  bool SoapLevel(int pump) const { return bytes[5] >> (pump - 1) & 1; }
  bool WaterHigh() const { return bytes[5] >> IOStatus::kWaterHighBit & 1; }
  bool WaterLow() const { return bytes[5] >> IOStatus::kWaterLowBit & 1; }
  bool FlowSignal() const { return bytes[8] & 1; }
  int GsmQuality() const { return bytes[9]; }
  int FlowCounter() const { return bytes[10] << 8 | bytes[11]; }
  // Long form only.
  bool ExternAlarm() const { return longForm && (bytes[12] >> IOStatus::kExternAlarmBit & 1); }
  int AnalogPressure() const { return longForm ? bytes[13] : 0; }
};

// The single machine reply (code 0x43).
struct SingleMachineReply {
  std::uint8_t leds = 0;    // bits as KeyboardLed
  std::uint8_t inputs = 0;  // bits 0..5 trigger inputs 1..6
  std::uint8_t keys = 0;    // bits as MachineKey
  bool Input(int input) const { return inputs >> (input - 1) & 1; }
  bool Led(KeyboardLed led) const { return leds >> led & 1; }
  bool Key(MachineKey key) const { return keys >> key & 1; }
};

// The trigger reply: code 0x49 input signals, 0x4A trigger locks.
struct TriggerReply {
  bool locked = false;
  std::uint8_t machines[Region::kMachineCount] = {};  // bits 0..5 inputs 1..6
  bool Input(int machine, int input) const { return machines[machine - 1] >> (input - 1) & 1; }
};

// Decoders of a received frame (payload followed by its checksum byte, n
// bytes). Each is false, and leaves its result alone, for another code, too
// few bytes or a checksum that does not add up.
bool DecodeStatusReply(const std::uint8_t *bytes, int n, StatusReply *reply);
bool DecodeSingleMachineReply(const std::uint8_t *bytes, int n, SingleMachineReply *reply);
bool DecodeTriggerReply(const std::uint8_t *bytes, int n, TriggerReply *reply);

// The flow volume in ml from the flow counter and FlowMeterCount (pulses per
// litre / 100); 0 when FlowMeterCount is 0.
double FlowVolume(int counter, int flowMeterCount);
// "%.1f ml", or "????" when FlowMeterCount is 0.
QString FlowVolumeText(int counter, int flowMeterCount);
// "%i dBm" (quality 0 is -113 dBm, 31 is -51 dBm), "Unknown" from 99 on.
QString GsmSignalText(int quality);
// The analog pressure in bar: raw × 5 / 255.
double AnalogPressureBar(int raw);
// The analog pressure label's alarm with hysteresis: level in tenths of a
// bar (AnalogPressureLevel); the label turns red above the level and returns
// only at or below 0.3 bar under it. wasHigh: the label is red now.
bool AnalogPressureHigh(bool wasHigh, int level, int raw);
