// The pump calibration state machine, driven by ticks and measured volumes.
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "diagnostics/PumpCalibration.h"
#include "check/ImageCheck.h"
#include "link/Commands.h"
#include "system/SetupFields.h"

namespace {
// Records every effect. Ignored logs the warning and answers `ignore`, which decides whether Save
// continues or aborts.
class RecordingEffects : public CalibrationEffects {
 public:
  void Send(const QByteArray &payload) override { sent.push_back(payload); }
  void ShowState(const QString &text) override { state = text; }
  void ShowFlowVolume(const QString &text) override { flow = text; }
  void FieldChanged(CalibrationField field, int pump) override { changed.push_back({field, pump}); }
  void SetRunEnabled(bool enabled) override { runEnabled = enabled; }
  void SetSaveEnabled(bool enabled) override { saveEnabled = enabled; }
  void Notice(const QString &text) override { notices << text; }
  bool Ignored(const QString &text) override {
    warnings << text;
    return ignore;
  }

  std::vector<QByteArray> sent;
  QString state, flow;
  std::vector<std::pair<CalibrationField, int>> changed;
  bool runEnabled = true, saveEnabled = true;
  QStringList notices, warnings;
  bool ignore = true;

  // The outputs of the last SetOutputs.
  OutputBytes LastOutputs() const {
    OutputBytes b{};
    // Walks back from the newest payload to the latest 14-byte SetOutputs frame and copies its 13
    // output bytes. Returns all zeros when no such frame was sent.
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (it->size() == 14 && std::uint8_t((*it)[0]) == Command::SetOutputs) {
        for (int i = 0; i < 13; ++i) b[std::size_t(i)] = std::uint8_t((*it)[i + 1]);
        break;
      }
    return b;
  }
};

class Calibration : public ::testing::Test {
 public:
  // Every pump starts with a max time of 60, which the tests treat as seconds per 100 ml. The
  // setup block is then resealed so the image starts valid.
  Calibration() {
    ResetImage(image);
    for (int p = 1; p <= 5; ++p) SetSetupByte(image, PumpField(SystemSetup::kPumpMaxTime, p), 60);
    image.SealBlock(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize);
  }
  // Ticks with the water tank at its low mark (no filling).
  void Ticks(int n, double volume = -1) {
    for (int i = 0; i < n; ++i) {
      // A negative volume leaves the last measured volume in place. Each tick stands for 0.1 s, so
      // 10 s is 100 ticks.
      if (volume >= 0) cal.SetMeasuredVolume(volume);
      cal.Tick(true, false);
    }
  }
  QString Text(CalibrationField f, int pump) const { return cal.Text(f, pump); }
  // Reads the raw setup byte of a pump field, as Save stores it.
  int Stored(int field, int pump) const { return SetupByte(image, PumpField(field, pump)); }

  ControllerImage image;
  RecordingEffects fx;
  // ',' is the decimal sign of the shown texts.
  PumpCalibration cal{image, fx, ','};
};
}  // namespace

// The expected volume is time × 100 / max time, truncated: 10 × 100 / 60 = 16 ml. A max time of 0
// leaves the volume empty, and a result under 5 ml is raised to 5 with one notice. Times show
// right-aligned in three characters; start delays show in tenths, so 25 appears as 2,5.
TEST_F(Calibration, LoadShowsStoredValuesAndExpectedVolumes) {
  SetSetupByte(image, PumpField(SystemSetup::kStartDelayTime, 1), 25);
  SetSetupByte(image, PumpField(SystemSetup::kVolumeReduction, 1), 7);
  SetSetupByte(image, PumpField(SystemSetup::kPumpMaxTime, 2), 0);    // no capacity
  SetSetupByte(image, PumpField(SystemSetup::kPumpMaxTime, 3), 250);  // 40 s → 16 ml
  SetSetupByte(image, PumpField(SystemSetup::kPumpMaxTime, 4), 250);  // 10 s → 4 ml: raised
  cal.Load();
  EXPECT_EQ(Text(CalibrationField::StartDelay, 1), "2,5");
  EXPECT_EQ(Text(CalibrationField::StartDelay, 2), "0,0");
  EXPECT_EQ(Text(CalibrationField::Time, 1), " 10");
  EXPECT_EQ(Text(CalibrationField::Volume, 1), " 16");  // 1000 / 60
  EXPECT_EQ(Text(CalibrationField::Volume, 2), "");
  EXPECT_EQ(Text(CalibrationField::Volume, 3), " 16");
  EXPECT_EQ(Text(CalibrationField::Volume, 4), "  5");
  EXPECT_EQ(fx.notices, QStringList{"Calibration volume less than 5 [ml]"});
  EXPECT_EQ(Text(CalibrationField::Reduction, 1), "  7");
  EXPECT_EQ(Text(CalibrationField::Reduction, 5), "  0");
  EXPECT_EQ(cal.State(), CalibrationState::Ready);

  // A new time with no stored capacity leaves the expected volume empty.
  cal.SetText(CalibrationField::Time, 2, "30");
  // Leaving the field reformats the time and recomputes the volume; for pump 1, 30 × 100 / 60 =
  // 50.
  cal.ExitField(CalibrationField::Time, 2);
  EXPECT_EQ(Text(CalibrationField::Time, 2), " 30");
  EXPECT_EQ(Text(CalibrationField::Volume, 2), "");
  cal.SetText(CalibrationField::Time, 1, "30");
  cal.ExitField(CalibrationField::Time, 1);
  EXPECT_EQ(Text(CalibrationField::Volume, 1), " 50");
}

// Every case edits pump 4 in turn. Time and Volume below 5 or not a number become 5 with a notice,
// while Reduction falls back to 0 silently. StartDelay rounds to the nearest tenth (2,46 to 2,5;
// 0,04 to 0,0), caps at 9,9, and accepts '.' but shows ','.
TEST_F(Calibration, ExitValidationOfTheFields) {
  const struct {
    CalibrationField field;
    const char *typed, *shown;
    bool notice;
  } cases[] = {
      {CalibrationField::Time, "", "  5", true},
      {CalibrationField::Time, "abc", "  5", true},
      {CalibrationField::Time, "4", "  5", true},
      {CalibrationField::Time, "5", "  5", false},
      {CalibrationField::Time, "120", "120", false},
      {CalibrationField::Volume, "", "  5", true},
      {CalibrationField::Volume, "x1", "  5", true},
      {CalibrationField::Volume, "007", "  7", false},
      {CalibrationField::Reduction, "", "  0", false},
      {CalibrationField::Reduction, "12", " 12", false},
      {CalibrationField::Reduction, "no", "  0", false},
      {CalibrationField::StartDelay, "", "0,0", false},
      {CalibrationField::StartDelay, "  1,2", "1,2", false},
      {CalibrationField::StartDelay, "2,46", "2,5", false},
      {CalibrationField::StartDelay, "0,04", "0,0", false},
      {CalibrationField::StartDelay, "12", "9,9", false},
      {CalibrationField::StartDelay, "3", "3,0", false},
      {CalibrationField::StartDelay, ",,", "0,0", false},
      {CalibrationField::StartDelay, "1.5", "1,5", false},
  };
  for (const auto &c : cases) {
    fx.notices.clear();
    cal.SetText(c.field, 4, c.typed);
    cal.ExitField(c.field, 4);
    EXPECT_EQ(Text(c.field, 4), c.shown) << int(c.field) << " '" << c.typed << "'";
    EXPECT_EQ(fx.notices.size(), c.notice ? 1 : 0) << c.typed;
  }
  // Entering the reduction drops its leading blanks.
  cal.SetText(CalibrationField::Reduction, 1, "  7");
  // Entering the reduction field strips the leading blanks of its three-wide display, leaving only
  // the digits.
  cal.EnterField(CalibrationField::Reduction, 1);
  EXPECT_EQ(Text(CalibrationField::Reduction, 1), "7");

  // Keys: digits everywhere, the decimal sign only in the start delay.
  EXPECT_TRUE(PumpCalibration::AcceptsKey(CalibrationField::Volume, '7', ','));
  // The third argument is the decimal separator. With '.', the start delay accepts both ',' and
  // '.'; with ',', it accepts only ','.
  EXPECT_FALSE(PumpCalibration::AcceptsKey(CalibrationField::Volume, ',', ','));
  EXPECT_FALSE(PumpCalibration::AcceptsKey(CalibrationField::Reduction, '-', ','));
  EXPECT_TRUE(PumpCalibration::AcceptsKey(CalibrationField::StartDelay, ',', '.'));
  EXPECT_TRUE(PumpCalibration::AcceptsKey(CalibrationField::StartDelay, '.', '.'));
  EXPECT_FALSE(PumpCalibration::AcceptsKey(CalibrationField::StartDelay, '.', ','));
  EXPECT_FALSE(PumpCalibration::AcceptsKey(CalibrationField::StartDelay, 'a', ','));
}

// Run disables Run and Save, shows a flow of 0, and first sends only the flow counter reset.
TEST_F(Calibration, ARunThroughEveryPhase) {
  cal.Load();
  ASSERT_TRUE(cal.Run(2));
  EXPECT_FALSE(fx.runEnabled);
  EXPECT_FALSE(fx.saveEnabled);
  EXPECT_EQ(fx.flow, "0");
  ASSERT_EQ(fx.sent.size(), 1u);
  EXPECT_EQ(fx.sent[0], ResetFlowCounterPayload());
  // A 10 s time gives 100 ticks of calibration.
  cal.SetText(CalibrationField::Time, 2, " 10");

  // Start delay: pump 2, by-pass and machine 1 valve; 12 ticks below 0.5 ml.
  Ticks(1, 0);
  // The start delay counts down from 3.0 s. It runs pump 2 with the by-pass and the machine 1
  // valve, and keeps the water inlet closed while the tank is at its low mark.
  EXPECT_EQ(fx.state, "Start delay,  timer:  2.9 [s]");
  OutputBytes out = fx.LastOutputs();
  EXPECT_TRUE(OutputBit(out, OutSoapPump2));
  EXPECT_TRUE(OutputBit(out, OutByPass));
  EXPECT_TRUE(OutputBit(out, OutMachineValve1));
  EXPECT_FALSE(OutputBit(out, OutWaterIn));
  // The delay ends on the tick where the volume reaches 0.6 ml. The 12 ticks before it become the
  // start delay, shown as 1,2.
  Ticks(11, 0.4);
  EXPECT_EQ(cal.StartDelayTicks(), 12);
  Ticks(1, 0.6);
  EXPECT_EQ(Text(CalibrationField::StartDelay, 2), "1,2");
  EXPECT_EQ(cal.State(), CalibrationState::Calibrating);
  EXPECT_TRUE(OutputBit(fx.LastOutputs(), OutSoapPump2));

  // Calibrating 10 s: the pump runs 99 ticks, the hundredth turns it off.
  Ticks(1, 2);
  // Calibrating counts down the 10 s; after 99 ticks the timer shows 0.1 with the pump still on.
  EXPECT_EQ(fx.state, "Calibrate pump 2,  timer:  9.9 [s]");
  Ticks(98, 100);
  EXPECT_EQ(fx.state, "Calibrate pump 2,  timer:  0.1 [s]");
  EXPECT_TRUE(OutputBit(fx.LastOutputs(), OutSoapPump2));
  // The 100th tick turns the pump off, keeps the by-pass on and moves to PostDelay. The measured
  // 200.4 shows as a whole 200.
  Ticks(1, 200.4);
  EXPECT_EQ(cal.State(), CalibrationState::PostDelay);
  out = fx.LastOutputs();
  EXPECT_FALSE(OutputBit(out, OutSoapPump2));
  EXPECT_TRUE(OutputBit(out, OutByPass));
  EXPECT_EQ(Text(CalibrationField::Volume, 2), "200");

  // Post delay 3.0 s with the pump off; the after-run is the reduction.
  Ticks(1, 202);
  // The post delay lasts 3.0 s, that is 30 ticks, with Save disabled until it ends.
  EXPECT_EQ(fx.state, "Post delay,  timer:  2.9 [s]");
  Ticks(28, 203.1);
  EXPECT_FALSE(fx.saveEnabled);
  // The after-run of 203.1 − 200.4 = 2.7 ml shows as a reduction of 3, and the state line gives
  // the volume with one decimal.
  Ticks(1, 203.1);
  EXPECT_EQ(cal.State(), CalibrationState::Calibrated);
  EXPECT_EQ(Text(CalibrationField::Reduction, 2), "  3");
  EXPECT_EQ(fx.state, "Pump 2 calibrated, Volume :  200.4 [ml] - Ready");
  EXPECT_TRUE(fx.saveEnabled);
  EXPECT_FALSE(fx.runEnabled);
  EXPECT_TRUE(fx.notices.isEmpty());

  // Calibrated sends everything off; Stop keeps the result and enables Run.
  Ticks(1);
  // The next tick in Calibrated sends every output off.
  EXPECT_EQ(fx.LastOutputs(), OutputBytes{});
  const std::size_t sent = fx.sent.size();
  // Stop after a finished run sends nothing, keeps the Calibrated state and re-enables Run.
  cal.Stop();
  EXPECT_EQ(fx.sent.size(), sent);
  EXPECT_EQ(cal.State(), CalibrationState::Calibrated);
  EXPECT_TRUE(fx.runEnabled);
}

// The volume never rises above 0, so the 3.0 s start delay expires: 29 ticks are counted (2,9) and
// the 30th starts the 5 s calibration. Fifty ticks later the state is PostDelay, with the volume
// raised to 5 and one notice.
TEST_F(Calibration, NoRepliesDuringARun) {
  cal.Load();
  cal.SetText(CalibrationField::Time, 1, "  5");
  cal.Run(1);
  Ticks(30, 0);
  // The whole start delay phase: 29 ticks counted, then the time runs.
  EXPECT_EQ(Text(CalibrationField::StartDelay, 1), "2,9");
  EXPECT_EQ(cal.State(), CalibrationState::Calibrating);
  Ticks(50, 0);
  EXPECT_EQ(cal.State(), CalibrationState::PostDelay);
  EXPECT_EQ(Text(CalibrationField::Volume, 1), "  5");
  EXPECT_EQ(fx.notices, QStringList{"Calibration volume less than 5 [ml]"});
}

TEST_F(Calibration, FlushAndStop) {
  cal.Load();
  cal.Run(4);
  Ticks(40, 3);
  ASSERT_EQ(cal.State(), CalibrationState::Calibrating);
  ASSERT_TRUE(OutputBit(fx.LastOutputs(), OutSoapPump4));
  // Flush during a run turns it into a flush: the pump bit is gone.
  cal.Flush();
  // Flush in the middle of a run starts 23.0 s of drain flush with the water pump running and pump
  // 4 and the by-pass off; the first tick shows 22.9.
  Ticks(1);
  OutputBytes out = fx.LastOutputs();
  EXPECT_FALSE(OutputBit(out, OutSoapPump4));
  EXPECT_FALSE(OutputBit(out, OutByPass));
  EXPECT_TRUE(OutputBit(out, OutDrainFlush));
  EXPECT_TRUE(OutputBit(out, OutWaterPump));
  EXPECT_EQ(fx.state, "Drain flush,  timer:  22.9 [s]");
  // The water pump stops for the last 3.0 s, the valve stays open.
  Ticks(198);
  // After 199 ticks, 3.1 s remain and the water pump still runs. The next tick shows 3.0 and stops
  // it, while the drain valve stays open.
  EXPECT_TRUE(OutputBit(fx.LastOutputs(), OutWaterPump));
  Ticks(1);
  out = fx.LastOutputs();
  EXPECT_FALSE(OutputBit(out, OutWaterPump));
  EXPECT_TRUE(OutputBit(out, OutDrainFlush));
  EXPECT_EQ(fx.state, "Drain flush,  timer:  3.0 [s]");
  EXPECT_FALSE(fx.runEnabled);
  Ticks(29);
  EXPECT_TRUE(OutputBit(fx.LastOutputs(), OutDrainFlush));
  // After 230 ticks in all, 23.0 s, the state is Ready with every output off and Run enabled.
  Ticks(1);
  EXPECT_EQ(cal.State(), CalibrationState::Ready);
  EXPECT_EQ(fx.LastOutputs(), OutputBytes{});
  EXPECT_TRUE(fx.runEnabled);

  // Stop during a run: everything off at once, Ready, Run and Save enabled.
  cal.Run(1);
  Ticks(5, 0);
  fx.sent.clear();
  // Stop in the middle of a run sends exactly one frame: the command byte followed by 13 zero
  // output bytes.
  cal.Stop();
  ASSERT_EQ(fx.sent.size(), 1u);
  EXPECT_EQ(fx.sent[0], QByteArray(1, char(0x40)) + QByteArray(13, 0));
  EXPECT_EQ(cal.State(), CalibrationState::Ready);
  EXPECT_TRUE(fx.runEnabled);
  EXPECT_TRUE(fx.saveEnabled);
  // Stop while Ready sends nothing.
  fx.sent.clear();
  // Stop while Ready with no fill active sends nothing, and Run refuses pumps 0 and 6.
  cal.Stop();
  EXPECT_TRUE(fx.sent.empty());
  EXPECT_FALSE(cal.Run(6));
  EXPECT_FALSE(cal.Run(0));
}

// In Ready, StartDelay and DrainFlush alike, a tick with both level flags false opens the water
// inlet and marks the fill active. A tick with either flag true closes it.
TEST_F(Calibration, WaterFillOpensTheValveWhileBothLevelsShowOff) {
  cal.Load();
  const CalibrationState states[] = {CalibrationState::Ready, CalibrationState::StartDelay,
                                     CalibrationState::DrainFlush};
  for (CalibrationState s : states) {
    if (s == CalibrationState::StartDelay) cal.Run(3);
    if (s == CalibrationState::DrainFlush) cal.Flush();
    ASSERT_EQ(cal.State(), s);
    for (int i = 0; i < 3; ++i) {
      cal.Tick(false, false);
      EXPECT_TRUE(OutputBit(fx.LastOutputs(), OutWaterIn)) << int(s);
      EXPECT_TRUE(cal.WaterFillActive());
    }
    cal.Tick(true, false);
    EXPECT_FALSE(OutputBit(fx.LastOutputs(), OutWaterIn));
    cal.Tick(false, true);
    EXPECT_FALSE(OutputBit(fx.LastOutputs(), OutWaterIn));
    EXPECT_FALSE(cal.WaterFillActive());
  }
  // Stop with the fill active turns it off even while Ready.
  cal.Stop();
  // The second Stop, in Ready with the fill just opened, sends one frame and clears the fill.
  cal.Tick(false, false);
  fx.sent.clear();
  cal.Stop();
  ASSERT_EQ(fx.sent.size(), 1u);
  EXPECT_FALSE(cal.WaterFillActive());
}

// All five pumps are typed in and saved. The stored max time is (time × 100 + volume / 2) /
// volume: pump 1 gives (1000 + 81) / 163 = 6 and pump 4 gives (1000 + 100) / 200 = 5. Start delays
// are stored in tenths, and a reduction of 260 is stored as 250.
TEST_F(Calibration, SaveComputesCapacityAndAsksOutsideItsRange) {
  cal.Load();
  const struct {
    int pump;
    const char *time, *volume, *startDelay, *reduction;
  } rows[] = {{1, " 10", "163", "1,2", "  3"},
              {2, " 40", " 16", "0,0", "  0"},
              {3, " 10", "100", "2,9", "260"},
              {4, " 10", "200", "0,7", "  1"},
              {5, " 10", "100", "0,1", " 12"}};
  for (const auto &r : rows) {
    cal.SetText(CalibrationField::Time, r.pump, r.time);
    cal.SetText(CalibrationField::Volume, r.pump, r.volume);
    cal.SetText(CalibrationField::StartDelay, r.pump, r.startDelay);
    cal.SetText(CalibrationField::Reduction, r.pump, r.reduction);
  }
  ASSERT_EQ(cal.Save(), PumpCalibration::SaveResult::Saved);
  EXPECT_TRUE(fx.warnings.isEmpty());
  const int maxTime[] = {6, 250, 10, 5, 10};  // (1000 + 81) / 163 = 6; (4000 + 8) / 16 = 250
  const int delay[] = {12, 0, 29, 7, 1};
  const int reduction[] = {3, 0, 250, 1, 12};
  for (int p = 1; p <= 5; ++p) {
    EXPECT_EQ(Stored(SystemSetup::kPumpMaxTime, p), maxTime[p - 1]) << p;
    EXPECT_EQ(Stored(SystemSetup::kStartDelayTime, p), delay[p - 1]) << p;
    EXPECT_EQ(Stored(SystemSetup::kVolumeReduction, p), reduction[p - 1]) << p;
  }
  EXPECT_TRUE(image.BlockValid(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize));

  // 15 ml in 40 s: 267 s per 100 ml, a warning, 250 on Ignore.
  cal.SetText(CalibrationField::Volume, 2, " 15");
  // Pump 2 now gives (4000 + 7) / 15 = 267, above 250, so a warning is raised and 250 is stored on
  // Ignore.
  ASSERT_EQ(cal.Save(), PumpCalibration::SaveResult::Saved);
  EXPECT_EQ(fx.warnings, QStringList{"Calibration more than 267 sec. for 100ml"});
  EXPECT_EQ(Stored(SystemSetup::kPumpMaxTime, 2), 250);
  // 400 ml in 10 s: 3 s per 100 ml, kept on Ignore.
  fx.warnings.clear();
  // Pump 4 gives (1000 + 200) / 400 = 3, low enough to warn, and 3 is kept. Pump 2's warning
  // repeats because its values are still out of range.
  cal.SetText(CalibrationField::Volume, 4, "400");
  ASSERT_EQ(cal.Save(), PumpCalibration::SaveResult::Saved);
  EXPECT_EQ(fx.warnings,
            QStringList({"Calibration more than 267 sec. for 100ml", "Calibration less only 3 sec. for 100ml"}));
  EXPECT_EQ(Stored(SystemSetup::kPumpMaxTime, 4), 3);
  // A time of nothing gives 0, stored as 1.
  cal.SetText(CalibrationField::Time, 4, "");
  // With no time, (0 + 200) / 400 = 0, which is stored as the minimum of 1.
  cal.Save();
  EXPECT_EQ(Stored(SystemSetup::kPumpMaxTime, 4), 1);
}

TEST_F(Calibration, AbortedSaveLeavesTheImageAsItWas) {
  cal.Load();
  cal.SetText(CalibrationField::Volume, 1, "163");
  cal.SetText(CalibrationField::StartDelay, 1, "1,2");
  cal.SetText(CalibrationField::Time, 3, " 40");
  cal.SetText(CalibrationField::Volume, 3, " 15");
  const ControllerImage before = image;
  // Ignored now answers false, so the first warning aborts Save. Pump 1's valid values, which come
  // before pump 3, are not written either.
  fx.ignore = false;
  EXPECT_EQ(cal.Save(), PumpCalibration::SaveResult::Aborted);
  EXPECT_EQ(fx.warnings.size(), 1);
  EXPECT_TRUE(image == before);
}

TEST_F(Calibration, PumpsNotCalibratedKeepTheirCapacity) {
  // A max time of 0 means no capacity. Save keeps the 0 but still stores the typed start delay.
  SetSetupByte(image, PumpField(SystemSetup::kPumpMaxTime, 5), 0);
  cal.Load();
  ASSERT_EQ(Text(CalibrationField::Volume, 5), "");
  cal.SetText(CalibrationField::StartDelay, 5, "0,8");
  ASSERT_EQ(cal.Save(), PumpCalibration::SaveResult::Saved);
  EXPECT_EQ(Stored(SystemSetup::kPumpMaxTime, 5), 0);
  EXPECT_EQ(Stored(SystemSetup::kStartDelayTime, 5), 8);
  // Still the expected 16 ml of 10 s at 60 s per 100 ml: not (1000 + 8) / 16 = 63,
  // and no drift however often it is saved.
  for (int round = 0; round < 3; ++round) {
    // Untouched pumps keep 60 through repeated load and save; the capacity is not rebuilt from the
    // rounded 16 ml.
    cal.Load();
    ASSERT_EQ(cal.Save(), PumpCalibration::SaveResult::Saved);
    EXPECT_EQ(Stored(SystemSetup::kPumpMaxTime, 1), 60);
    EXPECT_EQ(Stored(SystemSetup::kPumpMaxTime, 2), 60);
  }
  // Another volume typed in is a calibration.
  cal.SetText(CalibrationField::Volume, 1, " 17");
  // A retyped volume counts as a calibration: (1000 + 8) / 17 = 59.
  cal.Save();
  EXPECT_EQ(Stored(SystemSetup::kPumpMaxTime, 1), 59);
}

TEST(CalibrationNumbers, StartDelayTenthsAreExactDecimals) {
  const struct {
    const char *text;
    int tenths;
  } cases[] = {{"1,2", 12}, {"1.2", 12}, {"0,3", 3}, {"2,9", 29}, {"4", 40}, {",5", 5},
               {"1,29", 12}, {"", 0},   {"-1", 0},  {"1,2,3", 0}, {"a", 0}, {" 0,7", 7}};
  // StartDelayTenths truncates to tenths (1,29 gives 12), takes ',' or '.', and allows leading
  // blanks and a missing whole part. It gives 0 for empty, negative, doubled-separator or
  // non-numeric text.
  for (const auto &c : cases) EXPECT_EQ(PumpCalibration::StartDelayTenths(c.text), c.tenths) << c.text;
}

TEST(CalibrationNumbers, PointSeparatorPc) {
  ControllerImage image;
  ResetImage(image);
  SetSetupByte(image, PumpField(SystemSetup::kStartDelayTime, 1), 15);
  RecordingEffects fx;
  // With '.' as the decimal sign, a stored 15 shows as 1.5 and a typed 2,5 becomes 2.5.
  PumpCalibration cal(image, fx, '.');
  cal.Load();
  EXPECT_EQ(cal.Text(CalibrationField::StartDelay, 1), "1.5");
  cal.SetText(CalibrationField::StartDelay, 1, "2,5");
  cal.ExitField(CalibrationField::StartDelay, 1);
  EXPECT_EQ(cal.Text(CalibrationField::StartDelay, 1), "2.5");
  cal.Run(1);
  // Seven ticks at 0 ml and then one at 1 ml end the start delay at 7 ticks. This shows as 0.7 and
  // Save stores it as 7.
  for (int i = 0; i < 8; ++i) {
    cal.SetMeasuredVolume(i < 7 ? 0 : 1);
    cal.Tick(true, false);
  }
  EXPECT_EQ(cal.Text(CalibrationField::StartDelay, 1), "0.7");
  cal.Save();
  EXPECT_EQ(SetupByte(image, PumpField(SystemSetup::kStartDelayTime, 1)), 7);
}
