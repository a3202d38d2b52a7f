/*
 * Builds the data log export text. It starts with a header giving the serial number, date,
 * hardware and software versions and the chosen range. Then, for each machine and once for all
 * machines, it adds wash counts, per-input trigger counts and pump volumes, summed by SumDataLog
 * over the range's slots. Lines are semicolon-separated with fixed-width fields and CR LF endings.
 * Names are converted to CP1252 bytes.
 */
#include "logs/DataLogExport.h"

#include "app/ReportFormat.h"
#include "editing/MachineRecord.h"
#include "image/Cp1252.h"
#include "logs/DataLogSums.h"
#include "system/SystemSetup.h"

namespace {
// Appends a formatted text; the format's "\n" is written as CR LF (a stored
// text keeps its bytes). `commas` turns every full stop of the formatted text
// into a comma.
void Add(QByteArray &out, const char *format, std::initializer_list<FormatArg> args = {}, bool commas = false) {
  QByteArray text = FormatBytes(QByteArray(format).replace("\n", "\r\n").constData(), args);
  // The replacement covers the whole formatted line, including any full stop inside a pump name.
  if (commas) text.replace('.', ',');
  out += text;
}

const char *const kTriggerHeading =
    "\n                 ; Trigger/Program;   Color;   White;    Wool;    ZENO;     SUM;\n";
const char *const kPumpHeading =
    "\n                 ;    Pump/Program;   Color;   White;    Wool;    ZENO;     SUM;\n";
const char *const kTriggerRow = "                 ;%16s;%8d;%8d;%8d;%8d;%8d;\n";
const char *const kPumpRow = "                 ;%16s;%8.3f;%8.3f;%8.3f;%8.3f;%8.3f;\n";

void Washes(QByteArray &out, const DataLogSums &s) {
  Add(out, "                 ;      Total wash;%8d;\n", {s.TotalWashes()});
  Add(out, "                 ;    without soap;%8d;\n", {s.washesWithoutSoap});
}

// Trigger input n (1..6) in the rows Color..SUM; zeros for any other n.
void TriggerRow(QByteArray &out, const QByteArray &label, const DataLogSums &s, int n) {
  const bool used = n >= 1 && n <= DataLog::kTriggerInputs;
  // Rows 0 to 4 follow the heading's Color, White, Wool, ZENO and SUM; an input outside
  // 1..kTriggerInputs prints 0 in every column.
  auto v = [&](int row) { return used ? s.trigger[row][n - 1] : 0; };
  Add(out, kTriggerRow, {label, v(0), v(1), v(2), v(3), v(4)});
}

void PumpRows(QByteArray &out, const DataLogSums &s, const std::array<QByteArray, DataLog::kPumps> &pumpNames) {
  for (int p = 1; p <= DataLog::kPumps; ++p) {
    // Volumes are divided by 1000 and printed with a comma: 1500 becomes "   1,500".
    auto l = [&](int row) { return s.volume[row][p - 1] / 1000.0; };
    Add(out, kPumpRow, {pumpNames[p - 1], l(0), l(1), l(2), l(3), l(4)}, true);
  }
}

// The all-machines label of trigger input n: the name every machine that
// uses the input gives it, else "   Trigger no. n".
QByteArray AllMachinesLabel(const ControllerImage &image, int n) {
  QByteArray label;
  const QByteArray numbered = FormatBytes("   Trigger no. %d", {n});
  for (int m = 1; m <= Region::kMachineCount; ++m) {
    const MachineRecord r(image, m);
    for (int row = 1; row <= Machine::kTriggerCount; ++row) {
      if (r.TriggerInput(row) != n) continue;
      const QByteArray name = ToCp1252(r.InputName(row));
      // The first machine using input n sets the label; any other machine naming it differently
      // turns it into the numbered label.
      if (label.isEmpty())
        label = name;
      else if (label != name)
        label = numbered;
      // Only a machine's first row mapped to input n counts.
      break;
    }
  }
  // When no machine uses input n, the numbered label is used.
  return label.isEmpty() ? numbered : label;
}
}  // namespace

QByteArray DataLogExportSerial(const ControllerImage &image) {
  // An image with software version 0.0 is labelled "New " instead of showing its serial number.
  if (image.Byte(Region::kSoftwareMajor) == 0 && image.Byte(Region::kSoftwareMinor) == 0) return "New ";
  return ToCp1252(image.Text(Region::kSerialNumber, Region::kSerialNumberWidth));
}

QString DataLogExportFileName(const ControllerImage &image, const QDate &today) {
  QString base = FromCp1252(DataLogExportSerial(image));
  // Slashes and backslashes become underscores so the serial cannot add path parts; the name is
  // the serial, "_DataLog_", year, month and day joined by hyphens, then ".txt".
  base.replace('/', '_').replace('\\', '_');
  return QString::asprintf("%s_DataLog_%02i-%02i-%02i", qUtf8Printable(base), today.year(), today.month(),
                           today.day()) +
         ".txt";
}

std::array<QByteArray, DataLog::kPumps> StoredPumpNames(const ControllerImage &image) {
  std::array<QByteArray, DataLog::kPumps> names;
  for (int p = 1; p <= DataLog::kPumps; ++p) names[p - 1] = ToCp1252(PumpName(image, p));
  return names;
}

QByteArray DataLogExport(const ControllerImage &image, const DataLogExportRange &range, const QDate &today,
                         const std::array<QByteArray, DataLog::kPumps> &pumpNames) {
  QByteArray out;
  // An invalid range gives an empty result with no header.
  if (!range.Valid()) return out;
  // Both ends are turned into slots counted from range.oldest before summing.
  const int fromSlot = SlotOfPosition(range.oldest, range.fromPosition);
  const int toSlot = SlotOfPosition(range.oldest, range.toPosition);

  Add(out, "KT750 data export;\n");
  Add(out, "\n");
  Add(out, "           Serial;          \"%4s\";\n", {DataLogExportSerial(image)});
  Add(out, "             Date;      %02i-%02i-%02i;\n", {today.year(), today.month(), today.day()});
  Add(out, "     H.W. version;%16d;\n", {image.Byte(Region::kHardwareVersion)});
  Add(out, "     S.W. version;%14d.%d;\n", {image.Byte(Region::kSoftwareMajor), image.Byte(Region::kSoftwareMinor)});
  // An empty range text is shown as "-".
  Add(out, "\n             From;%16s;\n", {range.fromText.isEmpty() ? QByteArray("-") : range.fromText});
  Add(out, "               To;%16s;\n", {range.toText.isEmpty() ? QByteArray("-") : range.toText});

  for (int m = 1; m <= Region::kMachineCount; ++m) {
    const MachineRecord r(image, m);
    const DataLogSums s = SumDataLog(image, fromSlot, toSlot, m);
    Add(out, "\n");
    Add(out, "**** Machine ****;%16d;\n", {m});
    Washes(out, s);
    Add(out, kTriggerHeading);
    for (int row = 1; row <= Machine::kTriggerCount; ++row)
      TriggerRow(out, ToCp1252(r.InputName(row)), s, r.TriggerInput(row));
    Add(out, kPumpHeading);
    PumpRows(out, s, pumpNames);
  }

  // The all-machines block passes 0 as the machine to SumDataLog.
  const DataLogSums all = SumDataLog(image, fromSlot, toSlot, 0);
  Add(out, "\n");
  Add(out, "**** Machine ****;             All;\n");
  Washes(out, all);
  Add(out, kTriggerHeading);
  // The all-machines block lists trigger inputs 1 to 5, each under its AllMachinesLabel.
  for (int n = 1; n <= 5; ++n) TriggerRow(out, AllMachinesLabel(image, n), all, n);
  Add(out, kPumpHeading);
  PumpRows(out, all, pumpNames);
  return out;
}
