#pragma once
// Pump calibration: runs one pump for a set time through the by-pass,
// watches the flow volume of the status replies and turns the measurement
// into the pump's start delay, capacity (seconds per 100 ml) and volume
// reduction. A state machine driven by the I/O test's 100 ms ticks and by
// the status replies; it holds the texts of the calibration fields, reports
// what it shows and sends through CalibrationEffects, and writes the
// system setup block on Save. No timer, no widget.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <array>

#include "diagnostics/IOStatus.h"
#include "image/ControllerImage.h"
#include "system/SystemSetup.h"

enum class CalibrationState { Ready, StartDelay, Calibrating, PostDelay, Calibrated, DrainFlush };

// The four fields of each pump's row.
enum class CalibrationField {
  StartDelay,  // PumpStartDelay: seconds with one decimal
  Time,        // PumpCalibrationTime: whole seconds
  Volume,      // CalibrationVolume: whole ml
  Reduction,   // VolumeReduction: whole ml
};

class CalibrationEffects {
 public:
  virtual ~CalibrationEffects() = default;
  virtual void Send(const QByteArray &payload) = 0;
  // The status text (CalibrateStateLabel1).
  virtual void ShowState(const QString &text) = 0;
  // The flow volume label (the run resets it to "0").
  virtual void ShowFlowVolume(const QString &text) = 0;
  // The calibration changed the text of a field.
  virtual void FieldChanged(CalibrationField field, int pump) = 0;
  virtual void SetRunEnabled(bool enabled) = 0;  // the five Run buttons
  virtual void SetSaveEnabled(bool enabled) = 0;
  // A notice (OK / Ignore); the window stops its timer while it shows.
  virtual void Notice(const QString &text) = 0;
  // A warning with Abort and Ignore; true when Ignore was pressed.
  virtual bool Ignored(const QString &text) = 0;
};

class PumpCalibration {
 public:
  static constexpr int kPumpCount = SystemSetup::kPumpCount;
  // Every field takes at most three characters.
  static constexpr int kFieldWidth = 3;
  // Calibration time and volume are at least this.
  static constexpr int kMinimum = 5;
  // The start delay phase lasts at most, and the post delay exactly, 3.0 s.
  static constexpr int kPhaseTicks = 30;
  // The start delay is over once this volume (ml) has flowed.
  static constexpr double kFlowStartVolume = 0.5;
  // The drain flush: 23 s, the water pump running while more than 3 s are left.
  static constexpr int kFlushTicks = 230;
  static constexpr int kFlushValveOnlyTicks = 30;
  // Limits of the stored values.
  static constexpr int kMaxStartDelayTenths = 99;
  static constexpr int kMaxVolumeReduction = 250;
  static constexpr int kMinSecondsPer100ml = 5;
  static constexpr int kMaxSecondsPer100ml = 250;

  static constexpr const char *kVolumeNotice = "Calibration volume less than 5 [ml]";

  PumpCalibration(ControllerImage &image, CalibrationEffects &effects, QChar decimalSeparator = ',');

  // The decimal separator of the PC (start delays).
  QChar DecimalSeparator() const { return separator_; }
  void SetDecimalSeparator(QChar separator) { separator_ = separator; }

  // Field texts as the edits show them (pump 1..5).
  QString Text(CalibrationField field, int pump) const;
  // A user edit: the text as typed, nothing validated yet.
  void SetText(CalibrationField field, int pump, const QString &text);
  // Entering a field: the volume reduction drops its leading blanks.
  void EnterField(CalibrationField field, int pump);
  // Leaving a field, or Enter in it.
  void ExitField(CalibrationField field, int pump);
  // The keys a field takes (besides Backspace and Enter): digits, and in the
  // start delay the comma and the PC's decimal separator.
  static bool AcceptsKey(CalibrationField field, QChar key, QChar decimalSeparator);

  // Fills the start delay, volume and reduction fields from the image and
  // makes the state Ready.
  void Load();
  // Starts the calibration of a pump (1..5); false for another number.
  bool Run(int pump);
  // The drain flush, at any time.
  void Flush();
  // StopCalibration: ends a run or flush (Calibrated stays) with all outputs
  // off, and enables Run and Save.
  void Stop();
  // One 100 ms tick; waterLow / waterHigh: the level inputs as shown. Ends
  // by sending SetOutputs.
  void Tick(bool waterLow, bool waterHigh);
  // The flow volume of the latest status reply.
  void SetMeasuredVolume(double ml) { measuredVolume_ = ml; }

  enum class SaveResult { Saved, Aborted };
  // Writes the capacity, start delay and volume reduction of the five pumps
  // into the system setup block (and reseals it). Asks before storing a
  // capacity outside 5..250 s per 100 ml; Abort leaves the image as it was.
  SaveResult Save();

  CalibrationState State() const { return state_; }
  int CalibratedPump() const { return pump_; }
  int Countdown() const { return countdown_; }
  int StartDelayTicks() const { return startDelayTicks_; }
  double MeasuredVolume() const { return measuredVolume_; }
  double VolumeAtEnd() const { return volumeAtEnd_; }
  bool WaterFillActive() const { return waterFillActive_; }

  // Tenths of a second in a start delay text (either decimal sign), the
  // fraction after the first decimal dropped; 0 when it is no number.
  static int StartDelayTenths(const QString &text);

 private:
  const std::array<QString, kPumpCount> &Column(CalibrationField field) const;
  QString &Field(CalibrationField field, int pump);
  void SetField(CalibrationField field, int pump, const QString &text);
  void ExitNumber(CalibrationField field, int pump);
  QString TenthsText(int tenths) const;
  int StoredMaxTime(int pump) const;

  ControllerImage &image_;
  CalibrationEffects &effects_;
  QChar separator_;
  std::array<QString, kPumpCount> startDelay_, time_, volume_, reduction_;

  CalibrationState state_ = CalibrationState::Ready;
  int pump_ = 1;
  int countdown_ = 0;
  int startDelayTicks_ = 0;
  double measuredVolume_ = 0;
  double volumeAtEnd_ = 0;
  bool waterFillActive_ = false;
};
