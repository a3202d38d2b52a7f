/*
 * Drives the I/O test's polling and keeps what the replies report. Each tick alternates between a
 * status or SetOutputs request and a machine or trigger request. HandleReplyFrame tries each
 * decoder in turn. A click sets HoldOff, and while HoldOff is nonzero, status and single machine
 * replies no longer overwrite Outputs and Leds. NoteSent watches outgoing SetOutputs requests to
 * track whether any output was left on.
 */
#include "diagnostics/IOTestMonitor.h"

#include "link/Commands.h"

QByteArray IOTestMonitor::Tick() {
  // Because the phase alternates, each of the two requests goes out on every other tick.
  PollPhase = !PollPhase;
  if (HoldOff > 0) --HoldOff;
  const QByteArray triggers = TriggerLocked ? ReadTriggerLockPayload() : ReadInputSignalPayload();
  switch (Mode) {
    case IOTestMode::Monitoring:
      if (PollPhase) return ReadStatusPayload();
      // Machine counts from 1 in the window, but the requests take a 0-based index.
      return Machine > 0 ? ReadTriggerInputsPayload(Machine - 1) : triggers;
    case IOTestMode::ControlOutputs:
      if (PollPhase) return SetOutputsPayload(OutputBytesOfToggles());
      return Machine > 0 ? SetKeyboardLedsPayload(Machine - 1, LedBits()) : triggers;
    case IOTestMode::Calibration: break;
  }
  // Only Calibration reaches this line, and it sends nothing.
  return {};
}

void IOTestMonitor::Toggle(IOOutput output) {
  if (output < 0 || output >= kIOOutputCount) return;
  HoldOff = kHoldOffTicks;
  // The XOR flips bit 0 only and leaves the driver warning bit as it was.
  Outputs[std::size_t(output)] ^= kToggleOn;
}

void IOTestMonitor::ToggleLed(KeyboardLed led) {
  if (led < 0 || led >= kKeyboardLedCount) return;
  HoldOff = kHoldOffTicks;
  Leds[std::size_t(led)] ^= kToggleOn;
}

OutputBytes IOTestMonitor::OutputBytesOfToggles() const {
  OutputBytes b{};
  for (int o = 0; o < kIOOutputCount; ++o) SetOutputBit(b, IOOutput(o), Outputs[std::size_t(o)] & kToggleOn);
  return b;
}

std::uint8_t IOTestMonitor::LedBits() const {
  int bits = 0;
  for (int l = 0; l < kKeyboardLedCount; ++l)
    if (Leds[std::size_t(l)] & kToggleOn) bits |= 1 << l;
  return std::uint8_t(bits);
}

IOTestMonitor::ReplyKind IOTestMonitor::HandleReplyFrame(const std::uint8_t *bytes, int n) {
  StatusReply status;
  if (DecodeStatusReply(bytes, n, &status)) {
    Status = status;
    HaveStatus = true;
    // The status is still stored during hold-off, but the toggles keep the state the user clicked.
    if (HoldOff == 0)
      for (int o = 0; o < kIOOutputCount; ++o) Outputs[std::size_t(o)] = status.OutputState(IOOutput(o));
    if (status.longForm) PressureHigh = AnalogPressureHigh(PressureHigh, AnalogPressureLevel, status.AnalogPressure());
    else PressureHigh = false;
    MeasuredVolume = FlowVolume(status.FlowCounter(), FlowMeterCount);
    // The lit lamp cycles 1→2→3→1.
    ReceiveLamp = ReceiveLamp % 3 + 1;
    return ReplyStatus;
  }
  SingleMachineReply single;
  if (DecodeSingleMachineReply(bytes, n, &single)) {
    // During hold-off the whole reply is ignored, including its inputs and keys.
    if (HoldOff != 0) return ReplySingleMachine;
    Single = single;
    for (int l = 0; l < kKeyboardLedCount; ++l) Leds[std::size_t(l)] = single.Led(KeyboardLed(l)) ? kToggleOn : 0;
    return ReplySingleMachine;
  }
  TriggerReply trigger;
  if (DecodeTriggerReply(bytes, n, &trigger)) {
    Trigger = trigger;
    return ReplyTrigger;
  }
  return ReplyDropped;
}

void IOTestMonitor::NoteSent(const QByteArray &payload) {
  // Only full-length SetOutputs requests are counted. A single nonzero output byte counts as an
  // output left on.
  if (payload.size() != Command::kSetOutputsLength || std::uint8_t(payload[0]) != Command::SetOutputs) return;
  outputsLeftOn_ = false;
  for (int i = 1; i < payload.size(); ++i)
    if (payload[i] != 0) outputsLeftOn_ = true;
}
