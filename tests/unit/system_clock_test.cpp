// The controller clock's record, texts and year completion.
#include <gtest/gtest.h>

#include "link/Frame.h"
#include "system/Clock.h"

namespace {
QByteArray Hex(const QByteArray &b) { return b.toHex(' '); }

// A reply frame's payload with its checksum byte.
QByteArray Sealed(std::initializer_list<int> payload) {
  QByteArray b;
  unsigned sum = 0;
  for (int v : payload) {
    b.append(char(v));
    sum += unsigned(v);
  }
  b.append(char(0xFF - (sum & 0xFF)));
  return b;
}
}  // namespace

TEST(ClockRecord, EncodesBcdWithTheYearInTheDayByte) {
  struct Case {
    const char *date, *time, *payload;
  } cases[] = {
      {"07-12-2026", "10:00:30", "48 30 00 10 87 12"},  // 2026 mod 4 = 2
      {"01-01-2024", "00:00:00", "48 00 00 00 01 01"},  // zero fields sent as zero
      {"31-10-2027", "23:59:59", "48 59 59 23 f1 10"},
      {"29-02-2028", "12:05:09", "48 09 05 12 29 02"},  // leap day, year mod 4 = 0
      {"9-3-2025", "7:5:1", "48 01 05 07 49 03"},       // no leading zeros
      {"007-012-2025", "007:05:01", "48 01 05 07 47 12"},  // extra zeros read in base ten
      {"15-07-27", "08:00:00", "48 00 00 08 d5 07"},     // two-digit year: 2027
      {"15-07-2027", "08:00:00", "48 00 00 08 d5 07"},   // four digits as typed
      {"15-07-20", "08:00:00", "48 00 00 08 15 07"},
  };
  for (const Case &c : cases) {
    ClockTime t;
    ASSERT_TRUE(ParseClockTexts(c.date, c.time, &t)) << c.date;
    ASSERT_TRUE(ClockTimeValid(t)) << c.date << " " << c.time;
    EXPECT_EQ(Hex(SetClockPayloadOf(t)), QByteArray(c.payload)) << c.date << " " << c.time;
  }
}

TEST(ClockRecord, RefusesWhatTheClockCannotHold) {
  const char *bad[][2] = {
      {"00-05-2026", "10:00:00"}, {"32-05-2026", "10:00:00"}, {"31-04-2026", "10:00:00"},
      {"29-02-2026", "10:00:00"}, {"31-02-2026", "10:00:00"}, {"99-12-2026", "10:00:00"},
      {"10-00-2026", "10:00:00"}, {"10-13-2026", "10:00:00"}, {"10-05-2026", "24:00:00"},
      {"10-05-2026", "10:60:00"}, {"10-05-2026", "10:00:60"}, {"10-05-1999", "10:00:00"},
      {"10-05-2100", "10:00:00"},
  };
  for (const auto &b : bad) {
    ClockTime t;
    ASSERT_TRUE(ParseClockTexts(b[0], b[1], &t)) << b[0];
    EXPECT_FALSE(ClockTimeValid(t)) << b[0] << " " << b[1];
  }
  // Texts that are not three numbers do not parse at all.
  const char *malformed[][2] = {
      {"", "10:00:00"},  {"10-05-2026", ""},         {"10-05", "10:00:00"},     {"10-05-2026", "10:00"},
      {"a-05-2026", "10:00:00"}, {"10--2026", "10:00:00"}, {"10-05-2026-1", "1:2:3"}, {"10-05-2026", "-1:00:00"},
      // A year of one, three or five digits is no year (nothing is guessed).
      {"15-07-7", "10:00:00"}, {"15-07-202", "10:00:00"}, {"15-07-20271", "10:00:00"}, {"15-07-2_", "10:00:00"},
  };
  for (const auto &m : malformed) EXPECT_FALSE(ParseClockTexts(m[0], m[1], nullptr)) << m[0] << " " << m[1];
  // The edits' mask blanks are no digits; a field with only blanks is empty.
  ClockTime t;
  EXPECT_TRUE(ParseClockTexts("_7-12-2026", "10:0_:30", &t));
  EXPECT_EQ(t, (ClockTime{7, 12, 2026, 10, 0, 30}));
  EXPECT_FALSE(ParseClockTexts("__-12-2026", "10:00:30", nullptr));
}

TEST(ClockRecord, DecodesAndCompletesTheYearFromThePc) {
  struct Case {
    ClockRecord r;
    int pcYear;
    const char *date, *time;
  } cases[] = {
      {{0x59, 0x59, 0x23, 0xF1, 0x12}, 2026, "31-12-2027", "23:59:59"},
      {{0x00, 0x00, 0x00, 0x01, 0x01}, 2026, "01-01-2024", "00:00:00"},
      {{0x30, 0x00, 0x10, 0x87, 0x12}, 2026, "07-12-2026", "10:00:30"},
      {{0x30, 0x00, 0x10, 0x87, 0x12}, 2029, "07-12-2030", "10:00:30"},
      {{0x05, 0x04, 0x03, 0x49, 0xE3}, 2024, "09-03-2025", "03:04:05"},  // month bits 5-7 ignored
  };
  for (const Case &c : cases) {
    const ClockTime t = DecodeClockRecord(c.r, c.pcYear);
    EXPECT_EQ(ClockDateText(t), c.date);
    EXPECT_EQ(ClockTimeText(t), c.time);
  }
  // Encoding and decoding agree on every day of a four-year block.
  for (QDate d(2024, 1, 1); d.year() < 2028; d = d.addDays(1)) {
    const ClockTime t = ClockTimeOf(QDateTime(d, QTime(13, 7, 42)));
    EXPECT_EQ(DecodeClockRecord(EncodeClockRecord(t), 2025), t) << ClockDateText(t).toStdString();
  }
}

TEST(ClockRecord, TakesOnlyWholeSealedClockReplies) {
  ClockRecord r{};
  const QByteArray good = Sealed({0x47, 0x59, 0x59, 0x23, 0xF1, 0x12});
  auto take = [&](const QByteArray &b) {
    return ClockReply(reinterpret_cast<const std::uint8_t *>(b.constData()), int(b.size()), &r);
  };
  ASSERT_TRUE(take(good));
  EXPECT_EQ(r, (ClockRecord{0x59, 0x59, 0x23, 0xF1, 0x12}));
  EXPECT_TRUE(take(Sealed({0x47, 1, 2, 3, 4, 5, 0x77, 0x66})));  // bytes after the record ignored
  EXPECT_EQ(r, (ClockRecord{1, 2, 3, 4, 5}));
  QByteArray damaged = good;
  damaged[3] = char(0x22);
  EXPECT_FALSE(take(damaged));
  EXPECT_FALSE(take(Sealed({0x41, 0x59, 0x59, 0x23, 0xF1, 0x12})));  // another command's reply
  EXPECT_FALSE(take(Sealed({0x47, 0x59})));                        // too short to hold a record
  EXPECT_FALSE(take(QByteArray()));
}
