// The system setup editor's key filters, enter and exit formatting and the
// time-based dispenser rule.
#include <gtest/gtest.h>

#include "system/SystemFormat.h"

// Each filter is checked key by key against two strings: every character of the accepted string
// must pass and every one of the refused string must fail. Backspace and carriage return are
// listed on purpose, because filters differ on them: Digits takes both, while PhoneKeys takes
// backspace but refuses carriage return.
TEST(SystemKeyFilter, AcceptsExactlyItsKeys) {
  struct Case {
    KeyFilter filter;
    const char *accepted;
    const char *refused;
  } cases[] = {
      {KeyFilter::Digits, "0123456789\b\r", ",. -+aZ!\t"},
      {KeyFilter::DelayKeys, "0123456789\b\r,.", " -+a!"},
      {KeyFilter::PressureKeys, "0123456789,.\b\r\x01\x16\x1b\x7f", " -+aZ!#_"},
      {KeyFilter::PhoneKeys, "0123456789+\b", " aZ-()#*\r"},
      {KeyFilter::SmsKeys, " %&'()+,-./:;<=>?@AZaz09\b", "!#*_\"$[]{}~^\\|`\r"},
      {KeyFilter::None, "aZ!#_ \b", ""},
  };
  for (const Case &c : cases) {
    for (const char *k = c.accepted; *k; ++k)
      EXPECT_TRUE(KeyAccepted(c.filter, QChar(*k))) << int(c.filter) << " key " << int(*k);
    for (const char *k = c.refused; *k; ++k)
      EXPECT_FALSE(KeyAccepted(c.filter, QChar(*k))) << int(c.filter) << " key " << int(*k);
  }
  // Letters outside A-Z and a-z are no SMS keys; the SMS table has 81 keys.
  for (const QChar c : QStringLiteral("æøåÆØÅéü€")) EXPECT_FALSE(KeyAccepted(KeyFilter::SmsKeys, c));
  int sms = 0;
  // Counting every code from 1 to 255 pins the size of the SMS table, so a key added to or dropped
  // from it fails here even when all the sampled keys above still pass.
  for (int k = 1; k < 256; ++k) sms += KeyAccepted(KeyFilter::SmsKeys, QChar(k));
  EXPECT_EQ(sms, 81);
  // 0xE9 is a printable Latin-1 letter, so it must fail the pressure filter, which takes digits,
  // both decimal signs and a few control codes but no visible letters.
  EXPECT_FALSE(KeyAccepted(KeyFilter::PressureKeys, QChar(0xE9)));  // é is visible
}

// Each case passes one text through FormatOnExit with a field width, an upper limit in tenths and
// the locale's decimal sign, then checks the text left in the field and whether an error came
// back. With a limit of 99, "2,46" rounds to 25 tenths and shows "2,5", while "9,96" rounds to 100
// tenths and is clamped to 99, shown as "9,9".
TEST(SystemExitFormat, FormatsOnLeavingAField) {
  struct Case {
    ExitFormat format;
    const char *text;
    int width, limit;
    char sep;
    const char *shown;  // the text after leaving
    bool error;
  } cases[] = {
      {ExitFormat::Integer, "5", 3, 0, ',', "  5", false},
      {ExitFormat::Integer, "0", 3, 0, ',', "0", false},  // 0 stays a single 0
      {ExitFormat::Integer, "", 3, 0, ',', "", false},
      {ExitFormat::Integer, "  42", 3, 0, ',', " 42", false},
      {ExitFormat::Integer, "250", 2, 0, ',', "250", false},  // wider than the field: all digits kept
      {ExitFormat::Integer, "-5", 3, 0, ',', " -5", false},
      {ExitFormat::Integer, "7x", 3, 0, ',', "  7", false},
      {ExitFormat::Reduction, "0", 3, 0, ',', "  0", false},  // 0 right-aligned too
      {ExitFormat::Reduction, "12", 3, 0, ',', " 12", false},
      {ExitFormat::Reduction, " 7", 3, 0, ',', "  7", false},
      {ExitFormat::Reduction, "", 3, 0, ',', "", true},
      {ExitFormat::Reduction, "1a", 3, 0, ',', "1a", true},
      {ExitFormat::Tenths, "", 3, 99, ',', "0,0", false},
      {ExitFormat::Tenths, "  ", 3, 99, ',', "0,0", false},
      {ExitFormat::Tenths, "2,46", 3, 99, ',', "2,5", false},
      {ExitFormat::Tenths, "2,44", 3, 99, ',', "2,4", false},
      {ExitFormat::Tenths, "0,04", 3, 99, ',', "0,0", false},
      {ExitFormat::Tenths, " 3", 3, 99, ',', "3,0", false},
      {ExitFormat::Tenths, "9,9", 3, 99, ',', "9,9", false},
      {ExitFormat::Tenths, "9,96", 3, 99, ',', "9,9", false},  // 100 tenths or more: 99
      {ExitFormat::Tenths, "12,0", 3, 99, ',', "9,9", false},
      {ExitFormat::Tenths, "5,04", 3, 50, ',', "5,0", false},
      {ExitFormat::Tenths, "25,5", 3, 50, ',', "5,0", false},  // above 50: 50
      {ExitFormat::Tenths, ",5", 3, 50, ',', "0,5", false},
      {ExitFormat::Tenths, "-2", 3, 50, ',', "0,0", false},
      {ExitFormat::Tenths, "2.5", 3, 50, '.', "2.5", false},
      {ExitFormat::Tenths, "2.5", 3, 50, ',', "2,5", false},  // the other sign: read, shown in the locale's
      {ExitFormat::Tenths, "2,5", 3, 50, '.', "2.5", false},
      {ExitFormat::Tenths, "2,5.1", 3, 50, '.', "2,5.1", true},  // two signs
      {ExitFormat::Tenths, "1.000,5", 3, 50, ',', "1.000,5", true},  // no thousands separator
      {ExitFormat::Tenths, "2,,5", 3, 50, ',', "2,,5", true},
      {ExitFormat::Tenths, "1e999", 3, 50, ',', "1e999", true},
      {ExitFormat::None, " 12", 3, 0, ',', " 12", false},
  };
  for (const Case &c : cases) {
    const ExitResult r = FormatOnExit(c.format, c.text, c.width, c.limit, QChar(c.sep));
    EXPECT_EQ(r.text, c.shown) << int(c.format) << " '" << c.text << "'";
    // Only whether an error is present is compared here; the wording is pinned by the checks
    // below.
    EXPECT_EQ(!r.error.isEmpty(), c.error) << int(c.format) << " '" << c.text << "'";
  }
  // The message quotes the text exactly as typed, so an empty field appears as ''.
  EXPECT_EQ(FormatOnExit(ExitFormat::Reduction, "", 3, 0, ',').error, "'' is not a valid integer value");
  EXPECT_EQ(FormatOnExit(ExitFormat::Tenths, "2.5.", 3, 50, ',').error,
            "'2.5.' is not a valid floating point value");
  // Only leading spaces are stripped: "   5 " keeps its trailing blank.
  EXPECT_EQ(TrimOnEnter("   5 "), "5 ");
  EXPECT_EQ(TrimOnEnter(""), "");
}

// Values written into the image are turned into view texts and then run through ShownSystemSetup,
// so each field must read as FormatOnExit would leave it.
TEST(SystemExitFormat, ShownTextsLookAsIfJustLeft) {
  ControllerImage image;
  ResetSystemSetup(image);
  // 73 tenths is above this field's limit of 50, so it shows as "5,0" and is stored back as 50.
  image.SetByte(Region::kSystemSetupBlock + SystemSetup::kAnalogPressureLevel, 73);
  image.SetByte(Region::kSystemSetupBlock + SystemSetup::kStartDelayTime, 123);
  image.SetByte(Region::kSystemSetupBlock + SystemSetup::kIntermediateFlushTime, 250);
  // The same ',' goes to both calls, so the decimal sign used for showing matches the one the exit
  // formatting reads.
  const SystemSetupView v = ShownSystemSetup(ShowSystemSetup(image, ','), ',');
  EXPECT_EQ(v.pumpMaxTime[0], " 60");
  // A zero reduction is padded to the field width, while the integer fields below keep a zero as a
  // single "0".
  EXPECT_EQ(v.volumeReduction[0], "  0");
  EXPECT_EQ(v.startDelayTime[0], "12,0");  // one decimal only, not limited
  EXPECT_EQ(v.startDelayTime[1], "0,0");
  EXPECT_EQ(v.analogPressureLevel, "5,0");  // passed through its tenths exit
  EXPECT_EQ(v.flowMeterCount, "102");
  EXPECT_EQ(v.flowControlTimeLimit, "200");
  EXPECT_EQ(v.intermediateFlushTime, "250");
  EXPECT_EQ(v.triggerWatchDog, "99");
  EXPECT_EQ(v.drainFlushTime, "  3");
  EXPECT_EQ(v.alarmDelay, "0");
  EXPECT_EQ(v.pressureSensorDelay, "0");
  // Shown and stored again, the image keeps its values (the start delay too).
  ControllerImage again = image;
  StoreSystemSetup(again, v);
  // The start delay comes back as 120 rather than the 123 written, which matches the "12,0" it was
  // shown as.
  EXPECT_EQ(again.Byte(Region::kSystemSetupBlock + SystemSetup::kStartDelayTime), 120);
  EXPECT_EQ(again.Byte(Region::kSystemSetupBlock + SystemSetup::kIntermediateFlushTime), 250);
  EXPECT_EQ(again.Byte(Region::kSystemSetupBlock + SystemSetup::kAnalogPressureLevel), 50);
}

// With nothing ticked, flow control and every reduction stay enabled, and with all five ticked all
// of them are disabled. Unticking only box 3 re-enables that box's own reduction and also flow
// control, which needs just one unticked box.
TEST(TimeBasedDispenser, ReductionFollowsItsOwnBoxFlowControlNeedsOneUnticked) {
  std::array<bool, 5> ticked{};
  DispenserEnabling e = TimeBasedDispenserRule(ticked);
  EXPECT_TRUE(e.flowControl);
  for (bool b : e.volumeReduction) EXPECT_TRUE(b);
  ticked = {true, true, true, true, true};
  e = TimeBasedDispenserRule(ticked);
  EXPECT_FALSE(e.flowControl);
  for (bool b : e.volumeReduction) EXPECT_FALSE(b);
  ticked[3] = false;
  e = TimeBasedDispenserRule(ticked);
  EXPECT_TRUE(e.flowControl);
  EXPECT_EQ(e.volumeReduction, (std::array<bool, 5>{false, false, false, true, false}));
}
