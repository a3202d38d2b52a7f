// kt750 diff, --trace, write --changed-only and read --resume against
// kt750-sim on a pseudo-terminal: a controller in a process of its own.
#include <gtest/gtest.h>

#include "E2eProcesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "editing/MachineRecord.h"
#include "image/ControllerImage.h"
#include "image/ImageFile.h"

namespace {
using namespace e2e;
QStringList TraceLines(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

int Count(const QStringList &lines, const QString &pattern) {
  return int(lines.filter(QRegularExpression(pattern)).size());
}
}  // namespace

TEST(BeyondEndToEnd, TraceOfAReadHoldsEveryFrameBothWaysInTimeOrder) {
  QTemporaryDir dir;
  Simulator sim({});
  ASSERT_FALSE(sim.Device().isEmpty());
  const Kt750Run r = Kt750({"read", "--port", sim.Device(), "-o", "plant.kt7", "--trace", "trace.txt"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QStringList lines = TraceLines(dir.filePath("trace.txt"));
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines[0].startsWith("# KT750 serial trace")) << lines[0].toStdString();
  // 288 requests and 288 replies, nothing undecoded, time never going back.
  EXPECT_EQ(Count(lines, "^\\d+\\.\\d{6} > 02 .*\\| ReadBlock 0x[0-9A-F]{4} 128$"), 288);
  EXPECT_EQ(Count(lines, "^\\d+\\.\\d{6} < 02 .*\\| ReadBlock reply 0x[0-9A-F]{4} 128$"), 288);
  EXPECT_EQ(Count(lines, "checksum error|without end"), 0);
  double last = 0;
  for (const QString &line : lines) {
    if (line.startsWith('#')) continue;
    const double t = line.section(' ', 0, 0).toDouble();
    ASSERT_GE(t, last) << line.toStdString();
    last = t;
  }
  // The bytes of each request are its frame, escapes included.
  EXPECT_TRUE(lines.filter(" > 02 10 03 80 00 00 7C 03  | ReadBlock 0x0000 128").size() == 1);
}

TEST(BeyondEndToEnd, DiffWithTheControllerReadsItsConfigurationOnly) {
  QTemporaryDir dir;
  Simulator sim({});
  ASSERT_FALSE(sim.Device().isEmpty());
  ASSERT_EQ(Kt750({"read", "--port", sim.Device(), "-o", "plant.kt7"}, dir.path()).code, 0);
  const QString path = dir.filePath("plant.kt7");

  Kt750Run r = Kt750({"diff", "plant.kt7", "--port", sim.Device(), "--trace", "diff.txt"}, dir.path());
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "");
  const QStringList lines = TraceLines(dir.filePath("diff.txt"));
  EXPECT_EQ(Count(lines, "\\| ReadBlock 0x"), 37);  // 0x0040 to 0x1280, as a configuration write sends
  EXPECT_EQ(Count(lines, "\\| ReadBlock 0x0000 "), 0);

  ControllerImage image;
  ASSERT_EQ(ReadImageFile(path, image, nullptr), ImageReadStatus::Ok);
  MachineRecord m(image, 5);
  ProgramStep step = m.Step(2, 3);
  step.low = step.low == 77 ? 78 : 77;
  const int onController = m.Step(2, 3).low;
  m.SetStep(2, 3, step);
  m.SealProgram(2);
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));
  r = Kt750({"diff", "plant.kt7", "--port", sim.Device()}, dir.path());
  EXPECT_EQ(r.code, 1) << r.err.toStdString();
  EXPECT_EQ(r.out, QString::fromUtf8("Machine 5, program White, step 3, Low [ml]: %1 → %2\n")
                       .arg(step.low)
                       .arg(onController));
}

TEST(BeyondEndToEnd, ChangedOnlyWritesTheOneBlockThatDiffersFromAnIndependentController) {
  QTemporaryDir dir;
  Simulator sim({});
  ASSERT_FALSE(sim.Device().isEmpty());
  ASSERT_EQ(Kt750({"read", "--port", sim.Device(), "-o", "plant.kt7"}, dir.path()).code, 0);
  const QString path = dir.filePath("plant.kt7");
  ControllerImage image;
  ASSERT_EQ(ReadImageFile(path, image, nullptr), ImageReadStatus::Ok);
  // Machine 5's program White gets a step after its last one, written whole.
  MachineRecord m(image, 5);
  ASSERT_EQ(m.Step(2, 7), ProgramStep());
  m.SetStep(2, 7, ProgramStep{m.TriggerInputShown(1), false, 1, 0, 10, 20, 30});
  m.SealProgram(2);
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));
  ASSERT_EQ(Kt750({"write", "--port", sim.Device(), "plant.kt7"}, dir.path()).code, 0);
  // Then its Low value changes by one (the program resealed): one byte of
  // the program and its checksum differ from the controller.
  ProgramStep step = m.Step(2, 7);
  step.low = 11;
  m.SetStep(2, 7, step);
  m.SealProgram(2);
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));

  Kt750Run r =
      Kt750({"write", "--port", sim.Device(), "plant.kt7", "--changed-only", "--no-backup", "--trace", "write.txt"},
            dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("1 of 37 blocks differed and was written.")) << r.err.toStdString();
  const QStringList lines = TraceLines(dir.filePath("write.txt"));
  EXPECT_EQ(Count(lines, " > .*\\| WriteBlock 0x"), 1);
  EXPECT_EQ(Count(lines, " > .*\\| ReadBlock 0x"), 37 + 1);  // the range, then the one block's verify
  EXPECT_EQ(Count(lines, " > .*\\| EndTransfer$"), 1);
  // The controller now holds the file: nothing differs, nothing is written.
  r = Kt750({"diff", "plant.kt7", "--port", sim.Device()}, dir.path());
  EXPECT_EQ(r.code, 0) << r.out.toStdString();
  r = Kt750({"write", "--port", sim.Device(), "plant.kt7", "--changed-only", "--no-backup", "--trace", "again.txt"},
            dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.err.contains("0 of 37 blocks differ: nothing was written.")) << r.err.toStdString();
  EXPECT_EQ(Count(TraceLines(dir.filePath("again.txt")), "WriteBlock"), 0);
  EXPECT_EQ(Count(TraceLines(dir.filePath("again.txt")), " > .*\\| EndTransfer$"), 1);  // every write ends so
}

TEST(BeyondEndToEnd, BrokenReadResumesFromTheFailedBlock) {
  QTemporaryDir dir;
  Kt750Run r;
  {
    // Half the replies lost: a block fails five times long before the end.
    // The same connection later: the terminal is reached by one name.
    Simulator lossy({"--drop", "0.5", "--seed", "12", "--link", dir.filePath("line")});
    ASSERT_FALSE(lossy.Device().isEmpty());
    r = Kt750({"read", "--port", dir.filePath("line"), "-o", "plant.kt7", "--timeout", "50"}, dir.path());
  }
  ASSERT_EQ(r.code, 1) << r.err.toStdString();
  const QRegularExpressionMatch kept =
      QRegularExpression("(\\d+) of 288 blocks received (?:is|are) kept: 'kt750 read --resume' goes on from block (\\d+)")
          .match(r.err);
  ASSERT_TRUE(kept.hasMatch()) << r.err.toStdString();
  const int received = kept.captured(1).toInt();
  EXPECT_EQ(kept.captured(2).toInt(), received + 1);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());  // no output, no partial file

  Simulator sim({"--link", dir.filePath("line")});
  ASSERT_FALSE(sim.Device().isEmpty());
  r = Kt750({"read", "--port", dir.filePath("line"), "-o", "plant.kt7", "--resume", "--trace", "resume.txt"},
            dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QString("from block %1 of 288").arg(received + 1))) << r.err.toStdString();
  // The configuration (37 blocks) again, then only the blocks not received.
  EXPECT_EQ(Count(TraceLines(dir.filePath("resume.txt")), " > .*\\| ReadBlock 0x"),
            received > 37 ? 37 + 288 - received : 288);
  ASSERT_EQ(Kt750({"read", "--port", sim.Device(), "-o", "clean.kt7"}, dir.path()).code, 0);
  QFile a(dir.filePath("plant.kt7")), b(dir.filePath("clean.kt7"));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
  // Nothing is kept any more: another --resume reads everything.
  r = Kt750({"read", "--port", sim.Device(), "-o", "again.kt7", "--resume"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.err.contains("No broken read of again.kt7 is kept; reading all data.")) << r.err.toStdString();
}
