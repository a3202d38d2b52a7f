// The error log listing and the current error state.
#include <gtest/gtest.h>

#include "logs/ErrorLog.h"

namespace {
constexpr int E = Region::kErrorLogRegion;

// Writes log entry i (counted from 1) into a six-byte slot starting at E + 0x20, so entry 3 begins
// at E + 0x2C. Only the first five bytes are set: code, minute, hour, day and month. The date
// bytes are passed as BCD-style hex, so 0x12 means 12.
void Entry(ControllerImage &image, int i, int code, int minute, int hour, int day, int month) {
  const int o = E + 0x20 + (i - 1) * 6;
  const int bytes[5] = {code, minute, hour, day, month};
  for (int k = 0; k < 5; ++k) image.SetByte(o + k, std::uint8_t(bytes[k]));
}
}  // namespace

// Each case pins the exact line format. Codes below 10 are padded to two columns ("Code= 1"),
// while 200 takes three. Codes 0, 94 and anything higher fall back to the unknown-error text.
TEST(ErrorLog, Texts) {
  const struct {
    int code;
    const char *line;
  } cases[] = {
      {1, "Code= 1  Driver status, Water in valve."},
      {2, "Code= 2  Driver status, By-pass valve."},
      {3, "Code= 3  Driver status, Machine 1 valve."},
      {10, "Code=10  Driver status, Machine 8 valve."},
      {11, "Code=11  Driver status, Drain flush valve."},
      {12, "Code=12  Pump 1 alarm."},
      {16, "Code=16  Pump 5 alarm."},
      {17, "Code=17  Pressure to high."},
      {18, "Code=18  Soap 1 level."},
      {22, "Code=22  Soap 5 level."},
      {23, "Code=23  No water in."},
      {24, "Code=24  Trigger 1 disconnected."},
      {31, "Code=31  Trigger 8 disconnected."},
      {32, "Code=32  Fuse defect."},
      {33, "Code=33  Flow messure error, pump 1."},
      {37, "Code=37  Flow messure error, pump 5."},
      {38, "Code=38  Hold timeout on machine 1."},
      {45, "Code=45  Hold timeout on machine 8."},
      {46, "Code=46  Reset while queue not emtpy on machine 1."},
      {53, "Code=53  Reset while queue not emtpy on machine 8."},
      {54, "Code=54  Reset while dispenser running on machine 1."},
      {61, "Code=61  Reset while dispenser running on machine 8."},
      {62, "Code=62  Error occured for step 1."},
      {69, "Code=69  Error occured for step 8."},
      {70, "Code=70  System power on."},
      {71, "Code=71  Water in timeout."},
      {72, "Code=72  Keyboard error on machine 1."},
      {79, "Code=79  Keyboard error on machine 8."},
      {80, "Code=80  Program error: Color."},
      {81, "Code=81  Program error: White."},
      {82, "Code=82  Program error: Wool."},
      {83, "Code=83  Program error: ZENO."},
      {84, "Code=84  100 entries in error log."},
      {85, "Code=85  Extern alarm."},
      {86, "Code=86  Pressure high, machine 1."},
      {93, "Code=93  Pressure high, machine 8."},
      {94, "Code=94  Unknown error code."},
      {200, "Code=200  Unknown error code."},
      {0, "Code= 0  Unknown error code."},
  };
  for (const auto &c : cases) EXPECT_EQ(ErrorCodeLine(c.code), c.line) << c.code;
  // Beyond the sampled cases, every code from 1 to 93 must have some text.
  for (int code = 1; code <= 93; ++code) EXPECT_FALSE(ErrorText(code).isEmpty()) << code;
}

TEST(ErrorLog, Listing) {
  ControllerImage image;
  // An image with a zero count lists only the total line.
  EXPECT_EQ(ErrorLogListing(image), QStringList{"Total number of errors:  0."});
  // Byte E + 8 holds the number of logged errors; the listing reads that many slots.
  image.SetByte(E + 8, 7);
  // Month 0x12 reads as 12 and prints as "Dec."
  Entry(image, 1, 23, 0x05, 0x07, 0x09, 0x12);  // 9 Dec 7:05
  Entry(image, 2, 94, 0x59, 0x23, 0xC7, 0x01);  // day bits 6..7 ignored
  // Out-of-range dates are still listed, but as "Date format error (day-month hour:minute)"
  // followed by the code text.
  Entry(image, 3, 5, 0x00, 0x00, 0x00, 0x13);   // month 13
  Entry(image, 4, 200, 0x60, 0x12, 0x31, 0x05); // minute 60
  Entry(image, 5, 0, 0x30, 0x24, 0x01, 0x00);   // hour 24, month 0
  Entry(image, 6, 17, 0x0F, 0x1A, 0x3F, 0xFA);  // units above 9: 15 min, 20 h, day 45, month 20
  Entry(image, 7, 85, 0x00, 0x00, 0x00, 0x01);  // day 0 is accepted
  EXPECT_EQ(ErrorLogListing(image).join('\n').toStdString(), (QStringList{
                                        "Total number of errors:  7.",
                                        " 1>  9. Dec.  7:05 - Code=23  No water in.",
                                        " 2>  7. Jan. 23:59 - Code=94  Unknown error code.",
                                        " 3> Date format error (0-13 0:00) - Code= 5  Driver status, Machine 3 valve.",
                                        " 4> Date format error (31-5 12:60) - Code=200  Unknown error code.",
                                        " 5> Date format error (1-0 24:30) - Code= 0  Unknown error code.",
                                        " 6> Date format error (45-20 20:15) - Code=17  Pressure to high.",
                                        " 7>  0. Jan.  0:00 - Code=85  Extern alarm.",
                                    }.join('\n').toStdString()));
  // More than 120 entries: 120 lines, the full count on top.
  image.SetByte(E + 8, 250);
  // With the count set to 250 but only 125 slots written, the listing stops at 120 lines under the
  // header. Entry 120 has code 120 % 100 = 20 ("Soap 3 level"), and its 0x10 bytes read as the
  // 10th day, 10 o'clock and October.
  for (int i = 1; i <= 125; ++i) Entry(image, i, i % 100, 0x10, 0x10, 0x10, 0x10);
  const QStringList many = ErrorLogListing(image);
  ASSERT_EQ(many.size(), 121);
  EXPECT_EQ(many.first(), "Total number of errors:  250.");
  EXPECT_EQ(many.last(), "120> 10. Oct. 10:10 - Code=20  Soap 3 level.");
}

TEST(ErrorLog, CurrentState) {
  ControllerImage image;
  EXPECT_EQ(CurrentErrorState(image), (QStringList{"Current error state.", "Currently no errors."}));
  // Bits 0 and 1 of byte E + 7 stand for codes 23 and 32, listed in that order.
  image.SetByte(E + 7, 0x03);
  EXPECT_EQ(CurrentErrorState(image),
            (QStringList{"Current error state.", " 1> Code=23  No water in.", " 2> Code=32  Fuse defect."}));

  // Code 4 comes from byte 2 bit 7, or from byte 4 bit 7 with hardware 1.
  ControllerImage v;
  // Byte 2 bit 7 yields code 4 while the hardware version byte is 0. Once it is 1, only byte 4 bit
  // 7 counts.
  v.SetByte(E + 2, 0x80);
  EXPECT_EQ(CurrentErrorState(v).value(1), " 1> Code= 4  Driver status, Machine 2 valve.");
  v.SetByte(Region::kHardwareVersion, 1);
  EXPECT_EQ(CurrentErrorState(v).value(1), "Currently no errors.");
  v.SetByte(E + 4, 0x80);
  EXPECT_EQ(CurrentErrorState(v).value(1), " 1> Code= 4  Driver status, Machine 2 valve.");

  // Every bit in the table, in table order.
  ControllerImage all;
  // With bytes E + 0 to E + 7 and E + 9 all set, 47 lines follow the header. Code 17 appears
  // twice, so a code can come from more than one bit.
  for (int b = 0; b <= 7; ++b) all.SetByte(E + b, 0xFF);
  all.SetByte(E + 9, 0xFF);
  QStringList codes;
  // In " 1> Code=23", index 9 is the first digit of the code, which is why mid(9, 2) extracts it;
  // a two-digit line number like "47>" keeps the same index.
  for (const QString &line : CurrentErrorState(all).mid(1)) codes << line.mid(9, 2).trimmed();
  EXPECT_EQ(codes.join(','), "23,32,17,85,33,34,35,36,37,1,2,11,12,13,14,15,16,17,18,19,20,21,22,3,4,5,6,7,8,9,10,"
                             "24,25,26,27,28,29,30,31,72,73,74,75,76,77,78,79");
  EXPECT_EQ(CurrentErrorState(all).last(), "47> Code=79  Keyboard error on machine 8.");
}
