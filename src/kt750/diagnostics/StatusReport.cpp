/*
 * Turns one status reply into the I/O test window's caption/value lines, in the window's group
 * order: five pump groups, then water, alarm, fuse, flow, by-pass, volume, the eight machine
 * valves, drain flush, GSM signal and the two pressure inputs. Outputs pass through Output, which
 * adds the driver warning; plain inputs pass through OnOff.
 */
#include "diagnostics/StatusReport.h"

namespace {
QString OnOff(bool on) { return on ? "On" : "Off"; }

QString Output(const StatusReply &r, IOOutput o) {
  const int state = r.OutputState(o);
  // The kToggleOn bit of the output state picks On or Off, and the kToggleWarning bit adds the
  // suffix, so "On (driver warning)" is possible.
  return OnOff(state & kToggleOn) + (state & kToggleWarning ? " (driver warning)" : "");
}
}  // namespace

QStringList StatusReportLines(const StatusReply &r, const QStringList &pumpNames, int flowMeterCount) {
  QStringList lines;
  auto line = [&lines](const QString &caption, const QString &value) { lines << caption + ": " + value; };
  for (int p = 1; p <= 5; ++p) {
    // A list shorter than five, or an empty name, falls back to "Pump n".
    QString name = p <= pumpNames.size() ? pumpNames[p - 1] : QString();
    if (name.isEmpty()) name = QString("Pump %1").arg(p);
    line(name + " State", Output(r, IOOutput(OutSoapPump1 + p - 1)));
    line(name + " Level", OnOff(r.SoapLevel(p)));
    line(name + " Alarm", OnOff(r.PumpAlarm(p)));
  }
  line("Water pump", Output(r, OutWaterPump));
  line("Water input", Output(r, OutWaterIn));
  line("Alarm", Output(r, OutAlarm));
  line("Water low", OnOff(r.WaterLow()));
  line("Water high", OnOff(r.WaterHigh()));
  line("Fuse test", r.FuseGood() ? "OK" : "Fail");
  line("Extern alarm", r.longForm ? (r.ExternAlarm() ? "ON" : "Off") : "-");
  line("Signal", OnOff(r.FlowSignal()));
  line("By-pass", Output(r, OutByPass));
  line("Volume", flowMeterCount < 0 ? QString("????") : FlowVolumeText(r.FlowCounter(), flowMeterCount));
  for (int m = 1; m <= 8; ++m) line(QString("Machine %1").arg(m), Output(r, IOOutput(OutMachineValve1 + m - 1)));
  line("Drain flush", Output(r, OutDrainFlush));
  line("Signal level", GsmSignalText(r.GsmQuality()));
  line("Digital", OnOff(r.DigitalPressure()));
  line("Analog", r.longForm ? QString::asprintf("%2.2f bar", AnalogPressureBar(r.AnalogPressure())) : "-");
  return lines;
}
