// The service report's content: title block, machines and programs, system
// setup, consumption (the data log window's sums), errors and checks.
#include <gtest/gtest.h>

#include "editing/MachineRecord.h"
#include "editing/ProgramCheck.h"
#include "check/ImageCheck.h"
#include "logs/DataLogSums.h"
#include "logs/ErrorLog.h"
#include "logs/PeriodYears.h"
#include "report/ServiceReport.h"
#include "sim/lib/MainUnit.h"
#include "support/PlantImage.h"
#include "system/SystemSetup.h"

// Lets gtest print QString values as quoted text in failure messages.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {
using Kind = ReportBlock::Kind;

// A from value of −2 means the default range, taken from the data log's periods. Any other range
// is passed through unchanged, including inverted ones. The fixed date and user keep the identity
// lines predictable.
ServiceReport Build(const ControllerImage &image, ReportRange range = ReportRange{-2, -2}) {
  ServiceReportOptions o;
  o.date = QDate(2026, 12, 13);
  o.user = "Jens";
  o.range = range.from == -2 ? DefaultReportRange(ScanDataLogPeriods(image)) : range;
  return BuildServiceReport(image, o);
}

// The index of the first block of `kind` with `text`, or -1.
int Find(const ServiceReport &r, Kind kind, const QString &text, int from = 0) {
  for (int i = from; i < r.blocks.size(); ++i)
    if (r.blocks[i].kind == kind && r.blocks[i].text == text) return i;
  return -1;
}

// The table right after heading `heading` (a failure when there is none).
ReportTable TableAfter(const ServiceReport &r, const QString &heading) {
  // Only the block directly after the heading counts; a table further on is not searched.
  const int i = Find(r, Kind::Heading, heading);
  EXPECT_GE(i, 0) << heading.toStdString();
  if (i < 0 || i + 1 >= r.blocks.size() || r.blocks[i + 1].kind != Kind::Table) {
    ADD_FAILURE() << "no table after " << heading.toStdString();
    // Returning an empty table lets the caller continue, and its later size checks then fail as
    // well.
    return {};
  }
  return r.blocks[i + 1].table;
}

// The table with `caption`, or none (no rows, no header).
ReportTable Captioned(const ServiceReport &r, const QString &caption) {
  // Returns the first table with that caption. An empty header in the result means no such table
  // exists.
  for (const ReportBlock &b : r.blocks)
    if (b.kind == Kind::Table && b.table.caption == caption) return b.table;
  return {};
}

QString Identity(const ServiceReport &r, const QString &caption) {
  for (const auto &[c, v] : r.identity)
    if (c == caption) return v;
  // A marker that lets a missing caption show up clearly in the failure output.
  return "<none>";
}

void SetActive(ControllerImage &image, std::uint8_t mask) {
  // Bit m − 1 of the mask marks machine m as active, as the masks in the tests below use it.
  image.SetByte(Region::kSystemSetupBlock + SystemSetup::kMachineActiveMask, mask);
}

void SetPumpName(ControllerImage &image, int pump, const QString &name) {
  // Pump p's field starts 20·(p − 1) bytes into the pump name block.
  image.SetText(Region::kPumpNameBlock + 20 * (pump - 1), 20, name, 16);
}

// A data log whose every counter of every month differs: machine m, program
// k, word w in slot s holds (s + 1) * 10 + m * 3 + k + w (each below 65536).
ControllerImage FullLog(int months) {
  ControllerImage image = PlantImage();
  // The first four bytes of all 24 slots are set to 0xFF, so every slot from index months onward
  // reads as empty.
  for (int s = 0; s < 24; ++s) image.Fill(Region::DataLogPeriodOffset(s), 4, 0xFF);
  for (int s = 0; s < months; ++s) {
    const int o = Region::DataLogPeriodOffset(s);
    // The slot is zeroed, then year, month and a day byte of 1 go into its first three bytes. For
    // s = 13 that gives year 26, month 2.
    image.Fill(o, Region::kDataLogPeriodSize, 0);
    const int year = 25 + s / 12, month = s % 12 + 1;
    image.SetByte(o, std::uint8_t(year));
    image.SetByte(o + 1, std::uint8_t(month));
    image.SetByte(o + 2, 1);
    // Each program holds 13 big-endian words (26 bytes), and each machine holds four programs (104
    // bytes) after the 4-byte date. Machine 2, program 3, word 5 therefore sits at o + 4 + 104 +
    // 52 + 10. The largest value is 240 + 24 + 4 + 12 = 280.
    for (int m = 1; m <= 8; ++m)
      for (int k = 1; k <= 4; ++k)
        for (int w = 0; w <= 12; ++w)
          image.SetBe16(o + 4 + (m - 1) * 104 + (k - 1) * 26 + w * 2, std::uint16_t((s + 1) * 10 + m * 3 + k + w));
  }
  return image;
}
}  // namespace

TEST(ServiceReport, TitleBlockAndSections) {
  const ServiceReport r = Build(PlantImage());
  EXPECT_EQ(r.title, "KT750 service report");
  EXPECT_EQ(r.serial, "K750417");
  EXPECT_EQ(Identity(r, "Serial number"), "K750417");
  EXPECT_EQ(Identity(r, "Production"), "2024, week 17");
  EXPECT_EQ(Identity(r, "Main unit"), "software 3.4, hardware 2");
  EXPECT_EQ(Identity(r, "Trigger modules"), "None");
  EXPECT_EQ(Identity(r, "Report date"), "2026-12-13");
  EXPECT_EQ(Identity(r, "Technician"), "Jens");
  EXPECT_EQ(Identity(r, "Connection"), "<none>");
  EXPECT_EQ(Identity(r, "Consumption"), "Jan - 2026 to Dec - 2026");
  // last starts at −1, so each section must be found, and found after the previous one.
  int last = -1;
  for (const char *section : {"Machines", "System setup", "Consumption", "Errors", "Checks"}) {
    const int i = Find(r, Kind::Section, section);
    EXPECT_GT(i, last) << section;
    last = i;
  }
  // A new image: no versions, "New" in the header.
  ControllerImage fresh;
  ResetImage(fresh);
  const ServiceReport n = Build(fresh);
  EXPECT_EQ(n.serial, "New");
  EXPECT_EQ(Identity(n, "Main unit"), "-");
  EXPECT_EQ(Identity(n, "Consumption"), "The data log is empty.");
  EXPECT_EQ(ServiceReportFileName(PlantImage(), QDate(2026, 12, 13)), "K750417_Report_2026-12-13.pdf");
}

TEST(ServiceReport, MachinesStepsAndNames) {
  ControllerImage image = PlantImage();
  SetActive(image, 0x04 | 0x20);  // machines 3 and 6
  // 16 characters with 8-bit ones, in a pump name and a trigger name.
  const QString pump = QString::fromUtf8("Kulør Ævæske 12Å");
  const QString trigger = QString::fromUtf8("Forvask Ø é ü ÆÅ");
  // Both names fill all 16 characters, so any truncation or byte-width error would show.
  ASSERT_EQ(pump.size(), 16);
  ASSERT_EQ(trigger.size(), 16);
  SetPumpName(image, 1, pump);
  MachineRecord r(image, 3);
  r.SetInputName(1, trigger);
  // SealToolSetup runs after the edit and before the report is built.
  r.SealToolSetup();
  const ServiceReport rep = Build(image);
  EXPECT_GE(Find(rep, Kind::Text, "Inactive machines: 1, 2, 4, 5, 7, 8."), 0);

  const ReportTable triggers = TableAfter(rep, "Machine 3");
  ASSERT_EQ(triggers.rows.size(), 5);
  EXPECT_EQ(triggers.rows[0], (QStringList{"1", trigger, "1", "0", "0"}));
  EXPECT_EQ(triggers.rows[1].mid(2), (QStringList{"2", "5", "120"}));

  // Wool: step 1 on trigger 1, pump 1, delay 4 units of 5 s (software 3.4);
  // step 2 one-shot on trigger 2, pump 5; empty steps left out.
  const ReportTable wool = Captioned(rep, "Machine 3, program Wool");
  EXPECT_EQ(wool.header, (QStringList{"Step", "Trigger", "Delay [s]", "Pump", "Low [ml]", "Mid [ml]", "High [ml]"}));
  ASSERT_EQ(wool.rows.size(), 2);
  // A delay of 4 shows as 20 s, and the trigger and pump columns use the names written above.
  EXPECT_EQ(wool.rows[0], (QStringList{"1", trigger, "20", pump, "20", "30", "40"}));
  EXPECT_EQ(wool.rows[1], (QStringList{"2", r.InputName(2) + " (one shot)", "0", PumpName(image, 5), "10", "15", "20"}));
  // A program without steps gets no table, so Captioned returns an empty header.
  EXPECT_TRUE(Captioned(rep, "Machine 3, program Color").header.isEmpty());
  EXPECT_GE(Find(rep, Kind::Text, "Programs without steps: Color, White, ZENO."), 0);

  ControllerImage none = PlantImage();
  SetActive(none, 0);
  const ServiceReport idle = Build(none);
  EXPECT_GE(Find(idle, Kind::Text, "No machine is active."), 0);
  // With a mask of zero, no machine heading appears.
  EXPECT_EQ(Find(idle, Kind::Heading, "Machine 3"), -1);
}

TEST(ServiceReport, AllThirtyTwoSteps) {
  ControllerImage image = PlantImage();
  SetActive(image, 0x80);
  MachineRecord r(image, 8);
  // Triggers 1 to 5 get inputs 1 to 5, so every step's input names a trigger.
  for (int k = 1; k <= 5; ++k) r.SetTriggerInput(k, k);
  r.SealToolSetup();
  for (int p = 1; p <= 4; ++p) {
    // Every step is filled: input and pump are s % 5 + 1, delay is s, and the volumes are p·10 +
    // s, 100 + s and 200 + s. For step 8 this gives delay 8 (40 s) and a high volume of 208.
    for (int s = 1; s <= 8; ++s) r.SetStep(p, s, ProgramStep{s % 5 + 1, false, s % 5 + 1, s, p * 10 + s, 100 + s, 200 + s});
    r.SealProgram(p);
  }
  const ServiceReport rep = Build(image);
  for (const char *program : {"Color", "White", "Wool", "ZENO"}) {
    const ReportTable t = Captioned(rep, QString("Machine 8, program %1").arg(program));
    ASSERT_EQ(t.rows.size(), 8) << program;
    EXPECT_EQ(t.rows[7][0], "8");
    EXPECT_EQ(t.rows[7][2], "40");  // 8 units of 5 s
    EXPECT_EQ(t.rows[7][6], "208");
  }
  // With no empty program, the sentence listing them must be absent.
  EXPECT_EQ(Find(rep, Kind::Text, "Programs without steps: Color, White, Wool, ZENO."), -1);
}

TEST(ServiceReport, ConsumptionEqualsTheDataLogSums) {
  // Each case gives a log length, a range, the expected first position and the row count. Ranges
  // are inclusive, so {3, 9} gives 7 rows.
  const struct {
    int months;
    ReportRange range;  // {-2, -2}: the default
    int firstPosition;
    int rows;
  } cases[] = {
      {24, {-2, -2}, 12, 12},  // the last twelve of a full log
      {5, {-2, -2}, 0, 5},     // a short log whole
      {24, {3, 9}, 3, 7},
      {24, {23, 23}, 23, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.months << " months, from " << c.range.from);
    const ControllerImage image = FullLog(c.months);
    const DataLogPeriods periods = ScanDataLogPeriods(image);
    const ServiceReport rep = Build(image, c.range);
    const ReportTable litres = TableAfter(rep, "Pump output volume [litre]");
    const ReportTable washes = TableAfter(rep, "Washes per program");
    // Each table has one row per month plus one total row.
    ASSERT_EQ(litres.rows.size(), c.rows + 1);
    ASSERT_EQ(washes.rows.size(), c.rows + 1);
    EXPECT_TRUE(litres.totalRow);
    for (int p = 1; p <= 5; ++p) EXPECT_EQ(litres.header[p], PumpName(image, p));
    for (int i = 0; i < c.rows; ++i) {
      const int position = c.firstPosition + i;
      // Positions count from the oldest period, and SlotOfPosition turns a position into a storage
      // slot.
      const int slot = SlotOfPosition(periods.oldest, position);
      // One month: what the data log window shows with From = To = that month.
      const DataLogSums s = SumDataLog(image, slot, slot, 0);
      EXPECT_EQ(litres.rows[i][0], periods.items[position]);
      for (int p = 0; p < 5; ++p) EXPECT_EQ(litres.rows[i][1 + p], LitresText(s.volume[DataLog::kSumRow][p]));
      for (int k = 0; k < 4; ++k) EXPECT_EQ(washes.rows[i][1 + k], QString::number(s.programWashes[k]));
      EXPECT_EQ(washes.rows[i][5], QString::number(s.TotalWashes()));
    }
    // The total row: the window's sums over the whole range.
    const DataLogSums t = SumDataLog(image, SlotOfPosition(periods.oldest, c.firstPosition),
                                     SlotOfPosition(periods.oldest, c.firstPosition + c.rows - 1), 0);
    EXPECT_EQ(litres.rows.last()[0], "Total");
    // Column 6 of the litre table is the sum of the five pump totals.
    std::int32_t all = 0;
    for (int p = 0; p < 5; ++p) {
      EXPECT_EQ(litres.rows.last()[1 + p], LitresText(t.volume[DataLog::kSumRow][p]));
      all += t.volume[DataLog::kSumRow][p];
    }
    EXPECT_EQ(litres.rows.last()[6], LitresText(all));
    EXPECT_EQ(washes.rows.last()[5], QString::number(t.TotalWashes()));

    // The two charts carry the same months.
    int charts = 0;
    // There must be two charts, each with one category per month and one value list per series.
    for (const ReportBlock &b : rep.blocks) {
      if (b.kind != Kind::Chart) continue;
      ++charts;
      EXPECT_EQ(b.chart.categories.size(), c.rows);
      EXPECT_EQ(b.chart.values.size(), b.chart.series.size());
    }
    EXPECT_EQ(charts, 2);
  }
}

TEST(ServiceReport, EmptyLogsAndChecks) {
  ControllerImage image = PlantImage();
  // Clears the error log and empties every data log slot, as FullLog does.
  ClearLocalErrorLog(image);
  for (int s = 0; s < 24; ++s) image.Fill(Region::DataLogPeriodOffset(s), 4, 0xFF);
  const ServiceReport rep = Build(image);
  EXPECT_GE(Find(rep, Kind::Text, "The data log is empty."), 0);
  EXPECT_EQ(Find(rep, Kind::Heading, "Pump output volume [litre]"), -1);
  for (const ReportBlock &b : rep.blocks) EXPECT_NE(b.kind, Kind::Chart);
  EXPECT_GE(Find(rep, Kind::Text, "Currently no errors."), 0);
  EXPECT_GE(Find(rep, Kind::Text, "The error log is empty."), 0);
  ControllerImage fresh;
  ResetImage(fresh);
  ASSERT_TRUE(ImageConsistencyWarnings(fresh).isEmpty());
  EXPECT_GE(Find(Build(fresh), Kind::Text, "No warnings."), 0);
  // An inverted range selects no months.
  EXPECT_GE(Find(Build(PlantImage(), ReportRange{5, 4}), Kind::Text, "No months selected."), 0);

  // Errors newest first with the error log view's texts; every warning of
  // the consistency check.
  ControllerImage faulty = PlantImage();
  // A set byte in the current error area produces the "No water in" line among the current errors.
  faulty.SetByte(Region::kErrorLogRegion + 7, 0x01);  // no water in, now
  MachineRecord r(faulty, 3);
  r.SetInputFilter(6, 3);  // keeps the record sealed below
  r.SetTriggerInput(1, 0);
  r.SealToolSetup();
  r.SealConfiguration();
  const ServiceReport f = Build(faulty);
  EXPECT_GE(Find(f, Kind::Text, "1> Code=23  No water in."), 0);
  const int at = Find(f, Kind::Heading, "Error log");
  ASSERT_GE(at, 0);
  // After the heading come the count, then a block not checked here, then the entries table.
  EXPECT_EQ(f.blocks[at + 1].text, "Total number of errors:  3.");
  const ReportTable entries = f.blocks[at + 3].table;
  ASSERT_EQ(entries.rows.size(), 3);
  EXPECT_EQ(entries.rows[0], (QStringList{"3", "5. Nov. 14:30", "32", "Fuse defect."}));
  EXPECT_EQ(entries.rows[2], (QStringList{"1", "3. Nov. 14:30", "70", "System power on."}));
  const QStringList warnings = ImageConsistencyWarnings(faulty);
  ASSERT_FALSE(warnings.isEmpty());
  int shown = 0;
  // Warnings are searched only from the Checks section onward, and each one must be found there.
  for (const QString &w : warnings) shown += Find(f, Kind::Text, w, Find(f, Kind::Section, "Checks")) >= 0;
  EXPECT_EQ(shown, warnings.size());
}

TEST(ServiceReport, SimulatorImage) {
  ControllerImage image;
  MainUnit::FillDefaultMemory(image, QDate(2026, 12, 13));
  FixPeriodYears(image, 2026);  // as a read from the controller does
  const ServiceReport rep = Build(image);
  EXPECT_EQ(rep.serial, "K750417");
  EXPECT_EQ(Identity(rep, "Consumption"), "Jan - 2026 to Dec - 2026");
  int machines = 0, programs = 0, emptyPrograms = 0;
  for (const ReportBlock &b : rep.blocks) {
    machines += b.kind == Kind::Heading && b.text.startsWith("Machine ");
    const bool program = b.kind == Kind::Table && b.table.caption.contains(", program");
    programs += program;
    emptyPrograms += program && b.table.rows.isEmpty();
  }
  // There is one machine heading per set bit of the active mask; __builtin_popcount is a GCC/Clang
  // builtin.
  EXPECT_EQ(machines, __builtin_popcount(unsigned(MachineActiveMask(image))));
  EXPECT_EQ(programs, 6 * 4);  // the six working washers run four programs each
  EXPECT_EQ(emptyPrograms, 0);  // a program without steps has no table
  EXPECT_EQ(Identity(rep, "Trigger modules"),
            "machine 1: ZQR610 2.1, machine 2: ZQR610 2.1, machine 3: ZQR620 1.3, machine 4: ZQR620 1.3, "
            "machine 5: ZQR621 1.0, machine 6: ZQR610 2.0");
  EXPECT_GE(Find(rep, Kind::Section, "Errors"), 0);
}
