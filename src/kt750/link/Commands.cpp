/*
 * Builds command payloads as plain bytes: the command byte, then its parameters. Block addresses
 * and data log keys go low byte first, and the debug mask goes high byte first.
 */
#include "link/Commands.h"

namespace {
// Each int keeps only its low byte, so a value above 255 loses its high bits.
QByteArray Bytes(std::initializer_list<int> bytes) {
  QByteArray a;
  for (int b : bytes) a.append(char(std::uint8_t(b)));
  return a;
}
}  // namespace

// E.g. 128 bytes at 0x1280 gives 03 80 80 12.
QByteArray ReadBlockPayload(int length, int address) {
  return Bytes({Command::ReadBlock, length, address & 0xFF, (address >> 8) & 0xFF});
}

// A 128-byte block makes a 132-byte payload, within kMaxFramePayload.
QByteArray WriteBlockPayload(int address, const std::uint8_t *data, int length) {
  QByteArray a = Bytes({Command::WriteBlock, length, address & 0xFF, (address >> 8) & 0xFF});
  a.append(reinterpret_cast<const char *>(data), length);
  return a;
}

QByteArray EndTransferPayload() { return Bytes({Command::EndTransfer}); }

// The filler goes before the key, making the four bytes of kDeleteDataLogLength.
QByteArray DeleteDataLogPayload(std::uint16_t key, std::uint8_t filler) {
  return Bytes({Command::DeleteDataLog, filler, key & 0xFF, key >> 8});
}

// One command byte and 13 output bytes give the 14 of kSetOutputsLength.
QByteArray SetOutputsPayload(const std::uint8_t (&bytes)[13]) {
  QByteArray a = Bytes({Command::SetOutputs});
  a.append(reinterpret_cast<const char *>(bytes), 13);
  return a;
}

QByteArray ReadStatusPayload() { return Bytes({Command::ReadStatus}); }
QByteArray ResetFlowCounterPayload() { return Bytes({Command::ResetFlowCounter}); }
QByteArray ReadTriggerInputsPayload(int machineIndex) {
  return Bytes({Command::ReadTriggerInputs, machineIndex});
}
// Two zero bytes pad the payload to kSetKeyboardLedsLength.
QByteArray SetKeyboardLedsPayload(int machineIndex, std::uint8_t ledBits) {
  return Bytes({Command::SetKeyboardLeds, machineIndex, ledBits, 0, 0});
}
// A zero byte precedes the mask; e.g. mask 0x0201 gives 45 00 02 01.
QByteArray SelectDebugOutputPayload(std::uint16_t mask) {
  return Bytes({Command::SelectDebugOutput, 0, mask >> 8, mask & 0xFF});
}
QByteArray ReadClockPayload() { return Bytes({Command::ReadClock}); }
QByteArray SetClockPayload(const std::uint8_t (&clock)[5]) {
  QByteArray a = Bytes({Command::SetClock});
  a.append(reinterpret_cast<const char *>(clock), 5);
  return a;
}
QByteArray ReadInputSignalPayload() { return Bytes({Command::ReadInputSignal}); }
QByteArray ReadTriggerLockPayload() { return Bytes({Command::ReadTriggerLock}); }
QByteArray ClearErrorLogPayload() { return Bytes({Command::ClearErrorLog}); }
QByteArray ResetMachinePayload(int machine) { return Bytes({Command::ResetMachine, machine}); }
QByteArray ResetControllerPayload() { return Bytes({Command::ResetController, 'R', 'S', 'T', 0}); }
QByteArray ModemHangUpPayload() { return Bytes({Command::ModemHangUp}); }
