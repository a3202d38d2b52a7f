// The I/O test on arbitrary reply frames: the decoders, the monitor's
// display state, the status report and the calibration that follows the
// measured volume must stay inside the bytes they are given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "diagnostics/IOTestMonitor.h"
#include "diagnostics/PumpCalibration.h"
#include "diagnostics/StatusReport.h"
#include "check/ImageCheck.h"

namespace {
class NoEffects : public CalibrationEffects {
 public:
  void Send(const QByteArray &payload) override {
    if (payload.isEmpty() || payload.size() > 14) __builtin_trap();
  }
  void ShowState(const QString &) override {}
  void ShowFlowVolume(const QString &) override {}
  void FieldChanged(CalibrationField, int pump) override {
    if (pump < 1 || pump > 5) __builtin_trap();
  }
  void SetRunEnabled(bool) override {}
  void SetSaveEnabled(bool) override {}
  void Notice(const QString &) override {}
  bool Ignored(const QString &) override { return true; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static ControllerImage image = [] {
    ControllerImage i;
    ResetImage(i);
    return i;
  }();
  ControllerImage work = image;
  NoEffects effects;
  PumpCalibration calibration(work, effects);
  calibration.Load();
  IOTestMonitor monitor;
  monitor.FlowMeterCount = 102;
  monitor.AnalogPressureLevel = 25;
  if (size > 0) {
    monitor.FlowMeterCount = data[0];
    calibration.Run(1 + data[0] % 5);
  }
  // Frames: a length byte, then that many bytes (each in its own buffer, so
  // a read past its end is seen).
  std::size_t i = size > 0 ? 1 : 0;
  while (i < size) {
    const std::size_t n = std::min<std::size_t>(data[i], size - i - 1);
    std::vector<std::uint8_t> frame(data + i + 1, data + i + 1 + n);
    i += 1 + n;
    const std::uint8_t *bytes = frame.empty() ? nullptr : frame.data();
    if (monitor.HandleReplyFrame(bytes, int(n)) == IOTestMonitor::ReplyStatus) {
      calibration.SetMeasuredVolume(monitor.MeasuredVolume);
      StatusReportLines(monitor.Status, {}, monitor.FlowMeterCount);
    }
    monitor.Tick();
    calibration.Tick(monitor.Status.WaterLow(), monitor.Status.WaterHigh());
  }
  calibration.Save();
  return 0;
}
