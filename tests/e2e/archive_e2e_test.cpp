// The plant archive of kt750 against kt750-sim on a pseudo-terminal: reads
// and writes keep what the controller held, kt750 history lists and hands it
// back, and a broken archive never fails a read or a write.
#include <gtest/gtest.h>

#include "E2eProcesses.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "image/ControllerImage.h"
#include "image/ImageFile.h"

namespace {
using namespace e2e;

// A file that cannot be opened gives an empty array, so comparing a file that was never written
// fails against any non-empty one instead of stopping the test.
QByteArray Contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The snapshot lines of `kt750 history SERIAL`: id and action of each.
struct Line {
  QString id;
  QString action;
  // The last column, twelve lowercase hex digits; the tests only compare two snapshots' hashes for
  // inequality.
  QString hash;
};
// Runs kt750 history for one plant in `dir`. A line the pattern does not match still adds an entry
// with empty fields, so the vector's size stays the count of output lines while the mismatch is
// reported on its own.
std::vector<Line> History(const QString &dir, const QString &serial) {
  const Kt750Run r = Kt750({"history", serial}, dir);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  std::vector<Line> lines;
  // id, time, action (may hold a space), user, connection, hash
  static const QRegularExpression re(
      "^\\s*(\\d+)  (\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\S*)\\s+(\\S+( \\S+)?)\\s+\\S+\\s+\\S+\\s+([0-9a-f]{12})$");
  for (const QString &l : r.out.split('\n', Qt::SkipEmptyParts)) {
    const QRegularExpressionMatch m = re.match(l);
    EXPECT_TRUE(m.hasMatch()) << l.toStdString();
    // Captures 1, 3 and 5: group 2 is the time and group 4 the optional second word inside the
    // action, so "before write" lands whole in `action`.
    lines.push_back({m.captured(1), m.captured(3), m.captured(5)});
  }
  return lines;
}

// Changes a pump name of the image file `path` (sealed).
void ChangePumpName(const QString &path, const QString &name) {
  ControllerImage image;
  ASSERT_EQ(ReadImageFile(path, image, nullptr), ImageReadStatus::Ok);
  // The new name goes at offset 20 of the pump name block in a field of 16; SealBlock comes after
  // SetText so the seal covers the changed bytes.
  image.SetText(Region::kPumpNameBlock, 20, name, 16);
  image.SealBlock(Region::kPumpNameBlock, Region::kPumpNameBlockSize);
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));
}
}  // namespace

TEST(ArchiveEndToEnd, ReadsAreListedNewestFirstAndHandedBackByteForByte) {
  QTemporaryDir dir;
  Simulator sim({});
  ASSERT_FALSE(sim.Device().isEmpty());
  Kt750Run r = Kt750({"read", "--port", sim.Device(), "-o", "first.kt7"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  ASSERT_TRUE(QFile::copy(dir.filePath("first.kt7"), dir.filePath("changed.kt7")));
  ChangePumpName(dir.filePath("changed.kt7"), "Changed");
  // --no-archive keeps this write out of the archive, so the plant's history holds only the two
  // reads, and they differ by the changed pump name.
  ASSERT_EQ(Kt750({"write", "--port", sim.Device(), "changed.kt7", "--no-archive"}, dir.path()).code, 0);
  ASSERT_EQ(Kt750({"read", "--port", sim.Device(), "-o", "second.kt7"}, dir.path()).code, 0);

  r = Kt750({"history"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // The summary has one line per plant: the serial, its snapshot count 2, the newest snapshot's
  // time and its action.
  EXPECT_TRUE(QRegularExpression("^K750417\\s+2  \\d{4}-\\S+  read\\n$").match(r.out).hasMatch())
      << r.out.toStdString();
  const std::vector<Line> lines = History(dir.path(), "K750417");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].action, "read");
  EXPECT_EQ(lines[1].action, "read");
  // Newest first: the later read has the higher id and is listed first.
  EXPECT_GT(lines[0].id.toInt(), lines[1].id.toInt());
  EXPECT_NE(lines[0].hash, lines[1].hash);

  // lines[1] is the older snapshot, the first read, so it must come back equal to first.kt7 byte
  // for byte.
  r = Kt750({"history", "--get", lines[1].id, "-o", "older.kt7"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(Contents(dir.filePath("older.kt7")), Contents(dir.filePath("first.kt7")));
  // The same rules as read -o: an existing file is kept without --force.
  r = Kt750({"history", "--get", lines[0].id, "-o", "older.kt7"}, dir.path());
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.contains("File exists")) << r.err.toStdString();
  EXPECT_EQ(Contents(dir.filePath("older.kt7")), Contents(dir.filePath("first.kt7")));
  ASSERT_EQ(Kt750({"history", "--get", lines[0].id, "-o", "older.kt7", "--force"}, dir.path()).code, 0);
  EXPECT_EQ(Contents(dir.filePath("older.kt7")), Contents(dir.filePath("second.kt7")));

  // Unknown plants and ids, bad usage: exit 2.
  for (const QStringList &args : {QStringList{"history", "K000000"}, QStringList{"history", "--get", "999", "-o", "x.kt7"},
                                  QStringList{"history", "--get", "abc", "-o", "x.kt7"},
                                  QStringList{"history", "K750417", "--get", "1", "-o", "x.kt7"},
                                  QStringList{"history", "--archive", "missing.sqlite"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    // The cases are an unknown serial, an id not in the archive, an id that is not a number, a
    // serial given together with --get, and an archive file that does not exist.
    r = Kt750(args, dir.path());
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("x.kt7")));
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("missing.sqlite")));  // looking creates nothing
}

TEST(ArchiveEndToEnd, AWriteKeepsWhatTheControllerHeldBeforeAndAfter) {
  QTemporaryDir dir;
  Simulator sim({});
  ASSERT_FALSE(sim.Device().isEmpty());
  ASSERT_EQ(Kt750({"read", "--port", sim.Device(), "-o", "before.kt7", "--archive", "a.sqlite"}, dir.path()).code, 0);
  ASSERT_TRUE(QFile::copy(dir.filePath("before.kt7"), dir.filePath("after.kt7")));
  ChangePumpName(dir.filePath("after.kt7"), "After");
  Kt750Run r = Kt750({"write", "--port", sim.Device(), "after.kt7", "--archive", "a.sqlite"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.endsWith("Completed with success.\n")) << r.err.toStdString();

  const Kt750Run h = Kt750({"history", "K750417", "--archive", "a.sqlite"}, dir.path());
  const QStringList lines = h.out.split('\n', Qt::SkipEmptyParts);
  // One read and one write give three snapshots: the read, the backup read the write makes first
  // ("before write"), and the write itself, newest first.
  ASSERT_EQ(lines.size(), 3) << h.out.toStdString();
  EXPECT_TRUE(lines[0].contains("  write  ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains("  before write  ")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].contains("  read  ")) << lines[2].toStdString();
  // The id is the first space-separated field of a trimmed history line.
  const auto get = [&](const QString &line, const QString &file) {
    const QString id = line.trimmed().section(' ', 0, 0);
    EXPECT_EQ(Kt750({"history", "--get", id, "-o", file, "--archive", "a.sqlite"}, dir.path()).code, 0);
    return Contents(dir.filePath(file));
  };
  // Before: the controller's configuration, as the first read found it.
  EXPECT_EQ(get(lines[1], "b.kt7").mid(0x40, 0x1280 - 0x40), Contents(dir.filePath("before.kt7")).mid(0x40, 0x1280 - 0x40));
  // The write snapshot equals the whole written file.
  EXPECT_EQ(get(lines[0], "w.kt7"), Contents(dir.filePath("after.kt7")));

  // A write that fails keeps its "before write" snapshot; --no-backup skips it.
  Simulator refusing({"--nak-writes"});
  ASSERT_FALSE(refusing.Device().isEmpty());
  r = Kt750({"write", "--port", refusing.Device(), "after.kt7", "--archive", "a.sqlite"}, dir.path());
  EXPECT_EQ(r.code, 1);
  r = Kt750({"write", "--port", refusing.Device(), "after.kt7", "--archive", "a.sqlite", "--no-backup"}, dir.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(r.err.contains("Reading Configuration...")) << r.err.toStdString();
  const QStringList now =
      Kt750({"history", "K750417", "--archive", "a.sqlite"}, dir.path()).out.split('\n', Qt::SkipEmptyParts);
  // The three earlier snapshots plus the "before write" of the first failed write; the --no-backup
  // attempt reads nothing and adds no snapshot.
  ASSERT_EQ(now.size(), 4);
  EXPECT_TRUE(now[0].contains("  before write  ")) << now[0].toStdString();
  // The newest snapshot names the refusing simulator's connection; only the first 16 characters of
  // its device path are looked for.
  EXPECT_TRUE(now[0].contains(refusing.Device().left(16))) << now[0].toStdString();
}

TEST(ArchiveEndToEnd, ABrokenArchiveNeverFailsAReadOrAWrite) {
  QTemporaryDir dir;
  {
    QFile damaged(dir.filePath("damaged.sqlite"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(8192, '\x42'));
    // "plain" is made an empty file, so the archive path plain/archive.sqlite needs a folder where
    // a file already stands.
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  }
  // The block above has closed both files, so the bytes read back here are the 8192 written.
  const QByteArray damagedBytes = Contents(dir.filePath("damaged.sqlite"));
  const struct {
    const char *archive;
    const char *message;
  } cases[] = {
      {"damaged.sqlite", "damaged or not a plant archive"},
      {"plain/archive.sqlite", "cannot create the folder"},  // a location nothing can be written to
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.archive);
    // Each case starts without x.kt7, so read -o needs no --force over the previous case's file.
    QFile::remove(dir.filePath("x.kt7"));
    Kt750Run r = Kt750({"read", "--port", "sim", "-o", "x.kt7", "--archive", c.archive}, dir.path());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString("Not archived: %1: ").arg(c.archive))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    // The read still writes a full image even though archiving failed.
    EXPECT_EQ(Contents(dir.filePath("x.kt7")).size(), Region::kImageSize);
    // A write goes on without its backup read, after saying why once.
    r = Kt750({"write", "--port", "sim", "x.kt7", "--archive", c.archive}, dir.path());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.count("Not archived:"), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith("Completed with success.\n")) << r.err.toStdString();
    r = Kt750({"history", "--archive", c.archive}, dir.path());
    // history on an unusable archive is bad usage, exit 2.
    EXPECT_EQ(r.code, 2);
  }
  // Neither the reads, the writes nor the history lookups changed the damaged archive.
  EXPECT_EQ(Contents(dir.filePath("damaged.sqlite")), damagedBytes);
}
