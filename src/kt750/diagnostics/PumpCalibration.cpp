/*
 * Runs the soap pump calibration and keeps its table of four text columns per pump. Load fills the
 * table from the image's system setup. Run starts one pump, and Tick then steps it through start
 * delay, calibrating and post delay while sending the outputs on every tick. Save writes the
 * capacities, start delays and reductions back and reseals the setup block. Every field change
 * goes through SetField, which reports it to CalibrationEffects only when the text actually
 * changes. The same effects object sends the requests, shows the state text and enables the
 * buttons.
 */
#include "diagnostics/PumpCalibration.h"

#include <cmath>

#include "app/Numbers.h"
#include "link/Commands.h"
#include "system/SetupFields.h"

namespace {
// Pumps are numbered from 1. Field does not check the number, so the public entry points must
// check it first.
bool ValidPump(int pump) { return pump >= 1 && pump <= PumpCalibration::kPumpCount; }

QString RightAligned(long value) { return QString::asprintf("%*li", PumpCalibration::kFieldWidth, value); }
}  // namespace

PumpCalibration::PumpCalibration(ControllerImage &image, CalibrationEffects &effects, QChar decimalSeparator)
    : image_(image), effects_(effects), separator_(decimalSeparator) {
  // Load never sets the Time column, so these defaults stay until the user edits them.
  time_ = {" 10", " 40", " 40", " 10", " 10"};
}

const std::array<QString, PumpCalibration::kPumpCount> &PumpCalibration::Column(CalibrationField field) const {
  switch (field) {
    case CalibrationField::StartDelay: return startDelay_;
    case CalibrationField::Time: return time_;
    case CalibrationField::Volume: return volume_;
    case CalibrationField::Reduction: break;
  }
  // Reduction, or any value the switch does not list, reads the reduction column.
  return reduction_;
}

QString &PumpCalibration::Field(CalibrationField field, int pump) {
  // The columns are members of a non-const object, so the const_cast lets one switch serve both
  // read and write access.
  return const_cast<QString &>(Column(field)[std::size_t(pump - 1)]);
}

QString PumpCalibration::Text(CalibrationField field, int pump) const {
  return ValidPump(pump) ? Column(field)[std::size_t(pump - 1)] : QString();
}

void PumpCalibration::SetText(CalibrationField field, int pump, const QString &text) {
  if (ValidPump(pump)) Field(field, pump) = text;
}

void PumpCalibration::SetField(CalibrationField field, int pump, const QString &text) {
  QString &f = Field(field, pump);
  // Writing the same text again raises no FieldChanged.
  if (f == text) return;
  f = text;
  effects_.FieldChanged(field, pump);
}

bool PumpCalibration::AcceptsKey(CalibrationField field, QChar key, QChar decimalSeparator) {
  if (key >= '0' && key <= '9') return true;
  // Only the start delay accepts a decimal separator: always a comma, plus the given separator.
  return field == CalibrationField::StartDelay && (key == ',' || key == decimalSeparator);
}

int PumpCalibration::StartDelayTenths(const QString &text) {
  QString t = text.trimmed();
  t.replace(',', '.');
  const int point = int(t.indexOf('.'));
  const QString whole = point < 0 ? t : t.left(point);
  const QString fraction = point < 0 ? QString() : t.mid(point + 1);
  for (QChar c : whole + fraction)
    if (!c.isDigit()) return 0;
  if (whole.isEmpty() && fraction.isEmpty()) return 0;
  // Only the first digit after the point counts, so a fraction of 75 adds 7 tenths.
  const long tenths = LeadingInteger(whole) * 10 + (fraction.isEmpty() ? 0 : fraction[0].digitValue());
  // The value is clamped to 0x7FFF. Save clamps it further.
  return tenths > 0x7FFF ? 0x7FFF : int(tenths);
}

QString PumpCalibration::TenthsText(int tenths) const {
  // For example, 25 tenths with a ',' separator gives "2,5".
  return QString("%1%2%3").arg(tenths / 10).arg(separator_).arg(tenths % 10);
}

int PumpCalibration::StoredMaxTime(int pump) const {
  return SetupByte(image_, PumpField(SystemSetup::kPumpMaxTime, pump));
}

void PumpCalibration::EnterField(CalibrationField field, int pump) {
  // Only Reduction strips its leading padding when the user enters the field.
  if (!ValidPump(pump) || field != CalibrationField::Reduction) return;
  QString t = Field(field, pump);
  int i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  SetField(field, pump, t.mid(i));
}

void PumpCalibration::ExitNumber(CalibrationField field, int pump) {
  long a = LeadingInteger(Field(field, pump));
  // A value below kMinimum triggers kVolumeNotice and is raised to kMinimum.
  if (a < kMinimum) {
    effects_.Notice(kVolumeNotice);
    a = kMinimum;
  }
  SetField(field, pump, RightAligned(a));
  if (field != CalibrationField::Time) return;
  // The expected volume at the stored capacity; none without one.
  const int maxTime = StoredMaxTime(pump);
  // A stored capacity of 0 would divide by zero, so the volume is left blank.
  if (maxTime == 0) {
    SetField(CalibrationField::Volume, pump, QString());
    return;
  }
  // The expected volume is Time × 100 / capacity. For example, 40 s at 20 gives 200 ml. The nested
  // call then applies the minimum and alignment, and it stops there because the field is Volume.
  SetField(CalibrationField::Volume, pump, QString::number(a * 100 / maxTime));
  ExitNumber(CalibrationField::Volume, pump);
}

void PumpCalibration::ExitField(CalibrationField field, int pump) {
  if (!ValidPump(pump)) return;
  switch (field) {
    case CalibrationField::Time:
    case CalibrationField::Volume: ExitNumber(field, pump); break;
    // Reduction is only right-aligned. It has no minimum and triggers no notice.
    case CalibrationField::Reduction: SetField(field, pump, RightAligned(LeadingInteger(Field(field, pump)))); break;
    case CalibrationField::StartDelay: {
      QString t = Field(field, pump);
      int i = 0;
      while (i < t.size() && t[i] == ' ') ++i;
      t = t.mid(i);
      long v = 0;
      if (!t.isEmpty()) {
        // A separator other than '.' or ',' is replaced by '.' before conversion.
        if (separator_ != '.' && separator_ != ',') t.replace(separator_, '.');
        v = TenthsFromText(t);
        // A delay of 100 tenths or more is set to kMaxStartDelayTenths.
        if (v >= 100) v = kMaxStartDelayTenths;
        if (v < 0) v = 0;
      }
      // A blank field becomes 0 tenths, shown as "0" followed by the separator and "0".
      SetField(field, pump, TenthsText(int(v)));
      break;
    }
  }
}

void PumpCalibration::Load() {
  for (int p = 1; p <= kPumpCount; ++p) {
    SetField(CalibrationField::StartDelay, p,
             TenthsText(SetupByte(image_, PumpField(SystemSetup::kStartDelayTime, p))));
    const int maxTime = StoredMaxTime(p);
    if (maxTime != 0) {
      // The expected volume comes from the current Time text, because Time is not stored in the
      // image.
      SetField(CalibrationField::Volume, p, QString::number(LeadingInteger(Field(CalibrationField::Time, p)) * 100 / maxTime));
      ExitNumber(CalibrationField::Volume, p);
    } else {
      SetField(CalibrationField::Volume, p, QString());
    }
    SetField(CalibrationField::Reduction, p,
             QString::number(SetupByte(image_, PumpField(SystemSetup::kVolumeReduction, p))));
    ExitField(CalibrationField::Reduction, p);
  }
  state_ = CalibrationState::Ready;
}

bool PumpCalibration::Run(int pump) {
  if (!ValidPump(pump)) return false;
  // Both buttons stay off until Stop is called, until the post delay ends (Save), or until a flush
  // ends (Run).
  effects_.SetRunEnabled(false);
  effects_.SetSaveEnabled(false);
  pump_ = pump;
  // The controller's flow counter is reset before the first phase begins.
  effects_.Send(ResetFlowCounterPayload());
  state_ = CalibrationState::StartDelay;
  countdown_ = kPhaseTicks;
  startDelayTicks_ = 0;
  measuredVolume_ = 0;
  effects_.ShowFlowVolume("0");
  return true;
}

void PumpCalibration::Flush() {
  state_ = CalibrationState::DrainFlush;
  countdown_ = kFlushTicks;
}

void PumpCalibration::Stop() {
  // All outputs are switched off only if something is running: water fill, or any state other than
  // Ready or Calibrated.
  if (waterFillActive_ || (state_ != CalibrationState::Ready && state_ != CalibrationState::Calibrated)) {
    state_ = CalibrationState::Ready;
    waterFillActive_ = false;
    effects_.Send(SetOutputsPayload(OutputBytes{}));
  }
  effects_.SetRunEnabled(true);
  effects_.SetSaveEnabled(true);
}

void PumpCalibration::Tick(bool waterLow, bool waterHigh) {
  OutputBytes out{};
  // The countdown drops before the state is checked, so a phase of N ticks ends on the Nth tick.
  if (countdown_ > 0) --countdown_;
  const IOOutput pumpOutput = IOOutput(OutSoapPump1 + pump_ - 1);
  // The bypass and machine valve 1 stay open in every pumping phase.
  auto line = [&out] {
    SetOutputBit(out, OutByPass, true);
    SetOutputBit(out, OutMachineValve1, true);
  };
  switch (state_) {
    case CalibrationState::Ready: effects_.ShowState("Ready"); break;
    case CalibrationState::StartDelay:
      line();
      SetOutputBit(out, pumpOutput, true);
      // The start delay ends when flow reaches kFlowStartVolume or the time runs out. The counted
      // 100 ms ticks become the measured delay in tenths.
      if (countdown_ > 0 && measuredVolume_ < kFlowStartVolume) {
        ++startDelayTicks_;
        effects_.ShowState(QString::asprintf("Start delay,  timer:  %.1f [s]", countdown_ * 0.1));
      } else {
        SetField(CalibrationField::StartDelay, pump_, TenthsText(startDelayTicks_));
        // Time is in seconds, so "40" gives 400 ticks.
        countdown_ = int(LeadingInteger(Field(CalibrationField::Time, pump_))) * 10;
        if (countdown_ < 0) countdown_ = 0;
        state_ = CalibrationState::Calibrating;
      }
      break;
    case CalibrationState::Calibrating:
      line();
      if (countdown_ > 0) {
        SetOutputBit(out, pumpOutput, true);
        effects_.ShowState(
            QString::asprintf("Calibrate pump %d,  timer:  %.1f [s]", pump_, countdown_ * 0.1));
      } else {
        // The volume is rounded to the nearest ml, while volumeAtEnd_ keeps the exact reading for
        // the post delay.
        SetField(CalibrationField::Volume, pump_, QString::number(long(measuredVolume_ + 0.5)));
        ExitNumber(CalibrationField::Volume, pump_);
        volumeAtEnd_ = measuredVolume_;
        countdown_ = kPhaseTicks;
        state_ = CalibrationState::PostDelay;
      }
      break;
    case CalibrationState::PostDelay:
      // The pump is off but the line stays open, so liquid still in transit is measured.
      line();
      if (countdown_ > 0) {
        effects_.ShowState(QString::asprintf("Post delay,  timer:  %.1f [s]", countdown_ * 0.1));
      } else {
        // The reduction is the volume that arrived after the pump stopped. For example, 103.4 ml
        // at the end and 108.0 ml later give 4.6, rounded to 5.
        const double reduction = measuredVolume_ - volumeAtEnd_;
        SetField(CalibrationField::Reduction, pump_, QString::number(long(std::trunc(reduction + 0.5))));
        ExitField(CalibrationField::Reduction, pump_);
        effects_.ShowState(
            QString::asprintf("Pump %d calibrated, Volume :  %.1f [ml] - Ready", pump_, volumeAtEnd_));
        state_ = CalibrationState::Calibrated;
        effects_.SetSaveEnabled(true);
      }
      break;
    case CalibrationState::Calibrated: break;
    case CalibrationState::DrainFlush:
      if (countdown_ > 0) {
        SetOutputBit(out, OutDrainFlush, true);
        // The water pump runs only until the last kFlushValveOnlyTicks ticks, which keep just the
        // valve open.
        if (countdown_ > kFlushValveOnlyTicks) SetOutputBit(out, OutWaterPump, true);
        effects_.ShowState(QString::asprintf("Drain flush,  timer:  %.1f [s]", countdown_ * 0.1));
      } else {
        state_ = CalibrationState::Ready;
        effects_.SetRunEnabled(true);
      }
      break;
  }
  // An empty water tank is filled whatever runs.
  waterFillActive_ = !waterLow && !waterHigh;
  if (waterFillActive_) SetOutputBit(out, OutWaterIn, true);
  // SetOutputs goes out on every tick, with all outputs off when nothing set a bit.
  effects_.Send(SetOutputsPayload(out));
}

PumpCalibration::SaveResult PumpCalibration::Save() {
  // Every answer first: an Abort leaves the image as it was.
  std::array<int, kPumpCount> maxTime{};
  for (int p = 1; p <= kPumpCount; ++p) {
    const long t = LeadingInteger(Field(CalibrationField::Time, p));
    const long v = LeadingInteger(Field(CalibrationField::Volume, p));
    const int stored = StoredMaxTime(p);
    // No volume, or still the one expected from the stored capacity: the
    // pump was not calibrated and keeps its capacity (recomputing it from
    // the rounded expected volume would move it a little on every save).
    if (v <= 0 || (stored != 0 && t * 100 / stored == v)) {
      maxTime[std::size_t(p - 1)] = stored;
      continue;
    }
    // This gives seconds per 100 ml, rounded. For example, t=40 and v=150 give (4000+75)/150 = 27.
    long r = (t * 100 + v / 2) / v;
    // A rate outside the allowed range asks the user, and Ignored returning true means the save
    // goes on.
    if (r < kMinSecondsPer100ml) {
      if (!effects_.Ignored(QString::asprintf("Calibration less only %i sec. for 100ml", int(r))))
        return SaveResult::Aborted;
      // The rate is kept at 1 or above, because a capacity of 0 means none and would blank the
      // volume on Load.
      if (r <= 0) r = 1;
    } else if (r > kMaxSecondsPer100ml) {
      if (!effects_.Ignored(QString::asprintf("Calibration more than %i sec. for 100ml", int(r))))
        return SaveResult::Aborted;
      r = kMaxSecondsPer100ml;
    }
    maxTime[std::size_t(p - 1)] = int(r);
  }
  for (int p = 1; p <= kPumpCount; ++p) {
    // Capacities are written only once every pump has passed, so an abort never leaves some pumps
    // written and others not.
    SetSetupByte(image_, PumpField(SystemSetup::kPumpMaxTime, p), std::uint8_t(maxTime[std::size_t(p - 1)]));
    int tenths = StartDelayTenths(Field(CalibrationField::StartDelay, p));
    // The start delay is clamped so it fits the stored byte.
    if (tenths > kMaxStartDelayTenths) tenths = kMaxStartDelayTenths;
    SetSetupByte(image_, PumpField(SystemSetup::kStartDelayTime, p), std::uint8_t(tenths));
  }
  for (int p = 1; p <= kPumpCount; ++p) {
    long reduction = LeadingInteger(Field(CalibrationField::Reduction, p));
    // The reduction is clamped to 0..kMaxVolumeReduction before it is narrowed to a byte.
    if (reduction < 0) reduction = 0;
    if (reduction > kMaxVolumeReduction) reduction = kMaxVolumeReduction;
    SetSetupByte(image_, PumpField(SystemSetup::kVolumeReduction, p), std::uint8_t(reduction));
  }
  // Sealed at once, so that an image saved before the system setup editor
  // stores it again still passes its check.
  image_.SealBlock(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize);
  return SaveResult::Saved;
}
