// Report formatting on bytes and the configuration export.
#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>

#include "app/ReportFormat.h"
#include "editing/ConfigExport.h"
#include "editing/MachineRecord.h"
#include "image/Cp1252.h"
#include "check/ImageCheck.h"
#include "system/SystemSetup.h"

namespace {
// The report split at CR LF; a bare LF or CR is a failure.
QList<QByteArray> CrLfLines(const QByteArray &report) {
  // Lines collect the bytes between CR LF pairs, and start marks the first byte of the line being
  // built.
  QList<QByteArray> lines;
  int start = 0;
  for (int i = 0; i < report.size(); ++i) {
    // A CR must be followed by an LF. The line ends before the CR, the next one starts after the
    // LF, and ++i skips that LF so it is not counted as a bare LF.
    if (report[i] == '\r') {
      EXPECT_TRUE(i + 1 < report.size() && report[i + 1] == '\n') << "bare CR at " << i;
      lines << report.mid(start, i - start);
      start = i + 2;
      ++i;
    } else if (report[i] == '\n') {
      // An LF reaches this branch only when no CR came before it, because LFs that belong to a
      // pair are skipped above.
      ADD_FAILURE() << "bare LF at " << i;
    }
  }
  // start equals the size only when the last two bytes were CR LF or the report is empty. Any
  // bytes after the last CR LF are left out of the returned list.
  EXPECT_EQ(start, report.size()) << "report does not end with CR LF";
  return lines;
}

// Searches linearly from index from and returns the index of the first equal line, or -1. Callers
// compare the result with 0 or with an earlier index.
int IndexOf(const QList<QByteArray> &lines, const QByteArray &line, int from = 0) {
  for (int i = from; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  return -1;
}

// Returns the image after ResetImage, which the export tests treat as a new image.
ControllerImage NewImage() {
  ControllerImage image;
  ResetImage(image);
  return image;
}

// Numbers as a German locale would write them, in C and in Qt, for the run
// of one test.
class GermanLocale {
 public:
  // The current default Qt locale is saved before the German one is set. The C numeric locale
  // tries each name in turn and keeps the first one the system accepts; if the system accepts
  // none, the C side stays unchanged.
  GermanLocale() : qt_(QLocale()) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "da_DK.UTF-8"})
      if (std::setlocale(LC_NUMERIC, name)) break;
  }
  // Restores the saved Qt default, but sets the C numeric locale to "C" rather than to whatever it
  // was before construction.
  ~GermanLocale() {
    QLocale::setDefault(qt_);
    std::setlocale(LC_NUMERIC, "C");
  }

 private:
  QLocale qt_;
};
}  // namespace

// Each case fixes one rule of FormatBytes. Width pads on the left, '-' pads on the right, and
// width never cuts text. Precision cuts text and rounds numbers. A missing or mismatched argument
// gives 0 for %d and nothing for %s.
TEST(ReportFormat, BytesNumbersAndWidths) {
  const QByteArray kulor("Kul\xF8r");
  struct Case {
    const char *format;
    std::initializer_list<FormatArg> args;
    QByteArray expected;
  };
  // Worked case: the first text is five bytes, so a width of 16 adds 11 spaces. "%02i" on 2026
  // keeps all four digits because width is only a minimum.
  const Case cases[] = {
      {"%16s;", {kulor}, QByteArray(11, ' ') + kulor + ";"},
      {"%-8s|", {"ab"}, "ab      |"},
      {"%4s", {"New "}, "New "},
      {"%4s", {"New"}, " New"},
      {"%3s", {"abcdef"}, "abcdef"},
      {"%.2s", {"abcdef"}, "ab"},
      {"%8.1f;", {25 * 0.1}, "     2.5;"},
      {"%8.3f", {1234 / 1000.0}, "   1.234"},
      {"%6d,%d;", {0, 7}, "     0,7;"},
      {"%02i-%02i-%02i", {2026, 3, 7}, "2026-03-07"},
      {"%2d", {200}, "200"},
      {"%3d", {65535}, "65535"},
      {"100%% %d", {5}, "100% 5"},
      {"%d %s", {}, "0 "},
      {"%s", {7}, ""},
  };
  // The format string is streamed on failure so the failing case can be identified.
  for (const Case &c : cases) EXPECT_EQ(FormatBytes(c.format, c.args), c.expected) << c.format;
  // Every byte of a text passes unchanged, and the width counts bytes.
  QByteArray all;
  // The values 1 to 255 make 255 bytes, so width 300 adds 45 spaces. The text itself must come
  // back byte for byte, with no conversion of bytes above 127.
  for (int b = 1; b < 256; ++b) all.append(char(b));
  EXPECT_EQ(FormatBytes("%300s", {all}), QByteArray(45, ' ') + all);
  // Under the German locale both float conversions must still write a point, so the output must
  // not follow the C or Qt locale.
  GermanLocale german;
  EXPECT_EQ(FormatBytes("%8.1f|%8.3f", {2.5, 1.234}), "     2.5|   1.234");
}

TEST(ConfigurationExport, NewImage) {
  const ControllerImage image = NewImage();
  const QDate day(2026, 12, 7);
  // An image without a serial gives "New" in the file name, and the date appears as
  // year-month-day.
  EXPECT_EQ(ConfigurationExportFileName(image, day), "New_Setup_2026-12-07.txt");
  const QList<QByteArray> l = CrLfLines(ConfigurationExport(image, day));
  // Guards the index loop below and the later lookups against a report that is too short.
  ASSERT_GT(l.size(), 40);
  const QList<QByteArray> head = {"KT750 cfg. export;",
                                  "",
                                  "             Date;      2026-12-07;",
                                  "           Serial;          \" New\";",
                                  "     H.W. version;               0;",
                                  "     S.W. version;             0.0;",
                                  "",
                                  "**** System *****;",
                                  "                 ;            Pump;",
                                  "                 ;                ;     Flow timout;     200;",
                                  "                 ;                ;     Flow factor;   10200;",
                                  "                 ;                ;            Name;  Calib.; Reduct.;   Delay;  "
                                  "Skylle;      Time based;",
                                  "                 ;                ;            Hvid;      60;       0;     0,0;    "
                                  "    ;              No;",
                                  "                 ;                ;           Blege;      60;       0;     0,0;    "
                                  "    ;              No;",
                                  "                 ;                ;          Skylle;      60;       0;     0,0;    "
                                  " Yes;              No;",
                                  "                 ;                ;           Kul\xF8r;      60;       0;     0,0;    "
                                  "    ;              No;"};
  // Only the first head.size() lines are compared here; the rest of the report is checked by the
  // searches below.
  for (int i = 0; i < head.size(); ++i) EXPECT_EQ(l[i], head[i]) << i;
  // Counts the "Empty" trigger lines. A new image must give exactly eight, matching the eight
  // machine sections counted below.
  int empty = 0;
  for (const QByteArray &line : l)
    if (line == "                 ;         Trigger;           Empty;        ;        ;") ++empty;
  EXPECT_EQ(empty, 8);
  // The same level appears twice: with a point on the analog line and with a comma on the pressure
  // line. Each line therefore chooses its own decimal sign.
  EXPECT_GE(IndexOf(l, "                 ;                ;    Analog level;     2.5;"), 0);
  EXPECT_GE(IndexOf(l, "                 ;                ;  Pressure level;     2,5;"), 0);
  EXPECT_GE(IndexOf(l, "*** Machine *****;               8;"), 0);
  // 19 lines of identity and pump table, then the rest of the system part
  // and eight machine sections of equal length.
  const int m1 = IndexOf(l, "*** Machine *****;               1;");
  // m2 − m1 is the length of one machine section, including its separator.
  const int m2 = IndexOf(l, "*** Machine *****;               2;");
  ASSERT_GT(m1, 0);
  // Each of the eight sections spans m2 − m1 lines except the last, which is one line shorter. For
  // example, m1 = 40 with a stride of 50 gives 40 + 400 − 1 = 439 lines.
  EXPECT_EQ(l.size(), m1 + 8 * (m2 - m1) - 1);
  // The report ends with the last machine's final row, and CrLfLines has already checked the
  // closing CR LF.
  EXPECT_EQ(l.last(), "                 ;                ;               8;                 ;      No;       0;     "
                      "  0;       0;       0;                ;");
}

TEST(ConfigurationExport, SystemSection) {
  ControllerImage image = NewImage();
  // B is the base of the system setup block; each field offset below is added to it.
  const int B = Region::kSystemSetupBlock;
  // The delay bytes count tenths: 7 shows as 0,7 on the second pump row, and 123 shows as 12,3 on
  // the third.
  image.SetByte(B + SystemSetup::kStartDelayTime + 1, 7);
  image.SetByte(B + SystemSetup::kStartDelayTime + 2, 123);
  // Bit 1 marks the second pump row as time based. Bit 0 stays clear, so only that row changes to
  // Yes.
  image.SetByte(B + SystemSetup::kTimeBasedDispenderMask, 0x02);
  // Pump 2 takes the Skylle column. The third pump row, which held it in the new image, then shows
  // that column empty.
  image.SetByte(B + SystemSetup::kSkyllePump, 2);
  // Bits 0 and 2 are set, so machine 1 shows Yes and machine 2 shows No.
  image.SetByte(B + SystemSetup::kMachineActiveMask, 0x05);
  image.SetByte(B + SystemSetup::kFlushOnPressure, 2);
  // 255 counted in tenths gives 25.5 on the analog line and 25,5 on the pressure line.
  image.SetByte(B + SystemSetup::kAnalogPressureLevel, 255);
  // 0x25 sets bits 0, 2 and 5, which read left to right as Yes, NO, Yes, NO, NO, Yes.
  image.SetByte(B + SystemSetup::kAlarmActions + SystemSetup::AlarmSoapLevel, 0x25);
  // SMS block 3, entry index 1, is labelled 3.2. The text keeps its semicolon unchanged, so the
  // last field reads "Soap; low".
  image.SetText(Region::SmsBlockOffset(3) + SystemSetup::kSmsNumber[1], 16, "+4512345678", 15);
  image.SetText(Region::SmsBlockOffset(3) + SystemSetup::kSmsText[1], 53, "Soap; low", 51);
  image.SetText(Region::kGsmBlock + SystemSetup::kGsmPinCode, 6, "1234", 5);
  // This text sits at offset 48 + 18 + 10 of the text block and appears under key 2, with its byte
  // above 127 unchanged.
  image.SetText(Region::kMieleTextBlock + 48 + 18 + 10, 10, QString::fromLatin1("LED\xA7"), 8);
  // A one-character serial is right-aligned in four places inside the quotes.
  image.SetByte(Region::kSerialNumber, 'K');
  image.SetByte(Region::kSoftwareMinor, 4);
  image.SetByte(Region::kHardwareVersion, 1);
  const QList<QByteArray> l = CrLfLines(ConfigurationExport(image, QDate(2025, 1, 31)));
  EXPECT_EQ(l[3], "           Serial;          \"   K\";");
  EXPECT_EQ(l[4], "     H.W. version;               1;");
  EXPECT_EQ(l[5], "     S.W. version;             0.4;");
  EXPECT_EQ(l[13], "                 ;                ;           Blege;      60;       0;     0,7;     Yes;"
                   "             Yes;");
  EXPECT_TRUE(l[14].contains("    12,3;        ;              No;"));
  for (const QByteArray &line : {QByteArray("                 ; Pressure sensor;      Open flush;     Yes;"),
                                 QByteArray("                 ;                ;    Analog level;    25.5;"),
                                 QByteArray("                 ;                ;  Pressure level;    25,5;"),
                                 QByteArray("                 ;                ;               1;     Yes;"),
                                 QByteArray("                 ;                ;               2;      No;"),
                                 QByteArray("                 ;                ;      Soap level;     Yes;      NO;"
                                            "     Yes;      NO;      NO;     Yes;"),
                                 QByteArray("                 ;             3.2;     +4512345678;                 ;"
                                            "        ;        ;        ;        ;        ;                ;Soap; low;"),
                                 QByteArray("                 ;      GSM config;  Service center;                 ;"
                                            "     PIN;    1234;"),
                                 QByteArray("                 ;           Key 2;                ;        ;    "
                                            "LED\xA7;        ;")})
    EXPECT_GE(IndexOf(l, line), 0) << line.constData();
  // The whole export, not just one line, must come out identical under the German locale.
  const QByteArray before = ConfigurationExport(image, QDate(2025, 1, 31));
  GermanLocale german;
  EXPECT_EQ(ConfigurationExport(image, QDate(2025, 1, 31)), before);
}

TEST(ConfigurationExport, MachineSection) {
  ControllerImage image = NewImage();
  // The three module bytes appear in the trigger heading: the first selects the type name, and the
  // next two form version 1.3.
  image.SetByte(Region::TriggerModuleOffset(3), 2);
  image.SetByte(Region::TriggerModuleOffset(3) + 1, 1);
  image.SetByte(Region::TriggerModuleOffset(3) + 2, 3);
  // MachineRecord writes machine 3's fields into image, so the export below sees every setter.
  MachineRecord r(image, 3);
  r.SetInputName(1, "Forvask");
  r.SetTriggerInput(1, 1);
  r.SetTriggerInput(2, 0);  // no input
  r.SetTriggerInput(3, 3);
  // Input 7 is printed as given, but its filter and hold columns stay blank as they do for input
  // 0. It also counts as no input for locks and steps.
  r.SetTriggerInput(4, 7);  // never stored by the editors: no input
  r.SetInputName(5, QString::fromLatin1("Ekstra\xE6"));
  r.SetTriggerInput(5, 6);
  // Filter and hold show only for triggers whose input counts; trigger 5, with nothing set, prints
  // 0 and 0.
  r.SetInputFilter(1, 12);
  r.SetInputHold(1, 9999);
  r.SetInputFilter(3, 250);
  // 0x3F sets six bits, yet only columns 1, 3 and 5 print Lock: these are the triggers whose input
  // counts.
  r.SetTriggerLockMask(1, 0x3F);  // row 1 locks every column with an input
  r.SetTriggerLockMask(3, 0x01);
  // In the same way, 0xFF prints Lock on the keyboard list only for triggers 1, 3 and 5.
  r.SetKeyLockMask(0xFF);
  r.SetKeyboardLockInput(9);
  r.SetResetInput(4);
  r.SetResetDelay(999);
  r.SetResetFallingEdge(true);
  // How these masks map to rows is pinned by the Keyboard, Dispenser and Skylle lines in expected.
  r.SetKeyActive(0x81);
  r.SetKeyDefault(0x48);
  r.SetNoProgramActive(true);
  r.SetFlushTime(7);
  // 42 has no name, so it prints as "Code= 42".
  r.SetProtocolType(42);
  // 199 prints as 99,5, which is half the stored number, written with a comma.
  r.SetMaxWeight(199);
  r.SetHighVolumeAdjust(5);
  r.SetLowVolumeAdjust(99);
  ProgramStep s;
  s.input = 3;
  s.oneShot = true;
  s.pump = 4;
  s.delay = 12;
  s.low = 1;
  s.mid = 2;
  s.high = 250;
  // Program 2 is the one listed under the White heading. Step 1 names trigger 3 because that
  // trigger holds input 3, and it names pump 4 by its name.
  r.SetStep(2, 1, s);
  s.input = 4;  // no trigger has input 4
  s.pump = 6;   // no such pump
  // The other fields carry over. An input that no trigger holds and a pump number above 5 both
  // leave their columns empty.
  r.SetStep(2, 2, s);
  s.input = 7;  // trigger 4 holds 7, which counts as no input
  s.pump = 0;
  r.SetStep(2, 3, s);
  const QList<QByteArray> l = CrLfLines(ConfigurationExport(image, QDate(2026, 1, 1)));
  const int at = IndexOf(l, "*** Machine *****;               3;");
  ASSERT_GT(at, 0);
  const QList<QByteArray> expected = {
      "*** Machine *****;               3;",
      "                 ;         Trigger;          ZQR620; Version;     1.3;",
      "                 ;                ;            Name;   Input;  Filter;    Hold;",
      "                 ;                ;         Forvask;       1;      12;    9999;",
      "                 ;                ;     Klarvask(K);       0;        ;        ;",
      "                 ;                ;     Klarvask(V);       3;     250;       0;",
      "                 ;                ;          Skylle;       7;        ;        ;",
      "                 ;                ;         Ekstra\xE6;       6;       0;       0;",
      "",
      "                 ;    Trigger lock;        Name/no.;       1;       2;       3;       4;       5;",
      "                 ;                ;      Forvask(1);    Lock;        ;    Lock;        ;    Lock;",
      "                 ;                ;  Klarvask(K)(2);        ;        ;        ;        ;        ;",
      "                 ;                ;  Klarvask(V)(3);    Lock;        ;        ;        ;        ;",
      "                 ;                ;       Skylle(4);        ;        ;        ;        ;        ;",
      "                 ;                ;      Ekstra\xE6(5);        ;        ;        ;        ;        ;",
      "",
      "                 ;   Lock keyboard;            Name;",
      "                 ;                ;         Forvask;    Lock;",
      "                 ;                ;     Klarvask(K);        ;",
      "                 ;                ;     Klarvask(V);    Lock;",
      "                 ;                ;          Skylle;        ;",
      "                 ;                ;         Ekstra\xE6;    Lock;",
      "                 ;                ;           Input;       9;",
      "",
      "                 ;           Reset;",
      "                 ;                ;           Input;       4;",
      "                 ;                ;           Delay;     999;",
      "                 ;                ;     Faling edge;     Yes;",
      "",
      "                 ;        Keyboard;         Program;  Active; Default;",
      "                 ;                ;           Color;     Yes;      No;",
      "                 ;                ;           White;      No;      No;",
      "                 ;                ;            Wool;      No;      No;",
      "                 ;                ;            ZENO;     Yes;      No;",
      "                 ;                ;      No program;     Yes;     Yes;",
      "",
      "                 ;       Dispenser;           Level;  Active; Default;",
      "                 ;                ;            High;      No;     Yes;",
      "                 ;                ;          Middle;      No;      No;",
      "                 ;                ;             Low;      No;      No;",
      "",
      "                 ;          Skylle;                ;  Active; Default;",
      "                 ;                ;                ;      No;     Yes;",
      "",
      "                 ;      Flush time;               7;",
      "",
      "                 ; Trigger options;    Machine type;Code= 42;",
      "                 ;                ;      Max weight;    99,5;",
      "                 ;                ;     High adjust;       5;",
      "                 ;                ;      Low adjust;      99;",
  };
  // Compares the section line by line from its heading and reports the index of each differing
  // line.
  for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(l[at + i], expected[i]) << i;
  // Searching from at finds machine 3's White step table rather than one from an earlier machine.
  const int white = IndexOf(l, "                 ;           White;            Step;          Trigger; OneShot;     "
                               "Low;     Mid;    High;   Delay;            Pump;",
                            at);
  ASSERT_GT(white, at);
  EXPECT_EQ(l[white + 1], "                 ;                ;               1;      Klarvask(V);     Yes;       1;    "
                          "   2;     250;      12;           Kul\xF8r;");
  EXPECT_EQ(l[white + 2], "                 ;                ;               2;                 ;     Yes;       1;    "
                          "   2;     250;      12;                ;");
  EXPECT_EQ(l[white + 3], "                 ;                ;               3;                 ;     Yes;       1;    "
                          "   2;     250;      12;                ;");
}

TEST(ConfigurationExport, SerialAndProtocolWords) {
  ControllerImage image = NewImage();
  // The '/' in the serial becomes '_' in the file name, while the serial itself is reported
  // unchanged.
  image.SetText(Region::kSerialNumber, 8, "K7/04", 7);
  image.SetByte(Region::kSoftwareMajor, 3);
  EXPECT_EQ(ConfigurationExportSerial(image), "K7/04");
  EXPECT_EQ(ConfigurationExportFileName(image, QDate(2026, 2, 3)), "K7_04_Setup_2026-02-03.txt");
  const struct {
    int code;
    QByteArray word;
  } words[] = {{0, "Standard;"}, {1, "  W3xxxH;"}, {2, "  HSxxxx;"}, {3, "   Miele;"}, {10, "  Nortec;"},
               {4, "Code=  4;"}, {255, "Code=255;"}};
  for (const auto &w : words) {
    // A temporary record writes the code into image, and each pass of the loop exports the image
    // again.
    MachineRecord(image, 1).SetProtocolType(w.code);
    const QList<QByteArray> l = CrLfLines(ConfigurationExport(image, QDate(2026, 2, 3)));
    EXPECT_GE(IndexOf(l, "                 ; Trigger options;    Machine type;" + w.word), 0) << w.code;
  }
}

TEST(ConfigurationExport, EveryStoredByteOfANameAsItIs) {
  // Bytes 1..255 in pump names of 16 bytes; LF and CR stay single bytes.
  ControllerImage image = NewImage();
  // first takes the values 1, 81, 161 and 241. Each pass fills five names of 16 bytes, which is 80
  // consecutive byte values.
  for (int first = 1; first < 256; first += 80) {
    QList<QByteArray> names;
    for (int p = 0; p < 5; ++p) {
      QByteArray name;
      // Values wrap from 255 back to 1 and never include 0. With first 241, p 1 and i 0, the byte
      // is 1 + 256 % 255 = 2.
      for (int i = 0; i < 16; ++i) name.append(char(1 + (first - 1 + p * 16 + i) % 255));
      // Each pump's name starts 20 bytes after the previous one. FromCp1252 turns the bytes into
      // text, so the export has to turn them back into the same bytes.
      image.SetText(Region::kPumpNameBlock + 20 * p, SystemSetup::kPumpNameWidth, FromCp1252(name), 16);
      names << name;
    }
    // The report is searched raw rather than with CrLfLines, since names containing CR or LF bytes
    // would fail the line check.
    const QByteArray report = ConfigurationExport(image, QDate(2026, 1, 1));
    // Each name must appear whole between the row's leading columns and its 60 column, directly
    // after a CR LF.
    for (const QByteArray &name : names)
      EXPECT_TRUE(report.contains("\r\n                 ;                ;" + name + ";      60;"))
          << "bytes from " << int(std::uint8_t(name[0]));
  }
}
