#pragma once
// The laundry plant behind the simulated main unit: five dosing pumps with a
// true capacity, a start delay until their liquid reaches the flow meter and
// an after-run when they stop; the flow meter on the by-pass; the water tank
// with its two level switches, filled by the water-in valve and emptied by
// the water pump; trigger inputs of the active machines that pulse now and
// then; a GSM signal and an analog pressure that move slowly; and switches
// for driver warnings, pump alarms and the other fault inputs. Everything
// follows the main unit's outputs and virtual time: the same seed and the
// same commands at the same times give the same answers.
#include <QByteArray>
#include <QStringList>
#include <array>
#include <cstdint>
#include <random>

#include "diagnostics/IOStatus.h"

class Plant {
 public:
  struct Pump {
    double secondsPer100ml;  // capacity
    double startDelay;       // s from start until liquid reaches the flow meter
    double afterRunMl;       // ml that still pass the meter after a stop
  };
  // Ranges the seed draws from.
  static constexpr double kMinSecondsPer100ml = 5.5, kMaxSecondsPer100ml = 8.0;
  static constexpr double kMinStartDelay = 0.2, kMaxStartDelay = 2.4;
  static constexpr double kMinAfterRun = 1.0, kMaxAfterRun = 8.0;
  // The after-run leaves the line with this time constant (s).
  static constexpr double kAfterRunSeconds = 0.25;
  // Water tank (litres): switch levels, flows of the valve and the pump.
  static constexpr double kTankLitres = 100, kLowMark = 20, kHighMark = 80;
  static constexpr double kFillLitresPerSecond = 0.8, kDrainLitresPerSecond = 1.5;

  explicit Plant(std::uint32_t seed = 750);
  // Draws new pumps, tank level, signals and trigger timing from the seed.
  void Seed(std::uint32_t seed);

  // The controller's settings the plant follows: FlowMeterCount (pulses per
  // litre / 100) and MachineActiveMask.
  void Configure(int flowMeterCount, std::uint8_t activeMachines);
  // The outputs as SetOutputs gives them (from the plant's present time).
  void SetOutputs(const OutputBytes &outputs);
  const OutputBytes &Outputs() const { return outputs_; }
  // Moves the plant to nowMs (never backwards).
  void Advance(qint64 nowMs);
  qint64 Now() const { return nowMs_; }

  void ResetFlowCounter() { pulses_ = 0; }
  std::uint16_t FlowCounter() const;
  // ml that have passed the flow meter since construction.
  double FlowedMl() const { return flowedMl_; }
  double TankLevel() const { return tank_; }
  bool WaterLow() const { return tank_ >= kLowMark; }
  bool WaterHigh() const { return tank_ >= kHighMark; }
  int GsmQuality() const { return gsm_; }
  int AnalogPressure() const { return int(pressure_ + 0.5); }
  // Trigger inputs (bits 0..5) of machine 1..8 now, and every input that
  // was on since the last ResetTriggerLocks of that machine.
  std::uint8_t TriggerInputs(int machine) const;
  std::uint8_t TriggerLocks(int machine) const;
  void ResetTriggerLocks(int machine);

  // The status reply's payload (code 0x41 first), long or short form.
  QByteArray StatusPayload() const;

  // The pumps, drawn from the seed; a test may set its own.
  std::array<Pump, 5> pumps{};

  // Switches a fault on by its name: "short-status", "fuse", "extern-alarm",
  // "pump-alarm-P", "soap-low-P" (P 1..5), "driver-water-in",
  // "driver-by-pass", "driver-drain-flush", "driver-valve-M" (M 1..8).
  // False for a name it does not know.
  bool SetFault(const QString &name);
  static QStringList FaultNames();

  // Fault switches.
  bool shortStatus = false;        // answer the 13-byte form
  bool fuseBroken = false;
  bool externAlarm = false;
  std::uint8_t pumpAlarms = 0;     // bits 0..4 pumps 1..5
  std::uint8_t soapLow = 0x04;     // bits 0..4: that pump's container is low
  // Outputs whose driver reports a warning (water-in, by-pass, drain flush,
  // machine valves; others have no driver status).
  std::array<bool, kIOOutputCount> driverWarning{};

 private:
  struct PumpState {
    bool on = false;
    double onSince = 0;       // s
    bool flowed = false;      // liquid reached the meter in this run
    double afterRunLeft = 0;  // ml still to come after a stop
  };
  void Step(double t0, double t1);
  void NextTrigger(int machine);
  double Uniform(double lo, double hi);

  std::mt19937 random_;
  OutputBytes outputs_{};
  qint64 nowMs_ = 0;
  int flowMeterCount_ = 102;
  std::uint8_t activeMachines_ = 0xFF;
  std::array<PumpState, 5> state_{};
  double pulses_ = 0;
  double flowedMl_ = 0;
  double tank_ = 50;
  int gsm_ = 21;
  double pressure_ = 61;
  double pressureDrift_ = 0;
  qint64 nextSignalMs_ = 0;
  // Per machine: the input that is on (0 none), and when that changes.
  std::array<int, 8> triggerInput_{};
  std::array<qint64, 8> triggerChangeMs_{};
  std::array<std::uint8_t, 8> triggerLocks_{};
};
