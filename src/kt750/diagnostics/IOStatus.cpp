/*
 * Maps each output of the I/O test to a byte and bit, and decodes the controller's reply frames
 * into plain values. LocateOutput is the one table that SetOutputBit, OutputBit and
 * StatusReply::OutputState consult, so an output's position is defined in a single place. A
 * location with byte 0 makes those three do nothing. The decoders check the length, checksum and
 * code before they copy anything. The remaining functions turn raw counters into the values the
 * window displays.
 */
#include "diagnostics/IOStatus.h"

#include "link/Commands.h"
#include "link/Frame.h"

OutputLocation LocateOutput(IOOutput output) {
  using namespace IOStatus;
  // Soap pumps 1..5 are bits 0..4 of byte 2 and have no driver status; for example, OutSoapPump3
  // is byte 2, bit 2.
  if (output >= OutSoapPump1 && output <= OutSoapPump5) return {2, output - OutSoapPump1, 0, 0};
  if (output >= OutMachineValve1 && output <= OutMachineValve8) {
    // Valve bits follow the table rather than the machine number: valve 2 is bit 7 of byte 7, with
    // its driver status at bit 7 of status byte 6.
    const int bit = kMachineValveBit[output - OutMachineValve1];
    return {7, bit, 6, bit};
  }
  switch (output) {
    case OutWaterIn: return {2, 5, 1, kDriverWaterIn};
    case OutByPass: return {2, 6, 1, kDriverByPass};
    case OutWaterPump: return {2, 7, 0, 0};
    case OutDrainFlush: return {4, 0, 1, kDriverDrainFlush};
    case OutAlarm: return {4, 1, 0, 0};
    // Byte 0 marks an output with no location, and every caller checks for it.
    default: return {0, 0, 0, 0};
  }
}

void SetOutputBit(OutputBytes &bytes, IOOutput output, bool on) {
  const OutputLocation l = LocateOutput(output);
  // Without this check, an unlocated output would index bytes[-1].
  if (l.byte < 1) return;
  // OutputBytes leaves out the command code, so payload byte N is stored at index N-1.
  std::uint8_t &b = bytes[std::size_t(l.byte - 1)];
  if (on)
    b = std::uint8_t(b | (1 << l.bit));
  else
    b = std::uint8_t(b & ~(1 << l.bit));
}

bool OutputBit(const OutputBytes &bytes, IOOutput output) {
  const OutputLocation l = LocateOutput(output);
  return l.byte >= 1 && (bytes[std::size_t(l.byte - 1)] >> l.bit & 1);
}

QByteArray SetOutputsPayload(const OutputBytes &bytes) {
  // The request is the command code followed by all 13 output bytes.
  QByteArray a(1, char(Command::SetOutputs));
  a.append(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
  return a;
}

int StatusReply::OutputState(IOOutput output) const {
  const OutputLocation l = LocateOutput(output);
  if (l.byte < 1) return 0;
  // StatusReply::bytes keeps the code at index 0, so payload byte numbers index it directly,
  // unlike OutputBytes.
  int state = bytes[l.byte] >> l.bit & 1;
  // A clear driver bit means a warning. For example, WaterIn on with bit 5 of status byte 1 clear
  // gives 1|2 = 3.
  if (l.driverByte > 0 && !(bytes[l.driverByte] >> l.driverBit & 1)) state |= kToggleWarning;
  return state;
}

namespace {
bool Acceptable(const std::uint8_t *bytes, int n, int minimum) {
  return bytes && n >= minimum && FrameSumValid(bytes, n);
}
}  // namespace

bool DecodeStatusReply(const std::uint8_t *bytes, int n, StatusReply *reply) {
  if (!Acceptable(bytes, n, IOStatus::kShortStatusLength) || bytes[0] != Command::ReadStatus) return false;
  StatusReply r;
  // Frames of 13 or 14 bytes are read as the short form. Only frames of 15 or more bytes are read
  // as the long form.
  r.longForm = n >= IOStatus::kLongStatusLength;
  // The checksum byte is not copied. In the short form, bytes 12 and 13 stay zero.
  const int payload = r.longForm ? IOStatus::kLongStatusLength - 1 : IOStatus::kShortStatusLength - 1;
  for (int i = 0; i < payload; ++i) r.bytes[i] = bytes[i];
  if (reply) *reply = r;
  return true;
}

bool DecodeSingleMachineReply(const std::uint8_t *bytes, int n, SingleMachineReply *reply) {
  if (!Acceptable(bytes, n, IOStatus::kSingleMachineLength) || bytes[0] != Command::ReadTriggerInputs) return false;
  if (reply) {
    reply->leds = bytes[2];
    reply->inputs = bytes[3] & 0x3F;
    reply->keys = bytes[4] & 0x0F;
  }
  return true;
}

bool DecodeTriggerReply(const std::uint8_t *bytes, int n, TriggerReply *reply) {
  if (!Acceptable(bytes, n, IOStatus::kTriggerLength)) return false;
  if (bytes[0] != Command::ReadInputSignal && bytes[0] != Command::ReadTriggerLock) return false;
  if (reply) {
    reply->locked = bytes[0] == Command::ReadTriggerLock;
    for (int m = 0; m < 8; ++m) reply->machines[m] = bytes[1 + m] & 0x3F;
  }
  return true;
}

double FlowVolume(int counter, int flowMeterCount) {
  // The counter is multiplied by 10 and divided by the meter count. For example, counter 500 with
  // count 50 gives 100.0 ml.
  return flowMeterCount != 0 ? counter * 10.0 / flowMeterCount : 0.0;
}

QString FlowVolumeText(int counter, int flowMeterCount) {
  if (flowMeterCount == 0) return "????";
  return QString::asprintf("%.1f ml", FlowVolume(counter, flowMeterCount));
}

QString GsmSignalText(int quality) {
  if (quality >= IOStatus::kGsmUnknown || quality < 0) return "Unknown";
  // For example, quality 20 gives 2·20−113 = −73 dBm. Negative qualities are also shown as
  // unknown.
  return QString::asprintf("%i dBm", 2 * quality - 113);
}

// Raw 51 gives 1.0 bar, and raw 255 gives 5.0 bar.
double AnalogPressureBar(int raw) { return raw * IOStatus::kPressureFullScale / 255.0; }

bool AnalogPressureHigh(bool wasHigh, int level, int raw) {
  int limit = level;
  // Once the label is high, the limit drops by 3 tenths, clamped at 0, which gives the 0.3 bar
  // hysteresis.
  if (wasHigh) limit = level > 3 ? level - 3 : 0;
  // Tenths are converted to raw units at 5.1 per tenth. For example, level 20 gives a limit of
  // 102, so raw 103 turns the label high. Once high, the limit is 17 tenths, or 86 raw, and raw
  // must fall to 86 or below to clear it.
  return limit * 51 / 10 < raw;
}
