// The traffic logs' selection mask, the log window's stamps and the file
// log's lines.
#include <gtest/gtest.h>

#include <vector>

#include "link/TrafficLog.h"

namespace {
TEST(DebugSelection, MaskOfTheBoxes) {
  DebugSelection s;
  EXPECT_EQ(s.Mask(), 0);
  s.machines[2] = true;
  s.gsm = true;
  EXPECT_EQ(s.Mask(), 0x0204);
  s.misc = true;
  s.machines[7] = true;
  EXPECT_EQ(s.Mask(), 0x0384);
  s.all = true;
  EXPECT_EQ(s.Mask(), 0xFFFF);
  DebugSelection allOnly;
  allOnly.all = true;
  EXPECT_EQ(allOnly.Mask(), 0xFFFF);
}

TEST(DebugSelection, CommandLineLists) {
  struct Case {
    const char *list;
    int mask;  // -1: refused
  };
  const Case cases[] = {
      {"all", 0xFFFF}, {"3,gsm", 0x0204}, {" 1, 8 ,MISC", 0x0181}, {"gsm,all", 0xFFFF}, {"2,2", 0x0002},
      {"", -1},        {"9", -1},         {"0", -1},               {"3,,4", -1},        {"machine3", -1},
  };
  for (const Case &c : cases) {
    std::uint16_t mask = 0x5555;
    QString error;
    const bool ok = ParseDebugSelection(c.list, &mask, &error);
    EXPECT_EQ(ok, c.mask >= 0) << c.list;
    if (ok)
      EXPECT_EQ(mask, c.mask) << c.list;
    else
      EXPECT_FALSE(error.isEmpty()) << c.list;
  }
}

QString Feed(DebugLogText &t, const QByteArray &bytes, qint64 clockMs) {
  QString shown;
  for (char c : bytes) shown += t.LogChar(std::uint8_t(c), clockMs);
  return shown;
}

TEST(DebugLogText, EachLineStartsWithTheSecondsSinceTheOrigin) {
  DebugLogText t;
  // Before the first LF the text joins the last line shown (the start line).
  EXPECT_EQ(Feed(t, "xy\r\n", 500), "xy");
  EXPECT_EQ(Feed(t, "M3: on\r\n", 1234), "\n      1.23 M3: on");
  // Delete: the clock starts again from there.
  t.Restart(10000);
  EXPECT_EQ(Feed(t, "A\n", 12500), "\n      2.50 A");
  EXPECT_EQ(Feed(t, "\n\nB", 10000 + 1234567), "\n   1234.57 B");
  EXPECT_EQ(t.Stamp(10000 + 12345678900LL), "12345678.90 ");  // wider than ten places
}

struct FileLogResult {
  std::vector<QByteArray> lines;
};

FileLogResult Collect(FileLogLines &f, const QByteArray &bytes) {
  FileLogResult r;
  for (char c : bytes) {
    QByteArray line;
    if (f.LogChar(std::uint8_t(c), &line) == FileLogLines::Outcome::Line) r.lines.push_back(line);
  }
  return r;
}

TEST(FileLogLines, SynFilterEmptyLinesAndTheCut) {
  FileLogLines f;
  FileLogResult r = Collect(f, "abc\r\nSYN x\r\ndef\r\n");
  EXPECT_EQ(r.lines, (std::vector<QByteArray>{"abc", "def"}));
  EXPECT_EQ(f.LineCount, 2);
  EXPECT_EQ(f.SkipCount, 1);

  f.synFilter = false;
  r = Collect(f, "\n\r\nGSM: SYN\n\n");
  EXPECT_EQ(r.lines, (std::vector<QByteArray>{"GSM: SYN"}));
  EXPECT_EQ(f.LineCount, 3);

  const QByteArray longLine(200, 'z');
  r = Collect(f, longLine + "\n");
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], longLine.left(127));

  // A line cut before its "SYN" is not filtered.
  f.synFilter = true;
  r = Collect(f, QByteArray(127, 'a') + "SYN\n");
  EXPECT_EQ(r.lines.size(), 1u);

  // Opening another file: the line count restarts, the skip count goes on.
  Collect(f, "held");
  f.Restart();
  EXPECT_EQ(f.LineCount, 0);
  EXPECT_EQ(f.SkipCount, 1);
  EXPECT_TRUE(f.TakeHeld().isEmpty());
  Collect(f, "tail SYN");
  EXPECT_EQ(f.TakeHeld(), "tail SYN");  // written unfiltered when the file closes
  EXPECT_EQ(f.LineLength, 0);
}

TEST(FileLogLines, LineFormatUsesTheLocalesShortDateAndLongTime) {
  const QDateTime when(QDate(2025, 12, 3), QTime(9, 5, 7));
  EXPECT_EQ(FileLogLine(when, "abc", QLocale(QLocale::English, QLocale::UnitedKingdom)),
            "03/12/2025 09:05:07 > abc\n");
  EXPECT_EQ(FileLogLine(when, "Log file opened.", QLocale(QLocale::German, QLocale::Germany)),
            "03.12.25 09:05:07 > Log file opened.\n");
  EXPECT_EQ(FileLogLine(when, "x", QLocale(QLocale::English, QLocale::UnitedStates)), "12/3/25 9:05:07 AM > x\n");
}
}  // namespace
