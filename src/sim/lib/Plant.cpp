/*
 * Simulates the plant in virtual time. Advance splits time at every GSM and pressure step and at
 * every trigger input change, and Step integrates pump flow into the meter, the tank level and the
 * pressure between those points. SetOutputs records pump starts and stops at the time the plant
 * was last advanced to. Random draws happen only in Seed and at these event times, so the same
 * seed and the same output changes at the same times give the same readings however Advance calls
 * divide the time.
 */
#include "sim/lib/Plant.h"

#include <algorithm>
#include <cmath>

#include "link/Commands.h"

namespace {
// GSM signal and pressure drift take a step this often.
constexpr qint64 kSignalStepMs = 5000;
constexpr int kMinGsm = 8, kMaxGsm = 28;
// Analog pressure (raw, 51 per bar): at rest, with a dosing pump or the
// water pump running; it settles with this time constant (s).
constexpr double kRestPressure = 61, kPumpPressure = 25, kWaterPumpPressure = 30;
constexpr double kPressureSeconds = 2.0;
constexpr double kMaxDrift = 10;
// The digital pressure switch closes above this raw pressure (about 1.6 bar).
constexpr double kPressureSwitch = 80;
// A machine's trigger input stays on 1..4 s; inputs are off 4..25 s between.
constexpr double kMinPulse = 1, kMaxPulse = 4, kMinGap = 4, kMaxGap = 25;
}  // namespace

Plant::Plant(std::uint32_t seed) { Seed(seed); }

double Plant::Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random_); }

void Plant::Seed(std::uint32_t seed) {
  random_.seed(seed);
  // The draws always come in the same order, pumps first, so a seed always yields the same plant.
  for (Pump &p : pumps) {
    p.secondsPer100ml = Uniform(kMinSecondsPer100ml, kMaxSecondsPer100ml);
    p.startDelay = Uniform(kMinStartDelay, kMaxStartDelay);
    p.afterRunMl = Uniform(kMinAfterRun, kMaxAfterRun);
  }
  state_ = {};
  tank_ = Uniform(kLowMark + 5, kHighMark - 5);
  // int() truncates a draw from [14, 26), giving 14..25.
  gsm_ = int(Uniform(14, 26));
  pressureDrift_ = Uniform(-kMaxDrift / 2, kMaxDrift / 2);
  pressure_ = kRestPressure + pressureDrift_;
  // Seed keeps nowMs_, the pulse and ml totals and the outputs, and schedules from the present
  // time; each machine's first input change comes 0.5..10 s ahead.
  nextSignalMs_ = nowMs_ + kSignalStepMs;
  for (int m = 0; m < 8; ++m) {
    triggerInput_[std::size_t(m)] = 0;
    triggerChangeMs_[std::size_t(m)] = nowMs_ + qint64(Uniform(0.5, 10) * 1000);
  }
  triggerLocks_ = {};
}

void Plant::Configure(int flowMeterCount, std::uint8_t activeMachines) {
  flowMeterCount_ = flowMeterCount;
  activeMachines_ = activeMachines;
}

void Plant::SetOutputs(const OutputBytes &outputs) {
  const double now = nowMs_ / 1000.0;
  for (int p = 0; p < 5; ++p) {
    PumpState &s = state_[std::size_t(p)];
    const bool on = OutputBit(outputs, IOOutput(OutSoapPump1 + p));
    // A start notes its time in seconds and cancels any after-run still pending.
    if (on && !s.on) {
      s.on = true;
      s.onSince = now;
      s.flowed = false;
      s.afterRunLeft = 0;
    } else if (!on && s.on) {
      s.on = false;
      // A pump stopped before its start delay ran out never reached the meter, so it leaves no
      // after-run: with a 2.0 s delay, switching off after 1.5 s gives 0 ml.
      s.afterRunLeft = s.flowed ? pumps[std::size_t(p)].afterRunMl : 0;
    }
  }
  outputs_ = outputs;
}

void Plant::Step(double t0, double t1) {
  const double dt = t1 - t0;
  if (dt <= 0) return;
  const bool byPass = OutputBit(outputs_, OutByPass);
  // Any set bit in output byte 6 counts as an open way to a machine.
  const bool toMachine = outputs_[6] != 0;
  double counted = 0;
  bool delivering = false;
  for (int p = 0; p < 5; ++p) {
    PumpState &s = state_[std::size_t(p)];
    const Pump &pump = pumps[std::size_t(p)];
    if (s.on) {
      // A blocked pump keeps its onSince, so when a path opens after its delay has passed, flow
      // counts from that moment at once.
      if (!byPass && !toMachine) continue;  // no way out: nothing moves
      const double from = std::max(t0, s.onSince + pump.startDelay);
      if (t1 <= from) continue;
      s.flowed = true;
      delivering = true;
      // At 6 s per 100 ml, 3 s of delivery gives 50 ml; only by-pass flow is counted, because the
      // meter sits there.
      const double ml = (t1 - from) * 100.0 / pump.secondsPer100ml;
      if (byPass) counted += ml;
    } else if (s.afterRunLeft > 0) {
      // Each step lets 1 - e^(-dt/0.25) of the rest out, about 63% in 0.25 s, whether or not a
      // path is open.
      const double ml = s.afterRunLeft * (1 - std::exp(-dt / kAfterRunSeconds));
      s.afterRunLeft -= ml;
      if (s.afterRunLeft < 1e-9) s.afterRunLeft = 0;
      if (byPass) counted += ml;
    }
  }
  flowedMl_ += counted;
  // With a count of 102, 100 ml gives 100 * 102 / 10 = 1020 pulses.
  pulses_ += counted * flowMeterCount_ / 10.0;

  const bool waterIn = OutputBit(outputs_, OutWaterIn), waterPump = OutputBit(outputs_, OutWaterPump);
  // With both the valve and the pump on, the tank falls 0.7 litres per second.
  tank_ += dt * ((waterIn ? kFillLitresPerSecond : 0) - (waterPump ? kDrainLitresPerSecond : 0));
  tank_ = std::clamp(tank_, 0.0, kTankLitres);

  // The after-run adds no pressure; only a delivering pump and the water pump raise the target.
  const double target = kRestPressure + pressureDrift_ + (delivering ? kPumpPressure : 0) +
                        (waterPump ? kWaterPumpPressure : 0);
  // An exact first-order lag, so splitting dt into smaller steps gives the same pressure.
  pressure_ = target + (pressure_ - target) * std::exp(-dt / kPressureSeconds);
  pressure_ = std::clamp(pressure_, 0.0, 255.0);
}

void Plant::NextTrigger(int m) {
  const std::size_t i = std::size_t(m);
  if (triggerInput_[i] == 0) {
    triggerInput_[i] = 1 + int(random_() % 6);
    // Only an active machine records the input in its lock bits, and those bits stay until
    // ResetTriggerLocks.
    if (activeMachines_ >> m & 1) triggerLocks_[i] |= std::uint8_t(1 << (triggerInput_[i] - 1));
    // Each next change counts from the scheduled one, not from the present time, so pulse timing
    // does not depend on how Advance is called.
    triggerChangeMs_[i] += qint64(Uniform(kMinPulse, kMaxPulse) * 1000);
  } else {
    triggerInput_[i] = 0;
    triggerChangeMs_[i] += qint64(Uniform(kMinGap, kMaxGap) * 1000);
  }
}

void Plant::Advance(qint64 nowMs) {
  while (nowMs > nowMs_) {
    // The next event: a signal step, or a machine's input changing.
    qint64 next = std::min(nowMs, nextSignalMs_);
    for (qint64 t : triggerChangeMs_) next = std::min(next, t);
    // Step never crosses an event, so every draw sees the state exactly as it is at its time.
    Step(nowMs_ / 1000.0, next / 1000.0);
    nowMs_ = next;
    if (nowMs_ == nextSignalMs_) {
      gsm_ = std::clamp(gsm_ + int(random_() % 3) - 1, kMinGsm, kMaxGsm);
      pressureDrift_ = std::clamp(pressureDrift_ + Uniform(-3, 3), -kMaxDrift, kMaxDrift);
      nextSignalMs_ += kSignalStepMs;
    }
    // Machines changing in the same millisecond are all handled in this pass.
    for (int m = 0; m < 8; ++m)
      if (triggerChangeMs_[std::size_t(m)] == nowMs_) NextTrigger(m);
  }
}

// Wraps like a 16-bit counter: 70000.4 pulses read as 4464.
std::uint16_t Plant::FlowCounter() const { return std::uint16_t(std::fmod(std::floor(pulses_), 65536.0)); }

std::uint8_t Plant::TriggerInputs(int machine) const {
  if (machine < 1 || machine > 8 || !(activeMachines_ >> (machine - 1) & 1)) return 0;
  const int input = triggerInput_[std::size_t(machine - 1)];
  // Input 3 reads as 0x04, and an inactive or out-of-range machine reads as 0.
  return input ? std::uint8_t(1 << (input - 1)) : 0;
}

std::uint8_t Plant::TriggerLocks(int machine) const {
  return machine >= 1 && machine <= 8 ? triggerLocks_[std::size_t(machine - 1)] : 0;
}

void Plant::ResetTriggerLocks(int machine) {
  if (machine >= 1 && machine <= 8) triggerLocks_[std::size_t(machine - 1)] = 0;
}

QByteArray Plant::StatusPayload() const {
  auto warningMask = [this](int byte) {
    int mask = 0;
    for (int o = 0; o < kIOOutputCount; ++o) {
      const OutputLocation l = LocateOutput(IOOutput(o));
      if (l.driverByte == byte && driverWarning[std::size_t(o)]) mask |= 1 << l.driverBit;
    }
    return mask;
  };
  QByteArray s(shortStatus ? IOStatus::kShortStatusLength - 1 : IOStatus::kLongStatusLength - 1, 0);
  s[0] = char(Command::ReadStatus);
  // Driver bits read 1 when all is well, and a warning clears its bit from 0xE0 here and from 0xFF
  // in byte 6.
  s[1] = char(0xE0 & ~warningMask(1));
  s[2] = char(outputs_[1]);
  s[3] = char((pumpAlarms & 0x1F) | (fuseBroken ? 0 : 1 << IOStatus::kFuseGoodBit) |
              (pressure_ > kPressureSwitch ? 1 << IOStatus::kDigitalPressureBit : 0));
  s[4] = char(outputs_[3] & 0x03);
  // The soap bits are inverted, so the default soapLow of 0x04 reads 0x1B in the low five bits.
  s[5] = char((~soapLow & 0x1F) | (WaterHigh() ? 1 << IOStatus::kWaterHighBit : 0) |
              (WaterLow() ? 1 << IOStatus::kWaterLowBit : 0));
  s[6] = char(0xFF & ~warningMask(6));
  s[7] = char(outputs_[6]);
  // The meter's pulse line: high on every other pulse.
  s[8] = char(std::int64_t(std::floor(flowedMl_ * flowMeterCount_ / 10.0)) & 1);
  s[9] = char(gsm_);
  const std::uint16_t counter = FlowCounter();
  s[10] = char(counter >> 8);
  s[11] = char(counter & 0xFF);
  if (!shortStatus) {
    s[12] = char(externAlarm ? 1 << IOStatus::kExternAlarmBit : 0);
    s[13] = char(AnalogPressure());
  }
  return s;
}

QStringList Plant::FaultNames() {
  // Six fixed names, ten pump names and eight valve names make 24 in all.
  QStringList names{"short-status", "fuse", "extern-alarm", "driver-water-in", "driver-by-pass", "driver-drain-flush"};
  for (int p = 1; p <= 5; ++p) names << QString("pump-alarm-%1").arg(p) << QString("soap-low-%1").arg(p);
  for (int m = 1; m <= 8; ++m) names << QString("driver-valve-%1").arg(m);
  return names;
}

bool Plant::SetFault(const QString &name) {
  if (!FaultNames().contains(name)) return false;
  // Only the numbered names use the last digit, so "soap-low-2" sets 0x02. This method only
  // switches faults on; they are cleared through the fields.
  const int n = name.back().digitValue();
  if (name == "short-status") shortStatus = true;
  else if (name == "fuse") fuseBroken = true;
  else if (name == "extern-alarm") externAlarm = true;
  else if (name == "driver-water-in") driverWarning[OutWaterIn] = true;
  else if (name == "driver-by-pass") driverWarning[OutByPass] = true;
  else if (name == "driver-drain-flush") driverWarning[OutDrainFlush] = true;
  else if (name.startsWith("pump-alarm-")) pumpAlarms = std::uint8_t(pumpAlarms | 1 << (n - 1));
  else if (name.startsWith("soap-low-")) soapLow = std::uint8_t(soapLow | 1 << (n - 1));
  else if (name.startsWith("driver-valve-")) driverWarning[std::size_t(OutMachineValve1 + n - 1)] = true;
  return true;
}
