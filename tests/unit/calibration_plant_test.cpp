// Pump calibration against the simulated plant, end to end in virtual time:
// the calibration state machine and the I/O test's reply handling on one
// side, the serial link and the main unit with its plant on the other, a
// tick every 100 ms of the emulator's clock.
#include <gtest/gtest.h>

#include <cmath>

#include "LinkFakes.h"
#include "diagnostics/IOTestMonitor.h"
#include "diagnostics/PumpCalibration.h"
#include "check/ImageCheck.h"
#include "link/Commands.h"
#include "sim/lib/MainUnit.h"
#include "system/SetupFields.h"

namespace {
// The I/O test window's part, without a window.
class CalibrationBench : public LinkUser, public CalibrationEffects {
 public:
  explicit CalibrationBench(std::uint32_t seed) {
    unit.Seed(seed);
    ResetImage(image);  // FlowMeterCount 102, 60 s per 100 ml, as the unit's memory
    monitor.Mode = IOTestMode::Calibration;
    monitor.FlowMeterCount = SetupByte(image, SystemSetup::kFlowMeterCount);
    link.SetUser(PortUserIOTest, this);
    link.ClaimPort(PortUserIOTest);
    calibration.Load();
  }

  // One 100 ms tick of the window's timer, then the line until the next.
  void Tick() {
    const QByteArray request = monitor.Tick();
    if (!request.isEmpty()) Send(request);
    calibration.Tick(monitor.HaveStatus && monitor.Status.WaterLow(), monitor.HaveStatus && monitor.Status.WaterHigh());
    for (int step = 0; step < 10; ++step) {
      unit.Advance(unit.Now() + 10);
      const QByteArray out = unit.TakeOutput();
      if (!out.isEmpty()) device.Arrive(out);
    }
  }
  // Ticks until the state is reached (false after `limit` ticks).
  bool TickUntil(CalibrationState state, int limit) {
    for (int i = 0; i < limit; ++i) {
      Tick();
      if (calibration.State() == state) return true;
    }
    return false;
  }

  void HandleReplyFrame(const std::uint8_t *bytes, int n) override {
    if (monitor.HandleReplyFrame(bytes, n) == IOTestMonitor::ReplyStatus)
      calibration.SetMeasuredVolume(monitor.MeasuredVolume);
  }
  void Send(const QByteArray &payload) override {
    monitor.NoteSent(payload);
    device.written.clear();
    link.SendFrame(payload);
    unit.Receive(device.written);
  }
  void ShowState(const QString &text) override { state = text; }
  void ShowFlowVolume(const QString &) override {}
  void FieldChanged(CalibrationField, int) override {}
  void SetRunEnabled(bool) override {}
  void SetSaveEnabled(bool) override {}
  void Notice(const QString &text) override { notices << text; }
  bool Ignored(const QString &text) override {
    warnings << text;
    return true;
  }

  MainUnit unit;
  FakeDevice device;
  SerialLink link{&device};
  ControllerImage image;
  IOTestMonitor monitor;
  PumpCalibration calibration{image, *this, ','};
  QString state;
  QStringList notices, warnings;
};

struct Measured {
  int maxTime, startDelayTenths, reduction;
};

// Calibrates the pumps and saves; the stored values.
std::vector<Measured> Calibrate(CalibrationBench &b, std::initializer_list<int> pumps) {
  for (int p : pumps) {
    EXPECT_TRUE(b.calibration.Run(p));
    EXPECT_TRUE(b.TickUntil(CalibrationState::Calibrated, 800)) << "pump " << p << ": " << b.state.toStdString();
    // Rinse the line before the next pump.
    b.calibration.Flush();
    EXPECT_TRUE(b.TickUntil(CalibrationState::Ready, 300));
  }
  EXPECT_EQ(b.calibration.Save(), PumpCalibration::SaveResult::Saved);
  std::vector<Measured> m;
  for (int p = 1; p <= 5; ++p)
    m.push_back({SetupByte(b.image, PumpField(SystemSetup::kPumpMaxTime, p)),
                 SetupByte(b.image, PumpField(SystemSetup::kStartDelayTime, p)),
                 SetupByte(b.image, PumpField(SystemSetup::kVolumeReduction, p))});
  return m;
}

void ExpectTrueValues(const Plant::Pump &truth, const Measured &m, int pump) {
  SCOPED_TRACE(testing::Message() << "pump " << pump << ": " << truth.secondsPer100ml << " s/100 ml, "
                                  << truth.startDelay << " s, " << truth.afterRunMl << " ml");
  EXPECT_LE(std::fabs(m.maxTime - truth.secondsPer100ml), 1.0);
  EXPECT_LE(std::fabs(m.startDelayTenths / 10.0 - truth.startDelay), 0.2);
  EXPECT_LE(std::fabs(m.reduction - truth.afterRunMl), 2.0);
}
}  // namespace

TEST(CalibrationAgainstThePlant, TwoPumpsMeasureTheirTrueValues) {
  CalibrationBench b(2024);
  const std::vector<Measured> m = Calibrate(b, {1, 2});
  ASSERT_EQ(m.size(), 5u);
  ExpectTrueValues(b.unit.plant().pumps[0], m[0], 1);
  ExpectTrueValues(b.unit.plant().pumps[1], m[1], 2);
  EXPECT_TRUE(b.notices.isEmpty());
  EXPECT_TRUE(b.warnings.isEmpty());
  // The pumps not calibrated keep what they had.
  for (int p = 3; p <= 5; ++p) EXPECT_EQ(m[std::size_t(p - 1)].maxTime, 60);
  EXPECT_TRUE(b.image.BlockValid(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize));
  // Stopping leaves every output off, the water fill too.
  b.calibration.Stop();
  EXPECT_EQ(b.unit.plant().Outputs(), OutputBytes{});
}

TEST(CalibrationAgainstThePlant, EveryPumpOfManyPlants) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    CalibrationBench b(seed);
    const std::vector<Measured> m = Calibrate(b, {1, 2, 3, 4, 5});
    for (int p = 1; p <= 5; ++p) ExpectTrueValues(b.unit.plant().pumps[std::size_t(p - 1)], m[std::size_t(p - 1)], p);
  }
}

TEST(CalibrationAgainstThePlant, AnEmptyTankIsFilledDuringTheRun) {
  CalibrationBench b(7);
  // Drain the tank below its low mark first.
  b.calibration.Flush();
  while (b.unit.plant().TankLevel() >= Plant::kLowMark) {
    b.calibration.Flush();
    b.Tick();
  }
  b.calibration.Stop();
  ASSERT_EQ(b.calibration.State(), CalibrationState::Ready);
  EXPECT_TRUE(b.TickUntil(CalibrationState::Ready, 1));
  b.Tick();
  EXPECT_TRUE(b.calibration.WaterFillActive());
  EXPECT_TRUE(OutputBit(b.unit.plant().Outputs(), OutWaterIn));
  for (int i = 0; i < 300 && b.calibration.WaterFillActive(); ++i) b.Tick();
  EXPECT_FALSE(b.calibration.WaterFillActive());
  EXPECT_GE(b.unit.plant().TankLevel(), Plant::kLowMark);
  EXPECT_FALSE(OutputBit(b.unit.plant().Outputs(), OutWaterIn));
}
