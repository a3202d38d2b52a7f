/*
 * Builds the service report from one controller image as a title, a serial, a date, an identity
 * list of caption and value pairs, and a flat list of blocks. BuildServiceReport scans the data
 * log once and fills the identity pairs. It then appends its sections in a fixed order: machines,
 * system setup, consumption, errors and checks. Each section writes through a Builder that only
 * appends blocks. Settings are taken from the same view structures the editors fill (MachineView,
 * ProgramView, SystemSetupView), so edit texts appear as the editors show them.
 * ServiceReportFileName derives the PDF name from the same serial.
 */
#include "report/ServiceReport.h"

#include "check/ImageCheck.h"
#include "editing/ConfigExport.h"
#include "editing/EditorView.h"
#include "editing/MachineRecord.h"
#include "editing/ProgramCheck.h"
#include "image/Cp1252.h"
#include "logs/ErrorLog.h"
#include "system/SystemFormat.h"
#include "system/SystemSetup.h"
#include "system/VersionInfo.h"

using namespace SystemSetup;

const char *const kServiceReportTitle = "KT750 service report";

namespace {
// This is the decimal character passed to ShowSystemSetup and ShownSystemSetup when they format
// the system setup view.
const QChar kPoint('.');

// The Builder appends one block per call, in call order, to the report it references, so that
// report must outlive it.
class Builder {
 public:
  explicit Builder(ServiceReport &report) : report_(report) {}
  void Section(const QString &text) { Add(ReportBlock::Kind::Section, text); }
  void Heading(const QString &text) { Add(ReportBlock::Kind::Heading, text); }
  void Text(const QString &text) { Add(ReportBlock::Kind::Text, text); }
  void Table(const ReportTable &table) {
    ReportBlock b;
    b.kind = ReportBlock::Kind::Table;
    b.table = table;
    report_.blocks << b;
  }
  void Chart(const ReportChart &chart) {
    ReportBlock b;
    b.kind = ReportBlock::Kind::Chart;
    b.chart = chart;
    report_.blocks << b;
  }

 private:
  void Add(ReportBlock::Kind kind, const QString &text) {
    ReportBlock b;
    b.kind = kind;
    b.text = text;
    report_.blocks << b;
  }
  ServiceReport &report_;
};

// `numeric` holds one flag per header column, in header order.
ReportTable NewTable(const QStringList &header, const QList<bool> &numeric) {
  ReportTable t;
  t.header = header;
  t.numeric = numeric;
  return t;
}

// A two-column table of settings.
ReportTable SettingsTable() { return NewTable({"Setting", "Value"}, {false, false}); }

// An edit's text as a number for the report: blanks trimmed, an empty edit 0.
QString Shown(const QString &editText) {
  const QString t = editText.trimmed();
  return t.isEmpty() ? QStringLiteral("0") : t;
}

QString YesNo(bool on) { return on ? QStringLiteral("Yes") : QStringLiteral("No"); }

// An empty list prints as "None" rather than an empty cell.
QString JoinedOrNone(const QStringList &items) { return items.isEmpty() ? QStringLiteral("None") : items.join(", "); }

QString NumberList(const QList<int> &numbers) {
  QStringList items;
  for (int n : numbers) items << QString::number(n);
  return items.join(", ");
}

// "Input 3", or "-" when the trigger has none.
QString InputText(int input) { return input >= 1 && input <= Machine::kInputCount ? QString::number(input) : "-"; }

// Identity pairs are appended in a fixed order, and a value read as "-" prints as a plain "-". The
// Technician and Connection rows appear only when the options carry them. The Consumption row
// appears only for an empty log or for a range that lies inside the period list.
void TitleBlock(ServiceReport &report, const ControllerImage &image, const ServiceReportOptions &o,
                const DataLogPeriods &periods) {
  const VersionInfo v = ImageVersionInfo(image);
  auto add = [&](const QString &caption, const QString &value) { report.identity << qMakePair(caption, value); };
  add("Serial number", v.mainUnitSerial.trimmed().isEmpty() ? QStringLiteral("-") : v.mainUnitSerial);
  add("Production", v.productionYear == "-" ? QStringLiteral("-")
                                            : QString("%1, week %2").arg(v.productionYear, v.productionWeek));
  add("Main unit", v.mainUnitVersion == "-" ? QStringLiteral("-")
                                            : QString("software %1, hardware %2").arg(v.mainUnitVersion, v.hardwareVersion));
  QStringList modules;
  // Only machines whose trigger type is not "-" are named as trigger modules.
  for (int m = 1; m <= Region::kMachineCount; ++m)
    if (v.triggerType[m - 1] != "-")
      modules << QString("machine %1: %2 %3").arg(m).arg(v.triggerType[m - 1], v.triggerVersion[m - 1]);
  add("Trigger modules", JoinedOrNone(modules));
  add("Report date", o.date.toString("yyyy-MM-dd"));
  if (!o.user.isEmpty()) add("Technician", o.user);
  if (!o.connection.isEmpty()) add("Connection", o.connection);
  if (periods.Empty())
    add("Consumption", "The data log is empty.");
  else if (!o.range.Empty() && o.range.to < periods.items.size())
    add("Consumption", QString("%1 to %2").arg(periods.items[o.range.from], periods.items[o.range.to]));
}

// The first matching list entry's text, as the machine type box shows it.
QString MachineTypeText(const MachineView &view, int code) {
  // Positions 0..4 index the protocol type list. Any other position falls back to "Code N" with
  // the record's raw type code.
  if (view.protocolTypePosition >= 0 && view.protocolTypePosition < 5)
    return Machine::kProtocolTypes[view.protocolTypePosition].listText;
  return QString("Code %1").arg(code);
}

void MachineSettings(Builder &b, const ControllerImage &image, int m, const MachineView &view) {
  using namespace Machine;
  MachineRecord r(image, m);
  ReportTable t = SettingsTable();
  t.rows << QStringList{"Machine type", MachineTypeText(view, r.ProtocolType())};
  t.rows << QStringList{"Flush time [s]", Shown(view.flushTime)};
  // The max weight and volume adjust rows appear only where this machine type enables those
  // options.
  const TriggerOptionsEnabling options = EnablingForProtocolPosition(view.protocolTypePosition);
  if (options.maxWeight) t.rows << QStringList{"Max weight", Shown(view.maxWeight)};
  if (options.volumeAdjust)
    t.rows << QStringList{"Volume adjust High / Low [%]",
                          Shown(view.highVolumeAdjust) + " / " + Shown(view.lowVolumeAdjust)};

  struct Key {
    const char *name;
    std::uint8_t bit;
  };
  const Key programs[] = {{"Color", KeyColor}, {"White", KeyWhite}, {"Wool", KeyWool}, {"ZENO", KeyZENO}};
  const Key levels[] = {{"High", KeyHigh}, {"Middle", KeyMiddle}, {"Low", KeyLow}};
  // The lambda returns the names whose bit is set in the mask, in list order. A mask with KeyColor
  // and KeyWool gives "Color", "Wool".
  auto keys = [&](const Key *list, int n, std::uint8_t mask) {
    QStringList names;
    for (int i = 0; i < n; ++i)
      if (mask & list[i].bit) names << list[i].name;
    return names;
  };
  // "No program" is appended after any named programs, so both can show together.
  QStringList offered = keys(programs, 4, view.keyActive);
  if (view.noProgramActive) offered << "No program";
  QStringList defaults = keys(programs, 4, view.keyDefault);
  if (view.noDefaultProgram) defaults << "No program";
  t.rows << QStringList{"Keyboard: programs", JoinedOrNone(offered)};
  t.rows << QStringList{"Keyboard: default program", JoinedOrNone(defaults)};
  t.rows << QStringList{"Keyboard: dosing levels", QString("%1 (default %2)")
                                                        .arg(JoinedOrNone(keys(levels, 3, view.keyActive)),
                                                             JoinedOrNone(keys(levels, 3, view.keyDefault)))};
  t.rows << QStringList{"Keyboard: Skylle", QString("%1, default %2")
                                                 .arg(YesNo(view.keyActive & KeySkylle))
                                                 .arg(YesNo(view.keyDefault & KeySkylle))};
  QStringList keyLocked;
  // Locked keys are named by the input names of the triggers whose keyLock flag is set.
  for (int k = 1; k <= kTriggerCount; ++k)
    if (view.keyLock[k - 1]) keyLocked << view.inputName[k - 1];
  t.rows << QStringList{"Keyboard lock",
                        view.keyboardLockInput > 0
                            ? QString("input %1, locks %2").arg(view.keyboardLockInput).arg(JoinedOrNone(keyLocked))
                            : QString("None")};
  // A reset on input 3 with delay text "2" and a falling edge prints "input 3, delay 2 s, falling
  // edge". Input 0 or below prints "None".
  t.rows << QStringList{"Reset", view.resetInput > 0 ? QString("input %1, delay %2 s%3")
                                                           .arg(view.resetInput)
                                                           .arg(Shown(view.resetDelay))
                                                           .arg(view.resetFallingEdge ? ", falling edge" : "")
                                                     : QString("None")};
  QStringList locks;
  // triggerLock[c - 1][row - 1] reads as trigger `row` locking trigger `c`. So triggerLock[0][2]
  // prints "<name of 3> locks <name of 1>".
  for (int c = 1; c <= kTriggerCount; ++c)
    for (int row = 1; row <= kTriggerCount; ++row)
      if (view.triggerLock[c - 1][row - 1])
        locks << QString("%1 locks %2").arg(view.inputName[row - 1], view.inputName[c - 1]);
  t.rows << QStringList{"Trigger locks", JoinedOrNone(locks)};
  b.Table(t);
}

void Machines(Builder &b, const ControllerImage &image) {
  using namespace Machine;
  b.Section("Machines");
  // Bit m - 1 of the mask marks machine m as active. Inactive machines get no tables and are only
  // listed at the end.
  const std::uint8_t active = MachineActiveMask(image);
  QList<int> inactive;
  // Step delays are stored in units of this many seconds and are multiplied by it in the steps
  // table.
  const int delayUnit = DelayUnitSeconds(image);
  for (int m = 1; m <= Region::kMachineCount; ++m) {
    if (!((active >> (m - 1)) & 1)) {
      inactive << m;
      continue;
    }
    MachineView view;
    ShowMachineView(image, m, view);
    const QString module = TriggerModuleName(TriggerModuleTypeCode(image, m));
    // The heading names the trigger module and its version only when its type code has a name.
    b.Heading(module.isEmpty() ? QString("Machine %1").arg(m)
                               : QString("Machine %1 (%2 %3)").arg(m).arg(module, TriggerModuleVersion(image, m)));

    ReportTable triggers = NewTable({"Trigger", "Name", "Input", "Filter [s]", "Hold [s]"}, {true, false, true, true, true});
    for (int k = 1; k <= kTriggerCount; ++k) {
      // A trigger without an input in 1..kInputCount shows "-" for its filter and hold times,
      // whatever the edits hold.
      const bool has = view.triggerInput[k - 1] >= 1 && view.triggerInput[k - 1] <= kInputCount;
      triggers.rows << QStringList{QString::number(k), view.inputName[k - 1], InputText(view.triggerInput[k - 1]),
                                   has ? Shown(view.triggerFilter[k - 1]) : "-",
                                   has ? Shown(view.triggerHold[k - 1]) : "-"};
    }
    // The trigger table is marked to stand beside the next block, the settings table that
    // MachineSettings appends.
    triggers.besideNext = true;
    b.Table(triggers);
    MachineSettings(b, image, m, view);

    QStringList emptyPrograms;
    for (int p = 1; p <= kProgramCount; ++p) {
      const ProgramView program = ShowProgramView(image, m, p, view.triggerInput);
      ReportTable steps = NewTable({"Step", "Trigger", "Delay [s]", "Pump", "Low [ml]", "Mid [ml]", "High [ml]"},
                                   {true, false, true, false, true, true, true});
      for (int s = 1; s <= kStepCount; ++s) {
        const StepView &v = program.steps[s - 1];
        // A step is skipped only when its trigger, pump, three amounts and delay are all zero and
        // it is not a one-shot step.
        const bool empty = v.trigger <= 0 && v.pump <= 0 && NumberRead(v.low) == 0 && NumberRead(v.mid) == 0 &&
                           NumberRead(v.high) == 0 && NumberRead(v.delay) == 0 && !v.oneShot;
        if (empty) continue;
        QString trigger = v.trigger >= 1 ? view.inputName[v.trigger - 1] : QString("-");
        if (v.oneShot) trigger += " (one shot)";
        steps.rows << QStringList{QString::number(s),
                                  trigger,
                                  QString::number(NumberRead(v.delay) * delayUnit),
                                  v.pump >= 1 ? PumpName(image, v.pump) : QString("-"),
                                  QString::number(NumberRead(v.low)),
                                  QString::number(NumberRead(v.mid)),
                                  QString::number(NumberRead(v.high))};
      }
      // A program with no shown steps gets no table and is named once in the closing text line
      // instead.
      if (steps.rows.isEmpty()) {
        emptyPrograms << kProgramNames[p - 1];
        continue;
      }
      steps.caption = QString("Machine %1, program %2").arg(m).arg(kProgramNames[p - 1]);
      steps.besideNext = true;  // two programs side by side where they fit
      b.Table(steps);
    }
    if (!emptyPrograms.isEmpty()) b.Text("Programs without steps: " + emptyPrograms.join(", ") + ".");
  }
  // The closing line distinguishes all machines inactive from only some of them.
  if (inactive.size() == Region::kMachineCount)
    b.Text("No machine is active.");
  else if (!inactive.isEmpty())
    b.Text("Inactive machines: " + NumberList(inactive) + ".");
}

void System(Builder &b, const ControllerImage &image) {
  b.Section("System setup");
  // ShowSystemSetup fills the view and ShownSystemSetup turns it into the texts the editor would
  // show.
  const SystemSetupView v = ShownSystemSetup(ShowSystemSetup(image, kPoint), kPoint);
  ReportTable pumps = NewTable({"Pump", "Name", "Calibration [s/100 ml]", "Reduction [ml]", "Start delay [s]",
                                "Skylle", "Time based"},
                               {true, false, true, true, true, false, false});
  // A time-based pump shows "-" for its volume reduction.
  for (int p = 1; p <= kPumpCount; ++p)
    pumps.rows << QStringList{QString::number(p),
                              v.pumpName[p - 1],
                              Shown(v.pumpMaxTime[p - 1]),
                              v.timeBasedDispenser[p - 1] ? QString("-") : Shown(v.volumeReduction[p - 1]),
                              Shown(v.startDelayTime[p - 1]),
                              YesNo(v.skyllePump == p),
                              YesNo(v.timeBasedDispenser[p - 1])};
  b.Table(pumps);

  ReportTable t = SettingsTable();
  QList<int> machines;
  for (int m = 1; m <= Region::kMachineCount; ++m)
    if (v.machineActive[m - 1]) machines << m;
  t.rows << QStringList{"Active machines", machines.isEmpty() ? QString("None") : NumberList(machines)};
  t.rows << QStringList{"Intermediate flush time [s]", Shown(v.intermediateFlushTime)};
  t.rows << QStringList{"Drain flush time [s]", Shown(v.drainFlushTime)};
  t.rows << QStringList{"Trigger watch-dog [min]", Shown(v.triggerWatchDog)};
  // The flow meter count is kept in hundreds, so an edit of 12 prints 1200.
  t.rows << QStringList{"Flow count pr. litre", QString::number(NumberRead(v.flowMeterCount) * 100)};
  // The flow control timeout row appears only when the time-based pumps leave flow control in use.
  if (TimeBasedDispenserRule(v.timeBasedDispenser).flowControl)
    t.rows << QStringList{"Flow control timeout (in percent)", Shown(v.flowControlTimeLimit)};
  t.rows << QStringList{"Pressure sensor delay [s]", Shown(v.pressureSensorDelay)};
  t.rows << QStringList{"Analog pressure sensor level [bar]", Shown(v.analogPressureLevel)};
  t.rows << QStringList{"Stop pumps on pressure alarm", YesNo(v.stopPumpOnPressure)};
  t.rows << QStringList{"Open drain flush on high pressure", YesNo(v.flushOnPressure)};
  t.rows << QStringList{"Alarm delay [s]", Shown(v.alarmDelay)};
  b.Table(t);

  b.Heading("Alarm actions");
  ReportTable alarms = NewTable({"Alarm", "Log event", "Alarm", "Send SMS 1", "Send SMS 2", "Send SMS 3", "Send SMS 4"},
                                {false, false, false, false, false, false, false});
  struct AlarmRow {
    const char *caption;
    AlarmEvent event;
  };
  static const AlarmRow kAlarmRows[] = {
      {"Soap level", AlarmSoapLevel},         {"Soap pump alarm", AlarmSoapPump},
      {"Pressure sensor", AlarmPressure},     {"Flow messurement", AlarmFlowError},
      {"No water available", AlarmWaterIn},   {"Trigger disconnected", AlarmTriggerDisconnected},
      {"Valve driver status", AlarmValveStatus}, {"Fuse", AlarmFuseError},
      {"Power on", AlarmMiscellaneous},       {"Extern alarm input", AlarmExternAlarm}};
  for (const AlarmRow &a : kAlarmRows) {
    QStringList row{a.caption};
    for (int action = 0; action < kAlarmActionCount; ++action) {
      // The power-on event has no alarm action, so that cell is "-" rather than Yes or No.
      if (a.event == AlarmMiscellaneous && action == ActionAlarm)
        row << "-";  // power on raises no alarm
      else
        row << YesNo(v.alarm[a.event][action]);
    }
    alarms.rows << row;
  }
  b.Table(alarms);

  b.Heading("SMS receivers and GSM");
  ReportTable sms = NewTable({"Receiver", "Number", "Text"}, {false, false, false});
  // There are two receivers per SMS group. A receiver is listed when either its number or its text
  // is not blank, and is labelled "SMS group.receiver".
  for (int g = 1; g <= Region::kSmsGroupCount; ++g)
    for (int r = 1; r <= 2; ++r)
      if (!v.smsNumber[g - 1][r - 1].trimmed().isEmpty() || !v.smsText[g - 1][r - 1].trimmed().isEmpty())
        sms.rows << QStringList{QString("SMS %1.%2").arg(g).arg(r), v.smsNumber[g - 1][r - 1], v.smsText[g - 1][r - 1]};
  if (sms.rows.isEmpty())
    b.Text("No SMS receivers.");
  else
    b.Table(sms);
  ReportTable gsm = SettingsTable();
  gsm.rows << QStringList{"SMS service center", v.smsServiceCenter.trimmed().isEmpty() ? "-" : v.smsServiceCenter};
  // The SIM's PIN code is not printed on a report that leaves the technician's hands.
  gsm.rows << QStringList{"PIN code", v.gsmPinCode.trimmed().isEmpty() ? "Not set" : "Set (not shown)"};
  b.Table(gsm);
}

void Consumption(Builder &b, const ControllerImage &image, const DataLogPeriods &periods, const ReportRange &range) {
  b.Section("Consumption");
  if (periods.Empty()) {
    b.Text("The data log is empty.");
    return;
  }
  // A range whose last position lies past the list is treated like no selection.
  if (range.Empty() || range.to >= periods.items.size()) {
    b.Text("No months selected.");
    return;
  }
  b.Text(QString("All machines, %1 to %2, as the data log window sums them.")
             .arg(periods.items[range.from], periods.items[range.to]));
  // The month rows come from MonthlySums, one row per list position. The Total rows come from one
  // SumDataLog over the slots of the first and last positions, not from adding up the month rows.
  const QList<DataLogMonth> months = MonthlySums(image, periods, range.from, range.to, 0);
  const DataLogSums total = SumDataLog(image, SlotOfPosition(periods.oldest, range.from),
                                       SlotOfPosition(periods.oldest, range.to), 0);
  QStringList pumpNames;
  // A blank pump name falls back to "Pump N", both in the table header and in the chart series.
  for (int p = 1; p <= kPumpCount; ++p) {
    const QString name = PumpName(image, p).trimmed();
    pumpNames << (name.isEmpty() ? QString("Pump %1").arg(p) : name);
  }

  b.Heading("Pump output volume [litre]");
  ReportTable litres = NewTable(QStringList{"Month"} + pumpNames + QStringList{"Total"},
                                {false, true, true, true, true, true, true});
  litres.totalRow = true;
  for (int i = 0; i < months.size(); ++i) {
    // MonthlySums returns one month for each position from range.from to range.to, so month i
    // belongs to list item range.from + i.
    QStringList row{periods.items[range.from + i]};
    std::int32_t sum = 0;
    for (int p = 0; p < DataLog::kPumps; ++p) {
      row << LitresText(months[i].millilitres[p]);
      // Each row total is added in millilitres and formatted once, so 1500 ml and 2250 ml print as
      // "3.750".
      sum += months[i].millilitres[p];
    }
    litres.rows << (row << LitresText(sum));
  }
  QStringList totalRow{"Total"};
  std::int32_t all = 0;
  for (int p = 0; p < DataLog::kPumps; ++p) {
    totalRow << LitresText(total.volume[DataLog::kSumRow][p]);
    all += total.volume[DataLog::kSumRow][p];
  }
  litres.rows << (totalRow << LitresText(all));
  b.Table(litres);

  b.Heading("Washes per program");
  ReportTable washes = NewTable({"Month", "Color", "White", "Wool", "ZENO", "Total"}, {false, true, true, true, true, true});
  washes.totalRow = true;
  for (int i = 0; i < months.size(); ++i) {
    QStringList row{periods.items[range.from + i]};
    for (int k = 0; k < 4; ++k) row << QString::number(months[i].washes[k]);
    washes.rows << (row << QString::number(months[i].TotalWashes()));
  }
  QStringList washTotal{"Total"};
  for (int k = 0; k < 4; ++k) washTotal << QString::number(total.programWashes[k]);
  washes.rows << (washTotal << QString::number(total.TotalWashes()));
  b.Table(washes);

  ReportChart w;
  w.kind = ReportChart::Kind::StackedBars;
  w.title = "Washes per month: all machines";
  w.valueTitle = "Washes";
  w.wholeNumbers = true;
  w.series = QStringList{"Color", "White", "Wool", "ZENO"};
  ReportChart l;
  l.kind = ReportChart::Kind::Lines;
  l.title = "Litres per pump per month: all machines";
  l.valueTitle = "Litres";
  l.series = pumpNames;
  // Each series needs its own list before the month loop appends one value per month to it.
  w.values.resize(4);
  l.values.resize(DataLog::kPumps);
  // The two charts share the month labels as categories. The wash chart stacks the four programs,
  // and the litre chart draws one line per pump.
  for (const DataLogMonth &m : months) {
    w.categories << m.label;
    l.categories << m.label;
    for (int k = 0; k < 4; ++k) w.values[k] << m.washes[k];
    for (int p = 0; p < DataLog::kPumps; ++p) l.values[p] << m.litres[p];
  }
  b.Chart(w);
  b.Chart(l);
}

void Errors(Builder &b, const ControllerImage &image) {
  b.Section("Errors");
  b.Heading("Current error state");
  const QStringList state = CurrentErrorState(image);
  // Index 0 is the "Current error state." title, which the heading replaces. trimmed() removes the
  // number's padding space.
  for (int i = 1; i < state.size(); ++i) b.Text(state[i].trimmed());

  b.Heading("Error log");
  const QList<ErrorLogEntry> entries = ErrorLogEntries(image);
  // The first listing line is the "Total number of errors" line with the stored count.
  b.Text(ErrorLogListing(image).first());
  if (entries.isEmpty()) {
    b.Text("The error log is empty.");
    return;
  }
  b.Text("Newest first. The controller keeps no year with its entries, so every listed entry is shown.");
  ReportTable t = NewTable({"No.", "Date", "Code", "Error"}, {true, false, true, false});
  // Entries are numbered with 1 for the oldest, so walking backwards lists the newest first while
  // keeping each entry's number.
  for (int i = int(entries.size()) - 1; i >= 0; --i) {
    const ErrorLogEntry &e = entries[i];
    const QString text = ErrorText(e.code);
    t.rows << QStringList{QString::number(e.number), e.when.trimmed(), QString::number(e.code),
                          text.isEmpty() ? QString("Unknown error code.") : text};
  }
  b.Table(t);
}

void Checks(Builder &b, const ControllerImage &image) {
  b.Section("Checks");
  const QStringList warnings = ImageConsistencyWarnings(image);
  // Each warning becomes its own text block; "No warnings." appears only when the list is empty.
  if (warnings.isEmpty()) b.Text("No warnings.");
  for (const QString &w : warnings) b.Text(w);
}
}  // namespace

// The range covers the last twelve list positions, or all of them when there are fewer. Twenty
// items give 8..19 and five give 0..4. An empty log returns the default-constructed range.
ReportRange DefaultReportRange(const DataLogPeriods &periods) {
  ReportRange r;
  if (periods.Empty()) return r;
  r.to = int(periods.items.size()) - 1;
  r.from = std::max(0, r.to - 11);
  return r;
}

ServiceReport BuildServiceReport(const ControllerImage &image, const ServiceReportOptions &options) {
  ServiceReport report;
  report.title = kServiceReportTitle;
  // The serial is the configuration export's serial, decoded from CP1252 and trimmed.
  report.serial = FromCp1252(ConfigurationExportSerial(image)).trimmed();
  report.date = options.date.toString("yyyy-MM-dd");
  const DataLogPeriods periods = ScanDataLogPeriods(image);
  TitleBlock(report, image, options, periods);
  Builder b(report);
  Machines(b, image);
  System(b, image);
  Consumption(b, image, periods, options.range);
  Errors(b, image);
  Checks(b, image);
  return report;
}

QString ServiceReportFileName(const ControllerImage &image, const QDate &date) {
  QString base = FromCp1252(ConfigurationExportSerial(image)).trimmed();
  // Slashes and backslashes become underscores so the serial cannot add a directory to the name. A
  // blank serial becomes "KT750", which gives "KT750_Report_YYYY-MM-DD.pdf".
  base.replace('/', '_').replace('\\', '_');
  if (base.isEmpty()) base = "KT750";
  return base + date.toString("'_Report_'yyyy-MM-dd'.pdf'");
}
