// The data log: months of the log, slots of list positions, sums and the
// export report.
#include <gtest/gtest.h>

#include "editing/MachineRecord.h"
#include "check/ImageCheck.h"
#include "logs/DataLog.h"
#include "logs/DataLogExport.h"
#include "logs/DataLogSums.h"

namespace {
// A new image whose data log is filled period by period.
class LogBuilder {
 public:
  // The reset image holds no valid period, so a fresh builder scans as an empty log.
  LogBuilder() { ResetImage(image); }
  // A valid period (year - 2000, month) in a slot, counters zero.
  LogBuilder &Period(int slot, int year, int month) {
    // Clears the whole slot, then writes a four-byte header: year minus 2000, month, then 1 and 0
    // in the next two bytes, values the scanner accepts.
    const int o = Region::DataLogPeriodOffset(slot);
    image.Fill(o, Region::kDataLogPeriodSize, 0);
    image.SetByte(o, std::uint8_t(year));
    image.SetByte(o + 1, std::uint8_t(month));
    image.SetByte(o + 2, 1);
    image.SetByte(o + 3, 0);
    return *this;
  }
  // word 0..5 triggers 1..6, 6..10 pumps 1..5, 11 with soap, 12 without.
  LogBuilder &Counter(int slot, int machine, int program, int word, int value) {
    // Each period has a 4-byte header, then 104 bytes per machine and 26 bytes (13 big-endian
    // words) per program. For example, machine 2, program 3, word 6 sits 4 + 104 + 52 + 12 = 172
    // bytes into the slot.
    image.SetBe16(Region::DataLogPeriodOffset(slot) + 4 + (machine - 1) * 104 + (program - 1) * 26 + word * 2,
                  std::uint16_t(value));
    return *this;
  }
  // Sets a trigger row's input number and name on the machine; the export labels its trigger rows
  // from these.
  LogBuilder &Trigger(int machine, int row, int input, const char *name) {
    MachineRecord r(image, machine);
    r.SetTriggerInput(row, input);
    r.SetInputName(row, QString::fromLatin1(name));
    return *this;
  }
  ControllerImage image;
};

// Requires CRLF after every line with no lone CR or LF, drops the final CRLF and splits on LF.
// Each returned line except the last therefore still ends in '\r', and an empty report line comes
// back as "\r".
QList<QByteArray> CrLfLines(const QByteArray &report) {
  EXPECT_TRUE(report.endsWith("\r\n"));
  EXPECT_EQ(report.count('\n'), report.count("\r\n"));
  EXPECT_EQ(report.count('\r'), report.count("\r\n"));
  QByteArray body = report;
  body.chop(2);
  return body.split('\n');
}

// Compares with one trailing '\r' removed, so the search text needs no line ending. Returns -1
// when the line is not found from `from` on.
int IndexOf(const QList<QByteArray> &lines, const QByteArray &line, int from = 0) {
  for (int i = from; i < lines.size(); ++i)
    if (lines[i].chopped(lines[i].endsWith('\r') ? 1 : 0) == line) return i;
  return -1;
}

// Range over every listed month. For an empty list, toPosition is -1 and value() yields empty
// texts.
DataLogExportRange WholeLog(const DataLogPeriods &p) {
  DataLogExportRange r;
  r.oldest = p.oldest;
  r.fromPosition = 0;
  r.toPosition = int(p.items.size()) - 1;
  r.fromText = p.items.value(0).toLatin1();
  r.toText = p.items.value(r.toPosition).toLatin1();
  return r;
}
}  // namespace

TEST(DataLogPeriods, ListOfMonths) {
  {
    // An empty log has newest -1 and no month labels.
    LogBuilder b;
    const DataLogPeriods p = ScanDataLogPeriods(b.image);
    EXPECT_TRUE(p.Empty());
    EXPECT_EQ(p.newest, -1);
    EXPECT_TRUE(p.items.isEmpty());
  }
  {
    LogBuilder b;
    // With a single period, oldest and newest are the same slot and the label reads month, dash,
    // four-digit year.
    b.Period(7, 26, 3);
    const DataLogPeriods p = ScanDataLogPeriods(b.image);
    EXPECT_EQ(p.oldest, 7);
    EXPECT_EQ(p.newest, 7);
    EXPECT_EQ(p.items, QStringList{"Mar - 2026"});
  }
  {
    LogBuilder b;
    // Slot 3 is valid when written, then its header is filled with 0xFF, so it drops out and the
    // ring 20..23 alone makes up the listing.
    b.Period(20, 25, 11).Period(21, 25, 12).Period(22, 26, 1).Period(23, 26, 2).Period(3, 9, 7);
    b.image.Fill(Region::DataLogPeriodOffset(3), 4, 0xFF);  // emptied again
    const DataLogPeriods p = ScanDataLogPeriods(b.image);
    EXPECT_EQ(p.items, (QStringList{"Nov - 2025", "Dec - 2025", "Jan - 2026", "Feb - 2026"}));
    EXPECT_EQ(p.oldest, 20);
    EXPECT_EQ(p.newest, 23);
    // PositionOf takes year minus 2000 and a month and returns the list index, or -1 for a month
    // not listed.
    EXPECT_EQ(p.PositionOf(26, 1), 2);
    EXPECT_EQ(p.PositionOf(26, 3), -1);
  }
  {
    // Ties go to the lower slot; years print with four digits; a gap in the
    // slots still lists every calendar month.
    LogBuilder b;
    // Dec 2009 sits in slots 5 and 2 and Feb 2010 in slots 9 and 1, so oldest is slot 2 and newest
    // slot 1. Jan 2010 has no slot, yet it is listed between them.
    b.Period(5, 9, 12).Period(2, 9, 12).Period(9, 10, 2).Period(1, 10, 2);
    const DataLogPeriods p = ScanDataLogPeriods(b.image);
    EXPECT_EQ(p.oldest, 2);
    EXPECT_EQ(p.newest, 1);
    EXPECT_EQ(p.items, (QStringList{"Dec - 2009", "Jan - 2010", "Feb - 2010"}));
  }
  {
    // Invalid headers in every field.
    LogBuilder b;
    // The rows break, in turn for slots 0..5: the year (100), the month (0, 13), the third byte
    // (0, 32) and the fourth byte (24). None of these headers counts.
    const int bad[][4] = {{100, 1, 1, 0}, {20, 0, 1, 0}, {20, 13, 1, 0}, {20, 1, 0, 0}, {20, 1, 32, 0}, {20, 1, 1, 24}};
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < 4; ++k) b.image.SetByte(Region::DataLogPeriodOffset(i) + k, std::uint8_t(bad[i][k]));
    EXPECT_TRUE(ScanDataLogPeriods(b.image).Empty());
  }
  // SlotOfPosition is (oldest + position) mod 24: 20 + 5 = 25 gives 1, 20 + 4 gives 0, and 3 + 30
  // = 33 gives 9.
  EXPECT_EQ(SlotOfPosition(20, 5), 1);
  EXPECT_EQ(SlotOfPosition(20, 4), 0);
  EXPECT_EQ(SlotOfPosition(0, 23), 23);
  EXPECT_EQ(SlotOfPosition(3, 30), 9);
}

// Sums are indexed trigger[program][input] and volume[program][pump], where program index 4 is the
// sum over all four programs. Washes come from words 11 and 12.
TEST(DataLogSums, RangeMachinesAndInvalidSlots) {
  LogBuilder b;
  // A ring from slot 22 to slot 1, crossing a year; slot 23 is invalid with
  // counters that must not count.
  b.Period(22, 25, 11).Period(0, 26, 1).Period(1, 26, 2);
  // Slot 23 gets counters too but is invalidated below, so each sum covers only slots 22, 0 and 1,
  // three periods.
  for (int slot : {22, 23, 0, 1}) {
    b.Counter(slot, 1, 1, 0, 65535).Counter(slot, 1, 4, 5, 3);
    b.Counter(slot, 2, 2, 6, 1000).Counter(slot, 8, 3, 10, 7);
    b.Counter(slot, 3, 1, 11, 65535).Counter(slot, 3, 1, 12, 2);
  }
  const int o23 = Region::DataLogPeriodOffset(23);
  b.image.Fill(o23, 4, 0xFF);
  // Machine 0 means all machines. trigger[0][0] is 3 × 65535 from machine 1 program 1, and
  // volume[2][4] is 3 × 7 from machine 8 program 3 pump 5.
  const DataLogSums all = SumDataLog(b.image, 22, 1, 0);
  EXPECT_EQ(all.trigger[0][0], 3 * 65535);
  EXPECT_EQ(all.trigger[4][0], 3 * 65535);
  EXPECT_EQ(all.trigger[3][5], 9);
  EXPECT_EQ(all.trigger[4][5], 9);
  EXPECT_EQ(all.volume[1][0], 3000);
  EXPECT_EQ(all.volume[2][4], 21);
  EXPECT_EQ(all.volume[4][0], 3000);
  EXPECT_EQ(all.washesWithSoap, 3 * 65535);
  EXPECT_EQ(all.washesWithoutSoap, 6);
  EXPECT_EQ(all.TotalWashes(), 3 * 65535 + 6);

  // Machine 2 over slots 0..1 gives two periods of 1000 and none of the other machines' triggers
  // or washes.
  const DataLogSums m2 = SumDataLog(b.image, 0, 1, 2);
  EXPECT_EQ(m2.trigger[0][0], 0);
  EXPECT_EQ(m2.volume[1][0], 2000);
  EXPECT_EQ(m2.TotalWashes(), 0);

  // One slot; the largest possible sums stay exact.
  EXPECT_EQ(SumDataLog(b.image, 1, 1, 1).trigger[0][0], 65535);
  // Every slot, machine and program holds 65535 for pump 1, so the total is 768 × 65535 =
  // 50,330,880, far beyond 16 bits, and must still come out exact.
  LogBuilder full;
  for (int slot = 0; slot < 24; ++slot) {
    full.Period(slot, 20 + slot / 12, slot % 12 + 1);
    for (int m = 1; m <= 8; ++m)
      for (int k = 1; k <= 4; ++k) full.Counter(slot, m, k, 6, 65535);
  }
  EXPECT_EQ(SumDataLog(full.image, 0, 23, 0).volume[4][0], 24 * 8 * 4 * 65535);
  // Going from 5 to 4 wraps through all 24 slots and gives the same total as 0 to 23.
  EXPECT_EQ(SumDataLog(full.image, 5, 4, 0).volume[4][0], 24 * 8 * 4 * 65535);  // wraps all the way round
}

TEST(DataLogExport, HeaderAndFileName) {
  LogBuilder b;
  b.Period(0, 26, 12);
  const QDate day(2026, 12, 7);
  // The file name carries the export date as yyyy-MM-dd.
  EXPECT_EQ(DataLogExportFileName(b.image, day), "New _DataLog_2026-12-07.txt");
  b.image.SetByte(Region::kSoftwareMajor, 2);
  b.image.SetByte(Region::kSoftwareMinor, 15);
  b.image.SetByte(Region::kHardwareVersion, 1);
  // The serial holds a non-ASCII Latin-1 byte. It comes back unchanged both from
  // DataLogExportSerial and in the quoted header field.
  b.image.SetText(Region::kSerialNumber, 8, QString::fromLatin1("K\xF8" "1234"), 7);
  EXPECT_EQ(DataLogExportSerial(b.image), "K\xF8" "1234");
  // Header values are right-aligned in fixed-width fields ending in ';'. The software version
  // prints major and minor as 2.15.
  const QList<QByteArray> l = CrLfLines(DataLogExport(b.image, WholeLog(ScanDataLogPeriods(b.image)), day,
                                                      StoredPumpNames(b.image)));
  const QList<QByteArray> head = {"KT750 data export;\r",
                                  "\r",
                                  "           Serial;          \"K\xF8" "1234\";\r",
                                  "             Date;      2026-12-07;\r",
                                  "     H.W. version;               1;\r",
                                  "     S.W. version;             2.15;\r",
                                  "\r",
                                  "             From;      Dec - 2026;\r",
                                  "               To;      Dec - 2026;\r",
                                  "\r",
                                  "**** Machine ****;               1;\r",
                                  "                 ;      Total wash;       0;\r",
                                  "                 ;    without soap;       0;\r",
                                  "\r",
                                  "                 ; Trigger/Program;   Color;   White;    Wool;    ZENO;     SUM;\r",
                                  "                 ;         Forvask;       0;       0;       0;       0;       0;\r"};
  ASSERT_GE(l.size(), head.size());
  for (int i = 0; i < head.size(); ++i) EXPECT_EQ(l[i], head[i]) << i;
  // Header (9 lines), 8 machine sections and the all-machines section of 18
  // lines each.
  EXPECT_EQ(l.size(), 9 + 9 * 18);
  // Volumes print in litres with three decimals and a comma, so zero prints as 0,000. This is the
  // last pump row of the all-machines section.
  EXPECT_EQ(l.last(), "                 ;             Uld;   0,000;   0,000;   0,000;   0,000;   0,000;");

  // With both range texts cleared, From and To print "-".
  DataLogExportRange none = WholeLog(ScanDataLogPeriods(b.image));
  none.fromText.clear();
  none.toText.clear();
  const QList<QByteArray> dash = CrLfLines(DataLogExport(b.image, none, day, StoredPumpNames(b.image)));
  EXPECT_EQ(dash[7], "             From;               -;\r");
  EXPECT_EQ(dash[8], "               To;               -;\r");
}

// The oldest period is in slot 20, so positions 4 and 5 are slots 0 and 1 by (20 + 4) mod 24. The
// counters in slot 20 stay out of the report.
TEST(DataLogExport, SectionsLabelsAndRange) {
  LogBuilder b;
  // Oldest period in slot 20; From position 4 is slot 0.
  b.Period(20, 25, 9).Period(21, 25, 10).Period(22, 25, 11).Period(23, 25, 12).Period(0, 26, 1).Period(1, 26, 2);
  b.Counter(20, 1, 1, 6, 99);   // before the range
  b.Counter(0, 1, 2, 6, 1234);  // pump 1, White: 1,234 l
  b.Counter(1, 1, 4, 6, 5);
  b.Counter(0, 1, 1, 1, 11);    // trigger input 2, Color
  b.Counter(1, 2, 3, 1, 4);     // machine 2, input 2, Wool
  b.Counter(0, 3, 4, 2, 8);     // machine 3, input 3, ZENO
  // Machine 1 program 1 has 20 washes with soap and 3 without, so its Total wash is 23. Machine 2
  // adds one more without soap, giving 24 and 4 in the all-machines section.
  b.Counter(0, 1, 1, 11, 20).Counter(0, 1, 1, 12, 3).Counter(1, 2, 1, 12, 1);
  b.Trigger(1, 1, 2, "Skylle").Trigger(1, 2, 0, "Klar").Trigger(1, 3, 2, "Skylle 2");
  // Machine 1 uses input 2 on both rows 1 and 3. Machine 3 names input 2 differently and also
  // names input 3. Machine 4 gives input 1 an empty name.
  b.Trigger(2, 4, 2, "Skylle").Trigger(3, 5, 2, "Rinse").Trigger(3, 1, 3, "Main").Trigger(4, 2, 1, "");
  // Input 7 is beyond the six inputs, so machine 5's row 1 keeps the label a reset image shows and
  // prints zeros.
  MachineRecord(b.image, 5).SetTriggerInput(1, 7);
  // A stored pump name containing '.' prints with ',' in the pump rows.
  b.image.SetText(Region::kPumpNameBlock, 20, "Pump.1", 16);

  const DataLogPeriods p = ScanDataLogPeriods(b.image);
  ASSERT_EQ(p.items.size(), 6);
  DataLogExportRange range;
  range.oldest = p.oldest;
  range.fromPosition = 4;
  range.toPosition = 5;
  range.fromText = p.items[4].toLatin1();
  range.toText = p.items[5].toLatin1();
  std::array<QByteArray, 5> pumps = StoredPumpNames(b.image);
  const QList<QByteArray> l = CrLfLines(DataLogExport(b.image, range, QDate(2026, 3, 1), pumps));
  auto line = [&](const QByteArray &text) { return text + "\r"; };
  EXPECT_EQ(l[7], line("             From;      Jan - 2026;"));

  // Machine 1: its own names; row 2 without input and inputs above 6 print zeros.
  const int m1 = IndexOf(l, "**** Machine ****;               1;");
  ASSERT_GE(m1, 0);
  // Each row shows the counters of its input, so rows 1 and 3 of machine 1 both show input 2's 11
  // for the first program. The pump row adds 1,234 and 0,005 to give 1,239.
  const QList<QByteArray> machine1 = {
      "**** Machine ****;               1;",
      "                 ;      Total wash;      23;",
      "                 ;    without soap;       3;",
      "",
      "                 ; Trigger/Program;   Color;   White;    Wool;    ZENO;     SUM;",
      "                 ;          Skylle;      11;       0;       0;       0;      11;",
      "                 ;            Klar;       0;       0;       0;       0;       0;",
      "                 ;        Skylle 2;      11;       0;       0;       0;      11;",
      "                 ;          Skylle;       0;       0;       0;       0;       0;",
      "                 ;           Extra;       0;       0;       0;       0;       0;",
      "",
      "                 ;    Pump/Program;   Color;   White;    Wool;    ZENO;     SUM;",
      "                 ;          Pump,1;   0,000;   1,234;   0,000;   0,005;   1,239;",
  };
  for (int i = 0; i < machine1.size(); ++i) EXPECT_EQ(l[m1 + i], line(machine1[i])) << i;
  const int m2 = IndexOf(l, "**** Machine ****;               2;");
  // Offset 8 is trigger row 4, since the header line is at offset 4. Machine 2's row 4 reads input
  // 2, with 4 in the third program from slot 1.
  EXPECT_EQ(l[m2 + 8], line("                 ;          Skylle;       0;       0;       4;       0;       4;"));
  const int m5 = IndexOf(l, "**** Machine ****;               5;");
  EXPECT_EQ(l[m5 + 5], line("                 ;         Forvask;       0;       0;       0;       0;       0;"));

  // All machines: the common name, or the numbered label when names differ
  // or nobody names the input.
  const int all = IndexOf(l, "**** Machine ****;             All;");
  ASSERT_GT(all, m5);
  // The all-machines section has one row per input 1..5, each summed over machines once. Input 2
  // gives 11 from machine 1 plus 4 from machine 2, so 15, even though machine 1 lists input 2
  // twice.
  const QList<QByteArray> allMachines = {
      "**** Machine ****;             All;",
      "                 ;      Total wash;      24;",
      "                 ;    without soap;       4;",
      "",
      "                 ; Trigger/Program;   Color;   White;    Wool;    ZENO;     SUM;",
      "                 ;   Trigger no. 1;       0;       0;       0;       0;       0;",
      "                 ;   Trigger no. 2;      11;       0;       4;       0;      15;",
      "                 ;            Main;       0;       0;       0;       8;       8;",
      "                 ;   Trigger no. 4;       0;       0;       0;       0;       0;",
      "                 ;   Trigger no. 5;       0;       0;       0;       0;       0;",
      "",
      "                 ;    Pump/Program;   Color;   White;    Wool;    ZENO;     SUM;",
      "                 ;          Pump,1;   0,000;   1,234;   0,000;   0,005;   1,239;",
  };
  for (int i = 0; i < allMachines.size(); ++i) EXPECT_EQ(l[all + i], line(allMachines[i])) << i;

  // Without machine 3 the machines agree on "Skylle" for input 2.
  b.Trigger(3, 5, 0, "Rinse");
  const QList<QByteArray> agree = CrLfLines(DataLogExport(b.image, range, QDate(2026, 3, 1), pumps));
  // With machine 3's row moved to input 0, every remaining name for input 2 agrees, and that name
  // replaces the numbered label.
  EXPECT_EQ(agree[all + 6], line("                 ;          Skylle;      11;       0;       4;       0;      15;"));

  // An empty log or an inverted range writes nothing.
  range.fromPosition = 5;
  range.toPosition = 4;
  // A toPosition below fromPosition yields an empty report; so does a default range on an empty
  // log.
  EXPECT_TRUE(DataLogExport(b.image, range, QDate(2026, 3, 1), pumps).isEmpty());
  EXPECT_TRUE(DataLogExport(LogBuilder().image, DataLogExportRange(), QDate(2026, 3, 1), pumps).isEmpty());
}

// MonthlySums(image, periods, from, to, machine) returns one entry per listed month, labelled as
// month and two-digit year. washes[program] adds both wash words, and litres[pump] is the counter
// divided by 1000.
TEST(DataLogMonths, ChartSeriesPerMonth) {
  LogBuilder b;
  b.Period(5, 25, 12).Period(6, 26, 1).Period(7, 26, 3);  // February is missing
  // Machine 1 program 2 gives 7 + 1 = 8 washes and machine 2 program 4 gives 5, so December totals
  // 13.
  b.Counter(5, 1, 2, 11, 7).Counter(5, 1, 2, 12, 1).Counter(5, 2, 4, 11, 5);
  b.Counter(7, 3, 1, 8, 2500);  // pump 3, 2.5 litres in March
  const DataLogPeriods p = ScanDataLogPeriods(b.image);
  ASSERT_EQ(p.items.size(), 4);
  const QList<DataLogMonth> all = MonthlySums(b.image, p, 0, 3, 0);
  ASSERT_EQ(all.size(), 4);
  EXPECT_EQ(all[0].label, "Dec 25");
  EXPECT_EQ(all[2].label, "Feb 26");
  EXPECT_EQ(all[0].washes, (std::array<std::int32_t, 4>{0, 8, 0, 5}));
  EXPECT_EQ(all[0].TotalWashes(), 13);
  EXPECT_EQ(all[2].TotalWashes(), 0);
  // The missing February still gets an entry, with every value zero.
  EXPECT_DOUBLE_EQ(all[2].litres[2], 0.0);
  EXPECT_DOUBLE_EQ(all[3].litres[2], 2.5);
  // Restricted to machine 2, December holds only its 5 washes.
  EXPECT_EQ(MonthlySums(b.image, p, 0, 0, 2)[0].TotalWashes(), 5);
  // From 2 to 1 is inverted and gives no entries; so does an empty log.
  EXPECT_TRUE(MonthlySums(b.image, p, 2, 1, 0).isEmpty());
  EXPECT_TRUE(MonthlySums(LogBuilder().image, DataLogPeriods(), 0, 0, 0).isEmpty());
}
