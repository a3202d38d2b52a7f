// kt750 report as a technician runs it on a laptop without a desktop: the
// PDF is valid, its fonts are embedded, its text (read back with pdftotext)
// holds the plant's programs and the data log window's sums, its pages are
// A4 or Letter, and nothing is drawn beyond the page margins.
#include <gtest/gtest.h>

#include "E2eProcesses.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "editing/MachineRecord.h"
#include "image/Cp1252.h"
#include "check/ImageCheck.h"
#include "image/ImageFile.h"
#include "logs/DataLogSums.h"
#include "logs/ErrorLog.h"
#include "support/PlantImage.h"
#include "system/SystemSetup.h"

namespace {
using namespace e2e;

// kt750 report where no display can be opened: the platform named in the
// environment is one that needs X, and there is no X.
Kt750Run Report(const QStringList &args, const QString &dir) {
  QProcessEnvironment env;
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", "");
  env.insert("WAYLAND_DISPLAY", "");
  return Kt750(QStringList{"report"} + args, dir, env);
}

struct Tool {
  int code = -1;
  QString out;
  QString err;
};
Tool Run(const QString &program, const QStringList &args) {
  Tool t;
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) {
    ADD_FAILURE() << program.toStdString() << " is not installed (scripts/common.sh installs it)";
    return t;
  }
  QProcess p;
  p.start(path, args);
  if (!p.waitForFinished(60000)) return t;
  t.code = p.exitCode();
  t.out = QString::fromUtf8(p.readAllStandardOutput());
  t.err = QString::fromUtf8(p.readAllStandardError());
  return t;
}

// The PDF's text, each line with its runs of blanks made one blank.
QStringList TextLines(const QString &pdf) {
  const Tool t = Run("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
  EXPECT_EQ(t.code, 0) << t.err.toStdString();
  QStringList lines;
  for (const QString &line : t.out.split('\n')) lines << line.simplified();
  return lines;
}
bool HasLine(const QStringList &lines, const QString &line) { return lines.contains(line.simplified()); }
bool HasText(const QStringList &lines, const QString &text) {
  for (const QString &l : lines)
    if (l.contains(text)) return true;
  return false;
}

int Pages(const QString &pdf) {
  const Tool t = Run("pdfinfo", {pdf});
  EXPECT_EQ(t.code, 0) << t.err.toStdString();
  return QRegularExpression("Pages:\\s+(\\d+)").match(t.out).captured(1).toInt();
}

// Valid (qpdf finds nothing wrong), of the expected page size, every font
// embedded.
void ExpectSoundPdf(const QString &pdf, const QString &pageSize) {
  const Tool check = Run("qpdf", {"--check", pdf});
  EXPECT_EQ(check.code, 0) << check.out.toStdString() << check.err.toStdString();
  const Tool info = Run("pdfinfo", {pdf});
  EXPECT_EQ(info.code, 0);
  EXPECT_TRUE(info.err.isEmpty()) << info.err.toStdString();
  EXPECT_TRUE(info.out.contains(pageSize)) << info.out.toStdString();
  const Tool fonts = Run("pdffonts", {pdf});
  const QStringList rows = fonts.out.split('\n', Qt::SkipEmptyParts).mid(2);
  EXPECT_FALSE(rows.isEmpty());
  for (const QString &row : rows) EXPECT_TRUE(row.contains(QRegularExpression("\\byes\\b.*\\byes\\b"))) << row.toStdString();
}

// Every page as a picture: nothing but white in the outer 15 mm left and
// right and 11 mm at the top and bottom (the report's margins are 16 and
// 12 mm), so no text or line runs past the margins.
// KT750_REPORT_PNG_DIR keeps the pictures for a look.
void ExpectNothingBeyondTheMargins(const QString &pdf, const QString &dir) {
  const QString prefix = dir + "/page";
  const Tool t = Run("pdftoppm", {"-r", "72", "-gray", "-png", pdf, prefix});
  ASSERT_EQ(t.code, 0) << t.err.toStdString();
  const QStringList pages = QDir(dir).entryList({"page*.png"}, QDir::Files, QDir::Name);
  ASSERT_EQ(pages.size(), Pages(pdf));
  const QString keep = qEnvironmentVariable("KT750_REPORT_PNG_DIR");
  for (const QString &name : pages) {
    const QImage image(dir + "/" + name);
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    const int bandX = 42, bandY = 31;  // 15 and 11 mm at 72 dpi
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const bool inside = x >= bandX && x < image.width() - bandX && y >= bandY && y < image.height() - bandY;
        if (!inside && qGray(image.pixel(x, y)) < 250) ++inked;
      }
    EXPECT_EQ(inked, 0) << name.toStdString() << " has ink in its margin";
    if (!keep.isEmpty()) QFile::copy(dir + "/" + name, keep + "/" + QFileInfo(pdf).baseName() + "-" + name);
  }
}

void SetPumpName(ControllerImage &image, int pump, const QString &name) {
  image.SetText(Region::kPumpNameBlock + 20 * (pump - 1), 20, name, 16);
}

// Machine 8 with all 32 steps used, 16-character names with 8-bit characters,
// a data log of 24 months and a full error log (it breaks across pages).
ControllerImage BusyPlant() {
  ControllerImage image = PlantImage();
  image.SetByte(Region::kSystemSetupBlock + SystemSetup::kMachineActiveMask, 0x84);  // machines 3 and 8
  SetPumpName(image, 2, FromCp1252("Kul\xF8r \x80 s\xE6\x62\x65 12\xC5"));
  MachineRecord r(image, 8);
  for (int k = 1; k <= 5; ++k) r.SetTriggerInput(k, k);
  r.SetInputName(1, FromCp1252("Forvask \xD8 \xE9 \xFC \xC6\xC5"));
  r.SealToolSetup();
  for (int p = 1; p <= 4; ++p) {
    for (int s = 1; s <= 8; ++s)
      r.SetStep(p, s, ProgramStep{s % 5 + 1, false, s % 5 + 1, s, p * 10 + s, 100 + s, 200 + p});
    r.SealProgram(p);
  }
  image.SealBlock(Region::kPumpNameBlock, Region::kPumpNameBlockSize);
  image.SealBlock(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize);
  for (int slot = 0; slot < 24; ++slot) {
    SetDataLogMonth(image, slot, 25 + slot / 12, slot % 12 + 1, 0);
    const int o = Region::DataLogPeriodOffset(slot);
    for (int m = 1; m <= 8; ++m)
      for (int k = 1; k <= 4; ++k)
        for (int w = 6; w <= 12; ++w) image.SetBe16(o + 4 + (m - 1) * 104 + (k - 1) * 26 + w * 2, std::uint16_t(slot * 97 + m * 31 + k * 7 + w));
  }
  // The longest SMS receiver: its text wraps in its cell.
  image.SetText(Region::SmsBlockOffset(1), 16, "+4512345678901", 15);
  image.SetText(Region::SmsBlockOffset(1) + 16, 52, QString(50, 'W'), 51);
  ClearLocalErrorLog(image);
  for (int i = 0; i < 120; ++i) AppendErrorEntry(image, i % 93 + 1, i % 28 + 1, i % 12 + 1);
  return image;
}
}  // namespace

TEST(ServiceReportEndToEnd, SimulatorImageWithoutADisplay) {
  QTemporaryDir dir;
  const QString image = dir.filePath("sim.kt7"), pdf = dir.filePath("sim.pdf");
  ASSERT_EQ(Kt750({"read", "--port", "sim", "-o", image}, dir.path()).code, 0);
  const Kt750Run r = Report({image, "-o", pdf, "--user", QString::fromUtf8("Jens Kulør"), "--date", "2026-12-13"},
                            dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
  ExpectSoundPdf(pdf, "(A4)");
  const int pages = Pages(pdf);
  EXPECT_GE(pages, 2);
  EXPECT_LE(pages, 10);  // six washers with four programs each
  const QStringList lines = TextLines(pdf);
  EXPECT_TRUE(HasText(lines, "KT750 service report"));
  EXPECT_TRUE(HasLine(lines, QString::fromUtf8("Technician Jens Kulør")));
  EXPECT_EQ(lines.filter("Serial number K750417").size(), pages + 1);  // every page header and the title block
  EXPECT_TRUE(HasLine(lines, QString("2026-12-13 Page %1 of %1").arg(pages)));
  // Washer 5's third trigger: input 3, filtered 1 s, held 30 s.
  EXPECT_TRUE(HasLine(lines, QString::fromUtf8("3 Spülen 3 1 30 Keyboard: programs None")));
  ExpectNothingBeyondTheMargins(pdf, dir.path());
}

TEST(ServiceReportEndToEnd, ProgramsAndConsumptionAsTheViewsShowThem) {
  QTemporaryDir dir;
  const ControllerImage image = BusyPlant();
  const QString path = dir.filePath("busy.kt7"), pdf = dir.filePath("busy.pdf");
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));
  const Kt750Run r = Report({path, "-o", pdf, "--from", "2025-03", "--to", "2026-02", "--paper", "letter"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  ExpectSoundPdf(pdf, "(letter)");
  const QStringList lines = TextLines(pdf);

  // Every step of machine 8 with its trigger, delay in seconds, pump name and volumes.
  const QString forvask = FromCp1252("Forvask \xD8 \xE9 \xFC \xC6\xC5");
  MachineRecord m8(const_cast<ControllerImage &>(image), 8);
  int steps = 0;
  for (int p = 1; p <= 4; ++p)
    for (int s = 1; s <= 8; ++s) {
      const int trigger = s % 5 + 1;
      const QString line = QString("%1 %2 %3 %4 %5 %6 %7")
                               .arg(s)
                               .arg(trigger == 1 ? forvask : m8.InputName(trigger))
                               .arg(s * 5)
                               .arg(SystemSetup::kPumpCount >= trigger ? PumpName(image, trigger).trimmed() : "")
                               .arg(p * 10 + s)
                               .arg(100 + s)
                               .arg(200 + p);
      steps += HasLine(lines, line);
    }
  EXPECT_EQ(steps, 32);
  EXPECT_TRUE(HasText(lines, FromCp1252("Kul\xF8r \x80 s\xE6\x62\x65 12\xC5")));
  EXPECT_TRUE(HasText(lines, "SMS 1.1 +4512345678901"));

  // Each month's litres per pump and washes per program: the data log
  // window's sums for From = To = that month; the total row its sums over
  // the range.
  const DataLogPeriods periods = ScanDataLogPeriods(image);
  const int from = periods.PositionOf(25, 3), to = periods.PositionOf(26, 2);
  ASSERT_EQ(to - from, 11);
  int months = 0;
  for (int pos = from; pos <= to; ++pos) {
    const int slot = SlotOfPosition(periods.oldest, pos);
    const DataLogSums s = SumDataLog(image, slot, slot, 0);
    QStringList litres{periods.items[pos]}, washes{periods.items[pos]};
    std::int32_t all = 0;
    for (int p = 0; p < 5; ++p) {
      litres << LitresText(s.volume[DataLog::kSumRow][p]);
      all += s.volume[DataLog::kSumRow][p];
    }
    litres << LitresText(all);
    for (int k = 0; k < 4; ++k) washes << QString::number(s.programWashes[k]);
    washes << QString::number(s.TotalWashes());
    months += HasLine(lines, litres.join(' ')) && HasLine(lines, washes.join(' '));
  }
  EXPECT_EQ(months, 12);
  const DataLogSums t = SumDataLog(image, SlotOfPosition(periods.oldest, from), SlotOfPosition(periods.oldest, to), 0);
  QStringList total{"Total"};
  for (int k = 0; k < 4; ++k) total << QString::number(t.programWashes[k]);
  EXPECT_TRUE(HasLine(lines, (total << QString::number(t.TotalWashes())).join(' ')));
  EXPECT_FALSE(HasText(lines, "Feb - 2025"));
  EXPECT_FALSE(HasText(lines, "Mar - 2026"));

  // The error log of 120 entries breaks across pages, its header repeated.
  EXPECT_GE(lines.filter(QRegularExpression("^No\\. Date Code Error$")).size(), 2);
  EXPECT_TRUE(HasLine(lines, "120 " + ErrorLogEntries(image).last().when.simplified() + " " +
                                 QString::number(ErrorLogEntries(image).last().code) + " " +
                                 ErrorText(ErrorLogEntries(image).last().code)));
  ExpectNothingBeyondTheMargins(pdf, dir.path());
}

TEST(ServiceReportEndToEnd, EmptyLogsAndNoActiveMachine) {
  QTemporaryDir dir;
  ControllerImage image = PlantImage();
  image.SetByte(Region::kSystemSetupBlock + SystemSetup::kMachineActiveMask, 0);
  image.SealBlock(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize);
  ClearLocalErrorLog(image);
  for (int s = 0; s < 24; ++s) image.Fill(Region::DataLogPeriodOffset(s), 4, 0xFF);
  const QString path = dir.filePath("idle.kt7"), pdf = dir.filePath("idle.pdf");
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));
  const Kt750Run r = Report({path, "-o", pdf}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  ExpectSoundPdf(pdf, "(A4)");
  const QStringList lines = TextLines(pdf);
  for (const char *text : {"No machine is active.", "The data log is empty.", "Currently no errors.",
                           "The error log is empty.", "Total number of errors: 0."})
    EXPECT_TRUE(HasLine(lines, text)) << text;
  ExpectNothingBeyondTheMargins(pdf, dir.path());
  // A month asked of an empty log is not in it.
  const Kt750Run month = Report({path, "-o", dir.filePath("month.pdf"), "--from", "2026-01"}, dir.path());
  EXPECT_EQ(month.code, 2);
  EXPECT_TRUE(month.err.contains("month 2026-01 is not in the data log (the data log is empty)")) << month.err.toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("month.pdf")));
}

TEST(ServiceReportEndToEnd, RangeRefusalsWriteNoFileAndAnOldFileIsReplaced) {
  QTemporaryDir dir;
  const QString path = dir.filePath("plant.kt7"), pdf = dir.filePath("out.pdf");
  ASSERT_TRUE(WriteImageFile(path, PlantImage(), nullptr));  // Jan to Dec 2026
  const struct {
    QStringList args;
    int code;
    const char *message;
  } cases[] = {
      {{"--from", "2026-05", "--to", "2026-04"}, 1, "is after the To month"},
      {{"--from", "2025-12"}, 2, "month 2025-12 is not in the data log (Jan - 2026 to Dec - 2026)"},
      {{"--to", "2027-01"}, 2, "is not in the data log"},
      {{"--from", "2026-13"}, 2, "is not a month"},
      {{"--paper", "a3"}, 2, "is not a4 or letter"},
  };
  for (const auto &c : cases) {
    const Kt750Run r = Report(QStringList{path, "-o", pdf} + c.args, dir.path());
    EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
  }
  EXPECT_EQ(Report({path}, dir.path()).code, 2);  // no -o
  QFile old(pdf);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  ASSERT_EQ(Report({path, "-o", pdf, "--from", "2026-12"}, dir.path()).code, 0);
  EXPECT_GT(QFileInfo(pdf).size(), 1000);
  const QStringList lines = TextLines(pdf);
  EXPECT_TRUE(HasLine(lines, "Consumption Dec - 2026 to Dec - 2026"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary file left
}
