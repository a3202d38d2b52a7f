#pragma once
// The I/O test without its window: the poll phases of the 100 ms timer, the
// hold-off after a click on an output, the toggle states of the outputs and
// keyboard LEDs, and what the controller's replies say. The window calls
// Tick from its timer and HandleReplyFrame from the link, and draws what
// changed; tests drive it directly.
#include <QByteArray>
#include <array>
#include <cstdint>

#include "diagnostics/IOStatus.h"

enum class IOTestMode { Monitoring, ControlOutputs, Calibration };

class IOTestMonitor {
 public:
  // Ticks (of 100 ms) during which replies leave the toggles as clicked.
  static constexpr int kHoldOffTicks = 15;

  // Chosen in the window.
  IOTestMode Mode = IOTestMode::Monitoring;
  int Machine = 0;             // 0 = "All", else 1..8
  bool TriggerLocked = false;  // "Trigger locked" rather than "Input signal"
  // From the system setup.
  int FlowMeterCount = 0;       // flow meter pulses per litre / 100
  int AnalogPressureLevel = 0;  // tenths of a bar

  bool PollPhase = false;
  int HoldOff = 0;
  // ml from the flow counter of the last status reply.
  double MeasuredVolume = 0;

  // Toggle states: bit 0 on (kToggleOn), bit 1 driver warning.
  std::array<int, kIOOutputCount> Outputs{};
  std::array<int, kKeyboardLedCount> Leds{};

  // One timer tick: flips the phase, counts the hold-off down and returns
  // the request of this tick. Empty in Calibration, where the calibration's
  // own tick sends SetOutputs.
  QByteArray Tick();

  // A click on an enabled toggle: flips its output bit and holds replies
  // off for 1.5 s, so that a reply sent before the controller saw the click
  // does not undo it.
  void Toggle(IOOutput output);
  void ToggleLed(KeyboardLed led);

  // The requests built from the toggles.
  OutputBytes OutputBytesOfToggles() const;
  std::uint8_t LedBits() const;

  enum ReplyKind { ReplyDropped, ReplyStatus, ReplySingleMachine, ReplyTrigger };
  // A reply frame (payload and checksum byte). Bad checksums, unknown codes
  // and short replies are dropped and change nothing.
  ReplyKind HandleReplyFrame(const std::uint8_t *bytes, int n);

  // What the replies said so far.
  bool HaveStatus = false;
  StatusReply Status;
  bool PressureHigh = false;  // the analog pressure label is red
  int ReceiveLamp = 1;        // the lit lamp, 1..3; moves on with each status reply
  SingleMachineReply Single;
  TriggerReply Trigger;

  // Every request the window sends, so that it knows whether the last
  // SetOutputs left an output on.
  void NoteSent(const QByteArray &payload);
  bool OutputsLeftOn() const { return outputsLeftOn_; }

 private:
  bool outputsLeftOn_ = false;
};
