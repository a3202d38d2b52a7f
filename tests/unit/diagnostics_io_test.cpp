// The I/O test's decoders, payloads, display rules, poll phases and hold-off.
#include <gtest/gtest.h>

#include <initializer_list>

#include "diagnostics/IOStatus.h"
#include "diagnostics/IOTestMonitor.h"
#include "link/Commands.h"

namespace {
// A reply frame as the receiver hands it over: payload, then the checksum.
QByteArray Frame(std::initializer_list<int> payload) {
  // Each frame ends with a checksum byte, 0xFF minus the low byte of the payload sum. For example,
  // {0x43, 2, 0x81, 0x25, 0x06} sums to 0xF1, so the checksum is 0x0E.
  QByteArray f;
  int sum = 0;
  for (int b : payload) {
    f.append(char(std::uint8_t(b)));
    sum += b;
  }
  f.append(char(std::uint8_t(0xFF - (sum & 0xFF))));
  return f;
}

// A status reply payload: 12 bytes (short form) or 14 (long form), code first.
struct StatusBuilder {
  // The default payload starts with status code 0x41 and is long form. Byte 1 defaults to 0xE0 and
  // byte 6 to 0xFF; the driver tests below clear bits in these bytes to raise warnings.
  std::uint8_t b[14] = {0x41, 0xE0, 0, 0x20, 0, 0, 0xFF, 0, 0, 21, 0, 0, 0, 0};
  bool longForm = true;
  StatusBuilder &Set(int index, int value) {
    b[index] = std::uint8_t(value);
    return *this;
  }
  StatusBuilder &Short() {
    longForm = false;
    return *this;
  }
  QByteArray Build() const {
    QByteArray f;
    int sum = 0;
    // Only the first 12 or 14 bytes are framed and summed. A short form therefore leaves bytes 12
    // and 13 out, and the frame is 13 bytes long.
    for (int i = 0; i < (longForm ? 14 : 12); ++i) {
      f.append(char(b[i]));
      sum += b[i];
    }
    f.append(char(std::uint8_t(0xFF - (sum & 0xFF))));
    return f;
  }
};

const std::uint8_t *Bytes(const QByteArray &a) { return reinterpret_cast<const std::uint8_t *>(a.constData()); }

// Passes the whole frame, checksum included, as the length the decoder checks.
bool Decode(const QByteArray &frame, StatusReply *r) { return DecodeStatusReply(Bytes(frame), int(frame.size()), r); }
}  // namespace

TEST(IOStatusDecoding, StatusReplyFormsAndRejections) {
  StatusReply r;
  // In the short form, bytes 10 and 11 carry the flow counter high byte first. The form has no
  // alarm or pressure bytes, so both read as off or 0.
  const QByteArray shortForm = StatusBuilder().Short().Set(10, 0x12).Set(11, 0x34).Build();
  ASSERT_EQ(shortForm.size(), 13);
  ASSERT_TRUE(Decode(shortForm, &r));
  EXPECT_FALSE(r.longForm);
  EXPECT_EQ(r.FlowCounter(), 0x1234);
  EXPECT_FALSE(r.ExternAlarm());
  EXPECT_EQ(r.AnalogPressure(), 0);

  // In the long form, byte 12 carries the external alarm (0x10 here) and byte 13 the raw analog
  // pressure.
  const QByteArray longForm = StatusBuilder().Set(12, 0x10).Set(13, 200).Build();
  ASSERT_EQ(longForm.size(), 15);
  ASSERT_TRUE(Decode(longForm, &r));
  EXPECT_TRUE(r.longForm);
  EXPECT_TRUE(r.ExternAlarm());
  EXPECT_EQ(r.AnalogPressure(), 200);

  // 14 bytes: more than the short form, too few for the long one.
  QByteArray fourteen = StatusBuilder().Build().left(13);
  // The checksum is recomputed over the 13 kept bytes, so only the length is odd. The decoder
  // accepts the frame and reads it as short form.
  int sum = 0;
  for (char c : fourteen) sum += std::uint8_t(c);
  fourteen.append(char(std::uint8_t(0xFF - (sum & 0xFF))));
  ASSERT_TRUE(Decode(fourteen, &r));
  EXPECT_FALSE(r.longForm);

  // Every rejected frame below must leave the reply as it was; longForm stands in as the witness.
  const StatusReply before = r;
  QByteArray bad = longForm;
  // Flipping one bit breaks the checksum. Code 0x43 is not a status reply. left(12) drops the
  // checksum, leaving too few bytes.
  bad[5] = char(bad[5] ^ 0x01);
  QByteArray otherCode = StatusBuilder().Set(0, 0x43).Build();
  const QByteArray cases[] = {bad, otherCode, shortForm.left(12), QByteArray()};
  for (const QByteArray &c : cases) {
    EXPECT_FALSE(Decode(c, &r)) << c.toHex().constData();
    EXPECT_EQ(r.longForm, before.longForm);
  }
  // A null buffer is refused even when the stated length would fit a long form.
  EXPECT_FALSE(DecodeStatusReply(nullptr, 15, &r));
}

TEST(IOStatusDecoding, OutputStatesWithDriverWarnings) {
  StatusReply r;
  // By-pass on with its driver reporting a warning: green "On" painted yellow.
  ASSERT_TRUE(Decode(StatusBuilder().Set(1, 0).Set(2, 0x40 | 0x01).Build(), &r));
  // With byte 1 cleared, water-in, by-pass and drain/flush all report a driver warning, whether on
  // or off.
  EXPECT_EQ(r.OutputState(OutByPass), kToggleOn | kToggleWarning);
  EXPECT_EQ(r.OutputState(OutWaterIn), kToggleWarning);
  EXPECT_EQ(r.OutputState(OutDrainFlush), kToggleWarning);
  // Soap pumps and the water pump have no driver status: never a warning.
  EXPECT_EQ(r.OutputState(OutSoapPump1), kToggleOn);
  // The water pump and alarm share the cleared byte 1 but show neither on nor warning.
  EXPECT_EQ(r.OutputState(OutWaterPump), 0);
  EXPECT_EQ(r.OutputState(OutAlarm), 0);

  // With byte 1 at 0xE0 no warnings remain. Byte 2 = 0xA0 turns on water-in (0x20) and the water
  // pump (0x80); byte 4 = 0x03 turns on drain/flush and the alarm.
  ASSERT_TRUE(Decode(StatusBuilder().Set(1, 0xE0).Set(2, 0xA0).Set(4, 0x03).Build(), &r));
  EXPECT_EQ(r.OutputState(OutWaterIn), kToggleOn);
  EXPECT_EQ(r.OutputState(OutWaterPump), kToggleOn);
  EXPECT_EQ(r.OutputState(OutByPass), 0);
  EXPECT_EQ(r.OutputState(OutDrainFlush), kToggleOn);
  EXPECT_EQ(r.OutputState(OutAlarm), kToggleOn);
}

TEST(IOStatusDecoding, MachineValveBitOrder) {
  // Machine 1..8 and its bit in SetOutputs byte 7 and status bytes 6 and 7.
  const int bit[8] = {5, 7, 4, 6, 3, 2, 0, 1};
  for (int m = 1; m <= 8; ++m) {
    SCOPED_TRACE(m);
    // The valve outputs are consecutive, so machine m is OutMachineValve1 + m - 1.
    const IOOutput valve = IOOutput(OutMachineValve1 + m - 1);
    OutputBytes out{};
    SetOutputBit(out, valve, true);
    const QByteArray payload = SetOutputsPayload(out);
    ASSERT_EQ(payload.size(), Command::kSetOutputsLength);
    EXPECT_EQ(std::uint8_t(payload[0]), Command::SetOutputs);
    // Byte 0 holds the command code. Of bytes 1 to 13, only byte 7 may be set, and only with the
    // machine's bit from the table.
    for (int i = 1; i < 14; ++i) EXPECT_EQ(std::uint8_t(payload[i]), i == 7 ? 1 << bit[m - 1] : 0) << i;

    StatusReply r;
    // Valve on, its driver (and only its driver) warning.
    ASSERT_TRUE(Decode(StatusBuilder().Set(6, 0xFF & ~(1 << bit[m - 1])).Set(7, 1 << bit[m - 1]).Build(), &r));
    // Only machine m shows a state, and it is 3; the other seven valves show 0.
    for (int other = 1; other <= 8; ++other)
      EXPECT_EQ(r.OutputState(IOOutput(OutMachineValve1 + other - 1)), other == m ? 3 : 0) << other;
  }
  // The rest of the outputs, each a bit of its own.
  const struct {
    IOOutput output;
    int byte, value;
  } others[] = {{OutSoapPump1, 2, 0x01}, {OutSoapPump5, 2, 0x10}, {OutWaterIn, 2, 0x20}, {OutByPass, 2, 0x40},
                {OutWaterPump, 2, 0x80}, {OutDrainFlush, 4, 0x01}, {OutAlarm, 4, 0x02}};
  for (const auto &o : others) {
    OutputBytes out{};
    SetOutputBit(out, o.output, true);
    // Each byte is counted as its position in the SetOutputs payload, which puts the command code
    // first; the out array omits that code, hence byte - 1.
    EXPECT_EQ(out[std::size_t(o.byte - 1)], o.value) << o.output;
    SetOutputBit(out, o.output, false);
    // Clearing the bit must give back an all-zero array, so no other bit was touched.
    EXPECT_EQ(out, OutputBytes{});
  }
}

TEST(IOStatusDecoding, SingleMachineAndTriggerReplies) {
  SingleMachineReply s;
  // Byte 2 (0x81) holds the LEDs, byte 3 (0x25) the inputs, and byte 4 (0x06) the keys. 0x25 has
  // bits 0, 2 and 5 set, which are inputs 1, 3 and 6.
  const QByteArray single = Frame({0x43, 2, 0x81, 0x25, 0x06});
  ASSERT_TRUE(DecodeSingleMachineReply(Bytes(single), int(single.size()), &s));
  EXPECT_TRUE(s.Led(LedColor));
  EXPECT_TRUE(s.Led(LedZENO));
  EXPECT_FALSE(s.Led(LedWhite));
  EXPECT_TRUE(s.Input(1));
  EXPECT_TRUE(s.Input(3));
  EXPECT_TRUE(s.Input(6));
  EXPECT_FALSE(s.Input(2));
  EXPECT_TRUE(s.Key(KeyLevel));
  EXPECT_TRUE(s.Key(KeySoap));
  EXPECT_FALSE(s.Key(KeySkylle));
  // Length 5 cuts off the checksum, so decoding fails.
  EXPECT_FALSE(DecodeSingleMachineReply(Bytes(single), 5, &s));

  TriggerReply t;
  // Bytes 1 to 8 hold one input mask per machine, bit i-1 for input i. Machine m's byte is 1 <<
  // (m-1), machine 7 has none, and machine 8 has all six. The last byte is the lock flag.
  const QByteArray signals_ = Frame({0x49, 1, 2, 4, 8, 16, 32, 0, 0x3F, 0});
  ASSERT_TRUE(DecodeTriggerReply(Bytes(signals_), int(signals_.size()), &t));
  EXPECT_FALSE(t.locked);
  for (int m = 1; m <= 6; ++m)
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(t.Input(m, i), i == m) << m << "," << i;
  EXPECT_FALSE(t.Input(7, 1));
  EXPECT_TRUE(t.Input(8, 6));
  // Code 0x4A uses the same layout. Its last byte of 1 sets locked.
  const QByteArray locks = Frame({0x4A, 0, 0, 0, 0, 0, 0, 0, 1, 0});
  ASSERT_TRUE(DecodeTriggerReply(Bytes(locks), int(locks.size()), &t));
  EXPECT_TRUE(t.locked);
  EXPECT_TRUE(t.Input(8, 1));
  // Nine payload bytes plus the checksum make 10 bytes, one short of the 11 the decoder needs.
  const QByteArray shortLocks = Frame({0x4A, 0, 0, 0, 0, 0, 0, 0, 1})  /* 10 bytes */;
  EXPECT_FALSE(DecodeTriggerReply(Bytes(shortLocks), int(shortLocks.size()), &t));
}

TEST(IOStatusDisplay, FlowGsmAndPressureTexts) {
  EXPECT_EQ(FlowVolumeText(4711, 0), "????");
  EXPECT_EQ(FlowVolume(4711, 0), 0.0);
  EXPECT_EQ(FlowVolumeText(0, 102), "0.0 ml");
  EXPECT_EQ(FlowVolumeText(1020, 102), "100.0 ml");
  EXPECT_EQ(FlowVolumeText(65535, 1), "655350.0 ml");

  const struct {
    int quality;
    const char *text;
  } gsm[] = {{0, "-113 dBm"}, {31, "-51 dBm"}, {21, "-71 dBm"}, {98, "83 dBm"}, {99, "Unknown"}, {255, "Unknown"}};
  // The dBm value is -113 + 2 * quality, e.g. 21 gives -71. 99 and above read "Unknown", while 98
  // still follows the formula.
  for (const auto &g : gsm) EXPECT_EQ(GsmSignalText(g.quality), g.text) << g.quality;

  // The raw endpoints map to 0.00 and 5.00 bar.
  EXPECT_EQ(QString::asprintf("%2.2f bar  ", AnalogPressureBar(255)), "5.00 bar  ");
  EXPECT_EQ(QString::asprintf("%2.2f bar  ", AnalogPressureBar(0)), "0.00 bar  ");
}

TEST(IOStatusDisplay, AnalogPressureHysteresis) {
  // Level 2.5 bar: red above 127, back to normal at 112 and below.
  const struct {
    int raw;
    bool red;
  } steps[] = {{100, false}, {127, false}, {128, true}, {127, true}, {113, true}, {112, false}, {127, false}, {255, true}, {0, false}};
  // The red state is fed back in each time. The answer depends on the last result as well as the
  // raw value, so the order of steps matters.
  bool red = false;
  for (const auto &s : steps) {
    red = AnalogPressureHigh(red, 25, s.raw);
    EXPECT_EQ(red, s.red) << s.raw;
  }
  // A level of 0.3 bar or less returns only at 0.
  EXPECT_TRUE(AnalogPressureHigh(true, 3, 1));
  EXPECT_FALSE(AnalogPressureHigh(true, 3, 0));
  EXPECT_TRUE(AnalogPressureHigh(false, 0, 1));
}

namespace {
// An empty payload reads as code 0, so the Calibration case, which sends nothing, compares as 0
// and 0.
std::uint8_t Code(const QByteArray &payload) { return payload.isEmpty() ? 0 : std::uint8_t(payload[0]); }

void Reply(IOTestMonitor &m, const QByteArray &frame) { m.HandleReplyFrame(Bytes(frame), int(frame.size())); }
}  // namespace

TEST(IOTestPolling, RequestsOfEachModeAndPhase) {
  const struct {
    IOTestMode mode;
    int machine;
    bool locked;
    std::uint8_t first, second;
  } cases[] = {
      {IOTestMode::Monitoring, 0, false, Command::ReadStatus, Command::ReadInputSignal},
      {IOTestMode::Monitoring, 0, true, Command::ReadStatus, Command::ReadTriggerLock},
      {IOTestMode::Monitoring, 3, true, Command::ReadStatus, Command::ReadTriggerInputs},
      {IOTestMode::ControlOutputs, 0, false, Command::SetOutputs, Command::ReadInputSignal},
      {IOTestMode::ControlOutputs, 0, true, Command::SetOutputs, Command::ReadTriggerLock},
      {IOTestMode::ControlOutputs, 8, false, Command::SetOutputs, Command::SetKeyboardLeds},
      {IOTestMode::Calibration, 0, false, 0, 0},
  };
  // Each case runs two rounds of two ticks to show the phases alternate and repeat. A chosen
  // machine overrides the lock flag.
  for (const auto &c : cases) {
    IOTestMonitor m;
    m.Mode = c.mode;
    m.Machine = c.machine;
    m.TriggerLocked = c.locked;
    for (int round = 0; round < 2; ++round) {
      const QByteArray a = m.Tick(), b = m.Tick();
      EXPECT_EQ(Code(a), c.first) << int(c.mode) << " " << c.machine;
      EXPECT_EQ(Code(b), c.second) << int(c.mode) << " " << c.machine;
      if (c.second == Command::ReadTriggerInputs) {
        // The trigger-inputs request takes the machine as a zero-based index.
        EXPECT_EQ(b, ReadTriggerInputsPayload(c.machine - 1));
      }
    }
  }
  // The keyboard LEDs of the chosen machine, from their toggles.
  IOTestMonitor m;
  m.Mode = IOTestMode::ControlOutputs;
  m.Machine = 2;
  // On machine 2 (index 1), the Wool and ZENO toggles combine into the LED byte 0x84.
  m.ToggleLed(LedWool);
  m.ToggleLed(LedZENO);
  m.Tick();
  EXPECT_EQ(m.Tick(), SetKeyboardLedsPayload(1, 0x84));
}

TEST(IOTestPolling, HoldOffKeepsAClickedToggleForOneAndAHalfSeconds) {
  IOTestMonitor m;
  m.Mode = IOTestMode::ControlOutputs;
  // A click flips the output at once and starts the hold-off at its full count.
  m.Toggle(OutSoapPump3);
  EXPECT_EQ(m.Outputs[OutSoapPump3], kToggleOn);
  EXPECT_EQ(m.HoldOff, IOTestMonitor::kHoldOffTicks);
  const QByteArray setOutputs = m.Tick();
  ASSERT_EQ(Code(setOutputs), Command::SetOutputs);
  // Soap pump 3 is bit 2 of payload byte 2, between pump 1 (0x01) and pump 5 (0x10).
  EXPECT_EQ(std::uint8_t(setOutputs[2]), 0x04);

  // Replies that still report the pump off do not undo the click ...
  const QByteArray off = StatusBuilder().Build();
  // Each reply comes before that round's tick. Together with the first Tick above, this makes 15
  // ticks, after which HoldOff must be 0.
  for (int tick = 2; tick <= 15; ++tick) {
    Reply(m, off);
    EXPECT_EQ(m.Outputs[OutSoapPump3], kToggleOn) << tick;
    m.Tick();
  }
  // ... until the hold-off has run out: then the reply wins.
  EXPECT_EQ(m.HoldOff, 0);
  Reply(m, off);
  EXPECT_EQ(m.Outputs[OutSoapPump3], 0);

  // The single machine reply waits for the hold-off as well; trigger replies do not.
  m.ToggleLed(LedHigh);
  // During the hold-off a single-machine reply is dropped entirely: the clicked LED stays on and
  // Single keeps its old inputs.
  Reply(m, Frame({0x43, 0, 0x00, 0x01, 0x00}));
  EXPECT_EQ(m.Leds[LedHigh], kToggleOn);
  EXPECT_FALSE(m.Single.Input(1));
  // A trigger reply applies even while the hold-off runs.
  Reply(m, Frame({0x49, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(m.Trigger.Input(1, 1));
  m.HoldOff = 0;
  Reply(m, Frame({0x43, 0, 0x00, 0x01, 0x00}));
  EXPECT_EQ(m.Leds[LedHigh], 0);
  EXPECT_TRUE(m.Single.Input(1));
}

TEST(IOTestPolling, StatusRepliesMoveTheLampsAndMeasureTheFlow) {
  IOTestMonitor m;
  m.FlowMeterCount = 102;
  m.AnalogPressureLevel = 25;
  // The receive lamp starts at 1 and steps 1, 2, 3, 1 on each accepted status reply.
  EXPECT_EQ(m.ReceiveLamp, 1);
  const int lamps[] = {2, 3, 1, 2};
  for (int lamp : lamps) {
    // Counter 0x03FC is 1020 and pressure 128 is above 127, the limit for level 25.
    Reply(m, StatusBuilder().Set(10, 0x03).Set(11, 0xFC).Set(13, 128).Build());
    EXPECT_EQ(m.ReceiveLamp, lamp);
  }
  EXPECT_DOUBLE_EQ(m.MeasuredVolume, 1020 * 10.0 / 102);
  EXPECT_TRUE(m.PressureHigh);
  // A damaged reply changes nothing.
  QByteArray bad = StatusBuilder().Build();
  // Zeroing byte 3 breaks the checksum, so the frame is rejected and the lamp and pressure flag
  // stay as they were.
  bad[3] = 0;
  Reply(m, bad);
  EXPECT_EQ(m.ReceiveLamp, 2);
  EXPECT_TRUE(m.PressureHigh);
  // The short form has no pressure: the label is blank and not red.
  Reply(m, StatusBuilder().Short().Build());
  EXPECT_FALSE(m.PressureHigh);
  EXPECT_FALSE(m.Status.longForm);
  m.FlowMeterCount = 0;
  // With a zero meter count the volume is 0, whatever the counter says.
  Reply(m, StatusBuilder().Set(11, 50).Build());
  EXPECT_EQ(m.MeasuredVolume, 0.0);
}

TEST(IOTestPolling, RemembersWhetherTheLastSetOutputsLeftAnOutputOn) {
  IOTestMonitor m;
  EXPECT_FALSE(m.OutputsLeftOn());
  OutputBytes on{};
  SetOutputBit(on, OutMachineValve4, true);
  // Only SetOutputs payloads change the flag. A later ReadStatus keeps it, and an all-zero
  // SetOutputs clears it.
  m.NoteSent(SetOutputsPayload(on));
  EXPECT_TRUE(m.OutputsLeftOn());
  m.NoteSent(ReadStatusPayload());
  EXPECT_TRUE(m.OutputsLeftOn());
  m.NoteSent(SetOutputsPayload(OutputBytes{}));
  EXPECT_FALSE(m.OutputsLeftOn());
}
