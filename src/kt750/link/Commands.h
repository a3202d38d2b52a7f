#pragma once
// The commands the tool sends to the controller's main unit: the command
// byte is the first payload byte. Builders give the payloads.
#include <QByteArray>
#include <cstdint>

namespace Command {
constexpr std::uint8_t ReadBlock = 0x03;
constexpr std::uint8_t WriteBlock = 0x04;
constexpr std::uint8_t EndTransfer = 0x05;
constexpr std::uint8_t DeleteDataLog = 0x0A;
constexpr std::uint8_t SetOutputs = 0x40;
constexpr std::uint8_t ReadStatus = 0x41;
constexpr std::uint8_t ResetFlowCounter = 0x42;
constexpr std::uint8_t ReadTriggerInputs = 0x43;
constexpr std::uint8_t SetKeyboardLeds = 0x44;
constexpr std::uint8_t SelectDebugOutput = 0x45;
constexpr std::uint8_t ReadClock = 0x47;
constexpr std::uint8_t SetClock = 0x48;
constexpr std::uint8_t ReadInputSignal = 0x49;
constexpr std::uint8_t ReadTriggerLock = 0x4A;
constexpr std::uint8_t ClearErrorLog = 0x4B;
constexpr std::uint8_t ResetMachine = 0x4C;
constexpr std::uint8_t ResetController = 0x80;
constexpr std::uint8_t ModemHangUp = 0x81;

// Block transfers move at most this many data bytes.
constexpr int kMaxBlock = 128;
// Payload lengths of the fixed-size commands.
constexpr int kSetOutputsLength = 14;
constexpr int kSetKeyboardLedsLength = 5;
constexpr int kDeleteDataLogLength = 4;
// The key of the second deletion step is the first key XOR this.
constexpr std::uint16_t kDeleteKeyMask = 0xAA55;
// The main unit counts a data log deletion down over this many steps.
constexpr int kDeleteSteps = 23;
}  // namespace Command

// Payload builders. Addresses and keys are sent low byte first.
QByteArray ReadBlockPayload(int length, int address);
QByteArray WriteBlockPayload(int address, const std::uint8_t *data, int length);
QByteArray EndTransferPayload();
QByteArray DeleteDataLogPayload(std::uint16_t key, std::uint8_t filler = 0);
QByteArray SetOutputsPayload(const std::uint8_t (&bytes)[13]);
QByteArray ReadStatusPayload();
QByteArray ResetFlowCounterPayload();
QByteArray ReadTriggerInputsPayload(int machineIndex);
QByteArray SetKeyboardLedsPayload(int machineIndex, std::uint8_t ledBits);
// Mask bits 0..7 machines 1..8, bit 8 miscellaneous, bit 9 GSM; sent high
// byte first.
QByteArray SelectDebugOutputPayload(std::uint16_t mask);
QByteArray ReadClockPayload();
// clock: the five ClockRecord bytes.
QByteArray SetClockPayload(const std::uint8_t (&clock)[5]);
QByteArray ReadInputSignalPayload();
QByteArray ReadTriggerLockPayload();
QByteArray ClearErrorLogPayload();
QByteArray ResetMachinePayload(int machine);
QByteArray ResetControllerPayload();
QByteArray ModemHangUpPayload();
