/*
 * Builds the configuration export report from the image alone. Identity, System and one
 * MachineSection per machine each append to a shared Report, in that order, and the result is its
 * byte buffer. Numbers come from fixed offsets into the system setup block or from MachineRecord
 * getters. Texts are converted to CP1252 bytes and put into right-aligned printf-style columns.
 */
#include "editing/ConfigExport.h"

#include "app/ReportFormat.h"
#include "editing/MachineRecord.h"
#include "image/Cp1252.h"
#include "system/SystemSetup.h"

using namespace SystemSetup;

namespace {
// Report lines are written with "\n" as in their formats; the file has CR LF.
// Only the formats' line ends become CR LF: a stored text keeps its bytes.
QByteArray CrLf(const char *format) { return QByteArray(format).replace("\n", "\r\n"); }

// Gathers the report bytes in append order; each Add formats one piece and appends it directly to
// the buffer.
class Report {
 public:
  void Add(const char *format, std::initializer_list<FormatArg> args = {}) {
    bytes_ += FormatBytes(CrLf(format).constData(), args);
  }
  // A formatted piece whose points become commas.
  void AddWithCommas(const char *format, std::initializer_list<FormatArg> args) {
    // The comma replacement runs over the whole formatted piece, arguments included, so 2.5
    // printed as "%8.1f" becomes "     2,5".
    bytes_ += FormatBytes(CrLf(format).constData(), args).replace('.', ',');
  }
  QByteArray bytes() const { return bytes_; }

 private:
  QByteArray bytes_;
};

const char *YesNo(bool b) { return b ? "Yes" : "No"; }
// The blank before "No" makes it as wide as "Yes", so the keyboard columns stay aligned after a
// bare "%s".
const char *KeyYesNo(bool b) { return b ? "Yes" : " No"; }
QByteArray Stored(const QString &text) { return ToCp1252(text); }

// A trigger's input as the report judges it: above 6 is no input.
int Input(const MachineRecord &r, int trigger) { return r.TriggerInputShown(trigger); }

// The header block: a title line, then the given date as year-month-day, the serial (or "New"),
// and the hardware and software version bytes.
void Identity(Report &rep, const ControllerImage &image, const QDate &today) {
  rep.Add("KT750 cfg. export;\n");
  rep.Add("\n             Date;      %02i-%02i-%02i;\n", {today.year(), today.month(), today.day()});
  rep.Add("           Serial;          \"%4s\";\n", {ConfigurationExportSerial(image)});
  rep.Add("     H.W. version;%16d;\n", {image.Byte(Region::kHardwareVersion)});
  rep.Add("     S.W. version;%14d.%d;\n", {image.Byte(Region::kSoftwareMajor), image.Byte(Region::kSoftwareMinor)});
}

// Every offset is relative to the system setup block start B. Later in the function,
// ShowSystemSetup supplies the SMS, GSM and Miele texts in place of raw bytes.
void System(Report &rep, const ControllerImage &image) {
  const int B = Region::kSystemSetupBlock;
  auto byte = [&](int offset) { return int(image.Byte(B + offset)); };
  rep.Add("\n**** System *****;");
  rep.Add("\n                 ;            Pump;\n");
  rep.Add("                 ;                ;     Flow timout;%8d;\n", {int(image.Be16(B + kFlowControlTimeLimit))});
  // The stored byte counts hundreds, so a byte of 3 prints as 300.
  rep.Add("                 ;                ;     Flow factor;%8d;\n", {byte(kFlowMeterCount) * 100});
  rep.Add("                 ;                ;            Name;  Calib.; Reduct.;   Delay;  Skylle;      Time based;\n");
  for (int p = 1; p <= kPumpCount; ++p) {
    const int delay = byte(kStartDelayTime + p - 1);
    rep.Add("                 ;                ;%16s;", {Stored(PumpName(image, p))});
    rep.Add("%8d;", {byte(kPumpMaxTime + p - 1)});
    rep.Add("%8d;", {byte(kVolumeReduction + p - 1)});
    // The start delay is stored in tenths of a second; 25 prints as "     2,5".
    rep.Add("%6d,%d;", {delay / 10, delay % 10});
    // Only the pump whose number equals the skylle byte gets "Yes"; all the others get a blank
    // column.
    rep.Add(byte(kSkyllePump) == p ? "     Yes;" : "        ;");
    // Bit p-1 of the time-based mask belongs to pump p, e.g. mask 0x05 marks pumps 1 and 3.
    rep.Add("%16s;", {YesNo((byte(kTimeBasedDispenderMask) >> (p - 1)) & 1)});
    rep.Add("\n");
  }
  rep.Add("\n");
  rep.Add("                 ; Pressure sensor;      Open flush;%8s;\n", {YesNo(byte(kFlushOnPressure) != 0)});
  rep.Add("                 ;                ;       Stop pump;%8s;\n", {YesNo(byte(kStopPumpOnPressure) != 0)});
  rep.Add("                 ;                ;           Delay;%8i;\n", {byte(kPressureSensorDelay)});
  rep.Add("                 ;                ;    Analog level;%8.1f;\n", {byte(kAnalogPressureLevel) * 0.1});
  rep.Add("\n                 ;         Machine;      Machine no;  Active;\n");
  for (int n = 1; n <= Region::kMachineCount; ++n)
    rep.Add("                 ;                ;             %3d;%8s;\n",
            {n, YesNo((byte(kMachineActiveMask) >> (n - 1)) & 1)});
  rep.Add("                 ;                ;    Inter. flush;%8d;\n", {byte(kIntermediateFlushTime)});
  rep.Add("                 ;                ;     Drain flush;%8d;\n", {byte(kDrainFlushTime)});
  rep.Add("                 ;                ;  Trig. watchdog;%8d;\n", {byte(kTriggerWatchDog)});
  rep.AddWithCommas("                 ;                ;  Pressure level;%8.1f;\n",
                    {byte(kAnalogPressureLevel) * 0.1});

  rep.Add("\n                 ;           Alarm;            Name;     Log;   Alarm;   SMS 1;   SMS 2;   SMS 3;   SMS 4;\n");
  struct AlarmLine {
    const char *name;
    int byte;
  };
  // Each entry gives a caption and an offset into the block, listed in the report's order rather
  // than by offset.
  static const AlarmLine kAlarms[10] = {
      {"Soap level", 21}, {"Soap pump", 22}, {"Pressure", 18}, {"Flow meter", 25}, {"No water", 16},
      {"Trigger", 20},    {"Valve status", 23}, {"Fuse", 17},  {"PowerOn", 24},    {"Extern alarm", 19}};
  for (const AlarmLine &a : kAlarms) {
    const int flags = byte(a.byte);
    // Bits 0..5 of that byte fill the Log, Alarm and four SMS columns, in that order.
    auto bit = [&](int b) { return (flags >> b) & 1 ? "Yes" : "NO"; };
    rep.Add("                 ;                ;%16s;%8s;%8s;%8s;%8s;%8s;%8s;\n",
            {a.name, bit(0), bit(1), bit(2), bit(3), bit(4), bit(5)});
  }
  rep.Add("                 ;                ;           Delay;%8d;\n", {byte(kAlarmDelay)});

  const SystemSetupView v = ShowSystemSetup(image, QChar('.'));
  rep.Add("\n                 ;       SMS Alarm;          Number;                 ;        ;        ;        ;        ;        ;                ;Text...;\n");
  // Each SMS group takes two rows, the .1 and .2 number and text pairs.
  for (int g = 1; g <= Region::kSmsGroupCount; ++g) {
    rep.Add("                 ;%14d.1;%16s;                 ;        ;        ;        ;        ;        ;                ;%s;\n",
            {g, Stored(v.smsNumber[g - 1][0]), Stored(v.smsText[g - 1][0])});
    rep.Add("                 ;%14d.2;%16s;                 ;        ;        ;        ;        ;        ;                ;%s;\n",
            {g, Stored(v.smsNumber[g - 1][1]), Stored(v.smsText[g - 1][1])});
  }
  rep.Add("\n                 ;      GSM config;  Service center;%17s;     PIN;%8s;\n",
          {Stored(v.smsServiceCenter), Stored(v.gsmPinCode)});
  rep.Add("\n                 ;     Miele Logic;          Header;   LED 1;   LED 2;   LED 3;\n");
  static const char *const kKeyLines[4] = {
      "                 ;           Key 1;%16s;%8s;%8s;%8s;\n", "                 ;           Key 2;%16s;%8s;%8s;%8s;\n",
      "                 ;           Key 3;%16s;%8s;%8s;%8s;\n", "                 ;           Key 4;%16s;%8s;%8s;%8s;\n"};
  for (int k = 0; k < kMieleKeyCount; ++k)
    rep.Add(kKeyLines[k], {Stored(v.mieleHeader[k]), Stored(v.mieleLed[k][0]), Stored(v.mieleLed[k][1]),
                           Stored(v.mieleLed[k][2])});
}

void MachineSection(Report &rep, const ControllerImage &image, int n) {
  // A MachineRecord for machine n; every machine field below comes from its getters.
  const MachineRecord r(image, n);
  rep.Add("\n*** Machine *****;%16d;", {n});
  rep.Add("\n                 ;         Trigger;");
  const int module = TriggerModuleTypeCode(image, n);
  const ModuleVersion version = TriggerModuleVersionNumbers(image, n);
  const int major = version.major, minor = version.minor;
  // The module code picks the name printed with its version. Any unknown code prints as an empty
  // trigger with blank version columns.
  switch (module) {
    case ModuleZQR610: rep.Add("          ZQR610; Version;    %2d.%d;\n", {major, minor}); break;
    case ModuleZQR620: rep.Add("          ZQR620; Version;    %2d.%d;\n", {major, minor}); break;
    case ModuleZQR621: rep.Add("          ZQR621; Version;    %2d.%d;\n", {major, minor}); break;
    default: rep.Add("           Empty;        ;        ;\n"); break;
  }

  rep.Add("                 ;                ;            Name;   Input;  Filter;    Hold;\n");
  for (int k = 1; k <= Machine::kTriggerCount; ++k) {
    rep.Add("                 ;                ;%16s;%8d;", {Stored(r.InputName(k)), r.TriggerInput(k)});
    // Filter and hold belong to an input, not a trigger, so they are read through the trigger's
    // shown input. An input of 0 leaves both cells blank.
    const int input = Input(r, k);
    if (input != 0)
      rep.Add("%8d;%8d;", {r.InputFilter(input), r.InputHold(input)});
    else
      rep.Add("        ;        ;");
    rep.Add("\n");
  }

  rep.Add("\n                 ;    Trigger lock;        Name/no.;       1;       2;       3;       4;       5;\n");
  for (int row = 1; row <= Machine::kTriggerCount; ++row) {
    rep.Add("                 ;                ;%13s(%d);", {Stored(r.InputName(row)), row});
    const int rowInput = Input(r, row);
    for (int c = 1; c <= Machine::kTriggerCount; ++c) {
      const int colInput = Input(r, c);
      // A cell is locked when bit (column input - 1) is set in the row input's lock mask. For
      // example, row input 3 and column input 2 test bit 1 of TriggerLockMask(3). A trigger with
      // input 0 locks nothing.
      const bool lock = rowInput != 0 && colInput != 0 && ((r.TriggerLockMask(rowInput) >> (colInput - 1)) & 1);
      rep.Add(lock ? "    Lock;" : "        ;");
    }
    rep.Add("\n");
  }

  rep.Add("\n                 ;   Lock keyboard;            Name;\n");
  for (int k = 1; k <= Machine::kTriggerCount; ++k) {
    rep.Add("                 ;                ;%16s;", {Stored(r.InputName(k))});
    const int input = Input(r, k);
    // The keyboard lock mask is indexed by input as well, one bit per input.
    rep.Add(input != 0 && ((r.KeyLockMask() >> (input - 1)) & 1) ? "    Lock;\n" : "        ;\n");
  }
  rep.Add("                 ;                ;           Input;%8d;\n", {r.KeyboardLockInput()});

  rep.Add("\n                 ;           Reset;\n");
  rep.Add("                 ;                ;           Input;       %d;\n", {r.ResetInput()});
  rep.Add("                 ;                ;           Delay;     %3d;\n", {r.ResetDelay()});
  rep.Add("                 ;                ;     Faling edge;     %s;\n", {YesNo(r.ResetFallingEdge())});

  const int active = r.KeyActive(), def = r.KeyDefault();
  auto a = [&](int bit) { return KeyYesNo((active >> bit) & 1); };
  auto d = [&](int bit) { return KeyYesNo((def >> bit) & 1); };
  rep.Add("\n                 ;        Keyboard;         Program;  Active; Default;\n");
  rep.Add("                 ;                ;           Color;     %s;     %s;\n", {a(0), d(0)});
  rep.Add("                 ;                ;           White;     %s;     %s;\n", {a(1), d(1)});
  rep.Add("                 ;                ;            Wool;     %s;     %s;\n", {a(2), d(2)});
  rep.Add("                 ;                ;            ZENO;     %s;     %s;\n", {a(7), d(7)});
  // Bits 0, 1, 2 and 7 of the default mask (0x87) are the four programs printed above. "No
  // program" is a default only when none of them is set.
  rep.Add("                 ;                ;      No program;     %s;     %s;\n",
          {KeyYesNo(r.NoProgramActive()), (def & 0x87) ? " No" : "Yes"});
  rep.Add("\n                 ;       Dispenser;           Level;  Active; Default;\n");
  rep.Add("                 ;                ;            High;     %s;     %s;\n", {a(3), d(3)});
  rep.Add("                 ;                ;          Middle;     %s;     %s;\n", {a(4), d(4)});
  rep.Add("                 ;                ;             Low;     %s;     %s;\n", {a(5), d(5)});
  rep.Add("\n                 ;          Skylle;                ;  Active; Default;\n");
  rep.Add("                 ;                ;                ;     %s;     %s;\n", {a(6), d(6)});

  rep.Add("\n                 ;      Flush time;             %3d;\n", {r.FlushTime()});
  rep.Add("\n                 ; Trigger options;    Machine type;");
  switch (r.ProtocolType()) {
    case Machine::ProtocolStandard: rep.Add("Standard;\n"); break;
    case Machine::ProtocolNyborgW3: rep.Add("  W3xxxH;\n"); break;
    case Machine::ProtocolNyborgHS: rep.Add("  HSxxxx;\n"); break;
    case Machine::ProtocolMieleLogic: rep.Add("   Miele;\n"); break;
    case Machine::ProtocolNortec: rep.Add("  Nortec;\n"); break;
    default: rep.Add("Code=%3d;\n", {r.ProtocolType()}); break;
  }
  const int weight = r.MaxWeight();
  // The weight is kept in half kilos: 7 prints as "     3,5", 8 as "     4,0".
  rep.Add("                 ;                ;      Max weight;%6d,%d;\n", {weight / 2, weight % 2 ? 5 : 0});
  rep.Add("                 ;                ;     High adjust;%8d;\n", {r.HighVolumeAdjust()});
  rep.Add("                 ;                ;      Low adjust;%8d;\n", {r.LowVolumeAdjust()});

  static const char *const kProgramHeadings[4] = {
      "\n                 ;           Color;", "\n                 ;           White;",
      "\n                 ;            Wool;", "\n                 ;            ZENO;"};
  for (int p = 1; p <= Machine::kProgramCount; ++p) {
    rep.Add(kProgramHeadings[p - 1]);
    rep.Add("            Step;          Trigger; OneShot;     Low;     Mid;    High;   Delay;            Pump;\n");
    for (int s = 1; s <= Machine::kStepCount; ++s) {
      const ProgramStep step = r.Step(p, s);
      QByteArray trigger;
      // The step stores an input, so its trigger name is that of the first trigger with the same
      // shown input. If no trigger matches, or the input is 0, the cell is blank.
      if (step.input != 0) {
        for (int k = 1; k <= Machine::kTriggerCount; ++k) {
          if (Input(r, k) == step.input) {
            trigger = Stored(r.InputName(k));
            break;
          }
        }
      }
      // A pump number outside 1..kPumpCount prints as a blank name.
      const QByteArray pump = step.pump >= 1 && step.pump <= kPumpCount ? Stored(PumpName(image, step.pump)) : QByteArray();
      rep.Add("                 ;                ;%16d;", {s});
      rep.Add("%17s;", {trigger});
      rep.Add("%8s;", {YesNo(step.oneShot)});
      rep.Add("%8d;%8d;%8d;%8d;", {step.low, step.mid, step.high, step.delay});
      rep.Add("%16s;", {pump});
      rep.Add("\n");
    }
  }
}
}  // namespace

QByteArray ConfigurationExportSerial(const ControllerImage &image) {
  // A software version of 0.0 marks an image that was never read from a controller, so it has no
  // serial.
  if (image.Byte(Region::kSoftwareMajor) == 0 && image.Byte(Region::kSoftwareMinor) == 0) return "New";
  return ToCp1252(image.Text(Region::kSerialNumber, Region::kSerialNumberWidth));
}

QString ConfigurationExportFileName(const ControllerImage &image, const QDate &today) {
  QString base = FromCp1252(ConfigurationExportSerial(image));
  // Slashes and backslashes would act as directory separators, so both become underscores; a
  // serial "A/1" yields "A_1_Setup_...".
  base.replace('/', '_').replace('\\', '_');
  return QString::asprintf("%s_Setup_%02i-%02i-%02i", qUtf8Printable(base), today.year(), today.month(),
                           today.day()) +
         ".txt";
}

// The section order here is the report's order: identity, system, then machines 1 to
// kMachineCount.
QByteArray ConfigurationExport(const ControllerImage &image, const QDate &today) {
  Report rep;
  Identity(rep, image, today);
  System(rep, image);
  for (int n = 1; n <= Region::kMachineCount; ++n) MachineSection(rep, image, n);
  return rep.bytes();
}
