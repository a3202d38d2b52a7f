// The simulated plant: pumps and flow meter, water tank, trigger inputs,
// slow signals and fault switches, all in virtual time.
#include <gtest/gtest.h>

#include <cmath>

#include "diagnostics/IOStatus.h"
#include "sim/lib/Plant.h"

namespace {
// Builds an output set with just the listed outputs on and all others off.
OutputBytes With(std::initializer_list<IOOutput> on) {
  OutputBytes b{};
  for (IOOutput o : on) SetOutputBit(b, o, true);
  return b;
}

// Converts pulses to ml as pulses × 10 / flowMeterCount; 510 pulses at 102 give 50 ml.
double CounterMl(const Plant &p, int flowMeterCount = 102) { return p.FlowCounter() * 10.0 / flowMeterCount; }

// Appends the checksum as 0xFF minus the low byte of the payload's sum (a sum of 0x1234 gives
// 0xCB), then decodes through the same decoder used for real replies; a failed decode is flagged.
StatusReply Status(const Plant &p) {
  QByteArray s = p.StatusPayload();
  int sum = 0;
  for (char c : s) sum += std::uint8_t(c);
  s.append(char(std::uint8_t(0xFF - (sum & 0xFF))));
  StatusReply r;
  EXPECT_TRUE(DecodeStatusReply(reinterpret_cast<const std::uint8_t *>(s.constData()), int(s.size()), &r));
  return r;
}
}  // namespace

TEST(SimPlant, SameSeedSamePlantOtherSeedOtherPumps) {
  Plant a(11), b(11), c(12);
  EXPECT_NE(a.pumps[0].secondsPer100ml, c.pumps[0].secondsPer100ml);
  for (const Plant::Pump &p : a.pumps) {
    EXPECT_GE(p.secondsPer100ml, Plant::kMinSecondsPer100ml);
    EXPECT_LE(p.secondsPer100ml, Plant::kMaxSecondsPer100ml);
    EXPECT_GE(p.startDelay, Plant::kMinStartDelay);
    EXPECT_LE(p.startDelay, Plant::kMaxStartDelay);
  }
  // The same commands at the same times give the same answers; stepped more
  // finely, the same up to the rounding of the last pulse.
  Plant fine(11);
  const OutputBytes run = With({OutSoapPump2, OutByPass, OutWaterIn});
  for (Plant *p : {&a, &b, &fine}) p->SetOutputs(run);
  for (qint64 t = 0; t <= 120000; t += 500) {
    a.Advance(t);
    b.Advance(t);
  }
  for (qint64 t = 0; t <= 120000; t += 7) fine.Advance(t);
  fine.Advance(120000);
  EXPECT_EQ(a.StatusPayload(), b.StatusPayload());
  // Finer steps may differ by at most one pulse.
  EXPECT_NEAR(a.FlowCounter(), fine.FlowCounter(), 1);
  EXPECT_EQ(a.GsmQuality(), fine.GsmQuality());
  for (int m = 1; m <= 8; ++m) {
    EXPECT_EQ(a.TriggerLocks(m), fine.TriggerLocks(m));
    EXPECT_EQ(a.TriggerInputs(m), fine.TriggerInputs(m));
  }
}

TEST(SimPlant, PumpFlowsThroughTheMeterAfterItsStartDelayAndRunsOn) {
  Plant plant(5);
  // 102 is the FlowMeterCount; 0xFF makes all eight machines active (compare 0x05 further down).
  plant.Configure(102, 0xFF);
  const Plant::Pump pump = plant.pumps[2];
  const double rate = 100.0 / pump.secondsPer100ml;

  // Without a way out nothing moves; to a machine it is not counted.
  plant.SetOutputs(With({OutSoapPump3}));
  plant.Advance(5000);
  plant.SetOutputs(With({OutSoapPump3, OutMachineValve2}));
  plant.Advance(10000);
  // Pump 3 with no outlet, and then into machine valve 2, leaves the meter at zero.
  EXPECT_EQ(plant.FlowCounter(), 0);
  plant.SetOutputs({});
  plant.Advance(15000);

  // Through the by-pass: nothing before the start delay, then the rate.
  plant.SetOutputs(With({OutSoapPump3, OutByPass}));
  const qint64 start = plant.Now();
  // 20 ms before the start delay ends, no pulse has been counted.
  plant.Advance(start + qint64(pump.startDelay * 1000) - 20);
  EXPECT_EQ(plant.FlowCounter(), 0);
  plant.Advance(start + 10000);
  EXPECT_NEAR(CounterMl(plant), (10 - pump.startDelay) * rate, 0.1);
  const double atStop = plant.FlowedMl();
  // The after-run, all of it within the post delay of 3 s.
  plant.SetOutputs(With({OutByPass}));
  plant.Advance(start + 13000);
  EXPECT_NEAR(plant.FlowedMl() - atStop, pump.afterRunMl, 0.01);
  plant.ResetFlowCounter();
  EXPECT_EQ(plant.FlowCounter(), 0);

  // FlowMeterCount sets the pulses per litre; 0 counts nothing.
  plant.Configure(50, 0xFF);
  plant.SetOutputs(With({OutSoapPump3, OutByPass}));
  // From start+13000 the pump runs another 10 s, so the same volume is expected.
  plant.Advance(start + 23000);
  EXPECT_NEAR(plant.FlowCounter() * 10.0 / 50, (10 - pump.startDelay) * rate, 0.25);
  plant.ResetFlowCounter();
  // With a count of 0, two more seconds of pumping add no pulses.
  plant.Configure(0, 0xFF);
  plant.Advance(start + 25000);
  EXPECT_EQ(plant.FlowCounter(), 0);
}

TEST(SimPlant, WaterTankFollowsTheValveAndThePump) {
  Plant plant(3);
  plant.SetOutputs(With({OutWaterPump}));
  // The water pump alone on an empty tank leaves the level at zero.
  plant.Advance(200000);
  EXPECT_EQ(plant.TankLevel(), 0);
  StatusReply s = Status(plant);
  EXPECT_FALSE(s.WaterLow());
  EXPECT_FALSE(s.WaterHigh());
  plant.SetOutputs(With({OutWaterIn}));
  const qint64 t = plant.Now();
  // Filling to the low mark takes kLowMark / kFillLitresPerSecond seconds; 100 ms is added as
  // margin.
  plant.Advance(t + qint64(Plant::kLowMark / Plant::kFillLitresPerSecond * 1000) + 100);
  s = Status(plant);
  EXPECT_TRUE(s.WaterLow());
  EXPECT_FALSE(s.WaterHigh());
  plant.Advance(t + 200000);
  s = Status(plant);
  EXPECT_TRUE(s.WaterLow());
  EXPECT_TRUE(s.WaterHigh());
  // After 200 s the level stops at the tank's capacity.
  EXPECT_EQ(plant.TankLevel(), Plant::kTankLitres);
}

TEST(SimPlant, ActiveMachinesPulseTheirTriggerInputs) {
  Plant plant(9);
  // 0x05 sets bits 0 and 2, that is machines 1 and 3.
  plant.Configure(102, 0x05);  // machines 1 and 3
  int on[9] = {};
  // 3000 samples taken every 100 ms over 300 s; below 1500 means the inputs are on in fewer than
  // half of them.
  for (qint64 t = 0; t < 300000; t += 100) {
    plant.Advance(t);
    for (int m = 1; m <= 8; ++m) {
      const std::uint8_t in = plant.TriggerInputs(m);
      if (in) ++on[m];
      EXPECT_LE(__builtin_popcount(in), 1);
      // Every active input is also latched in that machine's lock byte.
      EXPECT_EQ(in & ~plant.TriggerLocks(m), 0);
    }
  }
  EXPECT_GT(on[1], 0);
  EXPECT_GT(on[3], 0);
  EXPECT_LT(on[1], 3000 / 2);  // now and then, not all the time
  for (int m : {2, 4, 5, 6, 7, 8}) {
    EXPECT_EQ(on[m], 0) << m;
    EXPECT_EQ(plant.TriggerLocks(m), 0) << m;
  }
  EXPECT_NE(plant.TriggerLocks(1), 0);
  // Resetting machine 1's locks leaves machine 3's as they were.
  plant.ResetTriggerLocks(1);
  EXPECT_EQ(plant.TriggerLocks(1), 0);
  EXPECT_NE(plant.TriggerLocks(3), 0);
}

TEST(SimPlant, SignalsMoveSlowlyWithinTheirRanges) {
  Plant plant(21);
  int gsm = plant.GsmQuality(), pressure = plant.AnalogPressure();
  bool gsmMoved = false;
  for (qint64 t = 1000; t <= 600000; t += 1000) {
    plant.Advance(t);
    // Each second GSM moves by at most 1 and pressure by at most 3.
    EXPECT_LE(std::abs(plant.GsmQuality() - gsm), 1);
    EXPECT_LE(std::abs(plant.AnalogPressure() - pressure), 3);
    gsmMoved = gsmMoved || plant.GsmQuality() != gsm;
    gsm = plant.GsmQuality();
    pressure = plant.AnalogPressure();
    EXPECT_GE(gsm, 8);
    EXPECT_LE(gsm, 28);
    EXPECT_GT(pressure, 40);
    EXPECT_LT(pressure, 90);
  }
  EXPECT_TRUE(gsmMoved);
  // The water pump raises the pressure and closes the pressure switch.
  plant.SetOutputs(With({OutWaterPump}));
  plant.Advance(plant.Now() + 20000);
  EXPECT_GT(plant.AnalogPressure(), 80);
  EXPECT_TRUE(Status(plant).DigitalPressure());
}

TEST(SimPlant, FaultSwitchesShowInTheStatus) {
  Plant plant(1);
  plant.SetOutputs(With({OutByPass, OutWaterIn, OutMachineValve3, OutSoapPump1}));
  StatusReply s = Status(plant);
  EXPECT_TRUE(s.longForm);
  EXPECT_EQ(s.OutputState(OutByPass), kToggleOn);
  EXPECT_EQ(s.OutputState(OutMachineValve3), kToggleOn);
  EXPECT_TRUE(s.FuseGood());
  EXPECT_FALSE(s.ExternAlarm());

  // A warning on an output that is off (drain flush) shows as the warning alone.
  plant.driverWarning[OutByPass] = true;
  plant.driverWarning[OutMachineValve3] = true;
  plant.driverWarning[OutDrainFlush] = true;
  // 0x12 sets bits 1 and 4, so pumps 2 and 5 alarm while pump 1 does not.
  plant.pumpAlarms = 0x12;
  plant.fuseBroken = true;
  plant.externAlarm = true;
  // Bit 0 makes soap level 1 read low, while level 3 stays good.
  plant.soapLow = 0x01;
  s = Status(plant);
  EXPECT_EQ(s.OutputState(OutByPass), kToggleOn | kToggleWarning);
  EXPECT_EQ(s.OutputState(OutMachineValve3), kToggleOn | kToggleWarning);
  EXPECT_EQ(s.OutputState(OutDrainFlush), kToggleWarning);
  EXPECT_EQ(s.OutputState(OutWaterIn), kToggleOn);
  EXPECT_EQ(s.OutputState(OutMachineValve1), 0);
  EXPECT_TRUE(s.PumpAlarm(2));
  EXPECT_TRUE(s.PumpAlarm(5));
  EXPECT_FALSE(s.PumpAlarm(1));
  EXPECT_FALSE(s.FuseGood());
  EXPECT_TRUE(s.ExternAlarm());
  EXPECT_FALSE(s.SoapLevel(1));
  EXPECT_TRUE(s.SoapLevel(3));

  plant.shortStatus = true;
  // The payload lacks the checksum, so it is one byte shorter than kShortStatusLength.
  EXPECT_EQ(plant.StatusPayload().size(), IOStatus::kShortStatusLength - 1);
  EXPECT_FALSE(Status(plant).longForm);

  // The same by name, as kt750-sim --plant-fault gives them.
  Plant named(1);
  named.SetOutputs(With({OutMachineValve8}));
  for (const char *f : {"driver-valve-8", "pump-alarm-3", "soap-low-2", "extern-alarm", "fuse", "driver-water-in"})
    EXPECT_TRUE(named.SetFault(f)) << f;
  // Names out of range are refused, as is an empty name.
  EXPECT_FALSE(named.SetFault("pump-alarm-6"));
  EXPECT_FALSE(named.SetFault("driver-valve-0"));
  EXPECT_FALSE(named.SetFault(""));
  s = Status(named);
  EXPECT_EQ(s.OutputState(OutMachineValve8), kToggleOn | kToggleWarning);
  EXPECT_EQ(s.OutputState(OutWaterIn), kToggleWarning);
  EXPECT_TRUE(s.PumpAlarm(3));
  EXPECT_FALSE(s.SoapLevel(2));
  EXPECT_TRUE(s.ExternAlarm());
  EXPECT_FALSE(s.FuseGood());
  // The short form can also be chosen by name.
  EXPECT_TRUE(named.SetFault("short-status"));
  EXPECT_FALSE(Status(named).longForm);
}
