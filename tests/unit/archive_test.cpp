// The plant archive: snapshots by plant with their events, images stored once
// by content, one transaction per store, the schema's migrations, and files
// it must refuse without touching them.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "support/PlantImage.h"
#include "archive/PlantArchive.h"

namespace {
// The serial field is zeroed before the text goes in, so no bytes of the default serial remain. A
// non-zero variant changes one plant step, which gives an image of the same plant with different
// content.
ControllerImage WithSerial(const QString &serial, int variant = 0) {
  ControllerImage image = PlantImage();
  image.Fill(Region::kSerialNumber, Region::kSerialNumberWidth, 0);
  image.SetText(Region::kSerialNumber, Region::kSerialNumberWidth, serial, 7);
  if (variant) SetPlantStep(image, 3, 1, 2, variant);
  return image;
}

// Only action and connection are set. When, user and host are left empty, so the history shows the
// values Store fills in itself, as the first test checks for user and host.
ArchiveEvent Event(const char *action, const QString &connection = "sim") {
  ArchiveEvent e;
  e.action = action;
  e.connection = connection;
  return e;
}

// Runs one statement on the file through a connection of its own.
QVariant RawQuery(const QString &path, const QString &sql) {
  QVariant result;
  {
    // The database and query live in an inner scope so that both are destroyed before
    // removeDatabase runs. The connection name is fixed, so calls must not overlap. Opening a path
    // that does not exist creates an empty SQLite file, which is how the foreign archive is made.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
    db.setDatabaseName(path);
    EXPECT_TRUE(db.open());
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    if (q.next()) result = q.value(0);
  }
  QSqlDatabase::removeDatabase("raw");
  return result;
}

// A missing file, a directory and an empty file all give an empty array, so "unchanged" holds for
// each of them.
QByteArray FileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// Store returns the new snapshot id, or 0 on failure. The second store has the same content as the
// first, so four snapshots share three image rows, and History lists c, b, a, newest first.
TEST(PlantArchive, SnapshotsByPlantNewestFirstImagesStoredOnce) {
  QTemporaryDir dir;
  // Neither sub nor folder exists yet; Open must create both.
  const QString path = dir.filePath("sub/folder/archive.sqlite");  // the folder is made
  PlantArchive archive;
  QString error;
  ASSERT_TRUE(archive.Open(path, &error)) << error.toStdString();

  const ControllerImage first = WithSerial("K750417"), changed = WithSerial("K750417", 42);
  ArchiveEvent read = Event(ArchiveAction::kRead, "/dev/ttyUSB0");
  read.when = QDateTime(QDate(2026, 12, 13), QTime(10, 4, 5));
  read.user = "anna";
  read.host = "laptop-7";
  const qint64 a = archive.Store(first, read, &error);
  const qint64 b = archive.Store(first, Event(ArchiveAction::kCompare), &error);  // same content
  const qint64 c = archive.Store(changed, Event(ArchiveAction::kWrite), &error);
  archive.Store(WithSerial("K750999"), Event(ArchiveAction::kRead), &error);
  ASSERT_TRUE(a && b && c) << error.toStdString();

  std::vector<SnapshotInfo> history;
  ASSERT_TRUE(archive.History("K750417", history, &error));
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].id, c);
  EXPECT_EQ(history[1].id, b);
  EXPECT_EQ(history[2].id, a);
  EXPECT_EQ(history[2].event.action, "read");
  EXPECT_EQ(history[2].event.user, "anna");
  EXPECT_EQ(history[2].event.host, "laptop-7");
  EXPECT_EQ(history[2].event.connection, "/dev/ttyUSB0");
  EXPECT_EQ(history[2].event.when, read.when);
  EXPECT_EQ(history[1].sha256, history[2].sha256);
  EXPECT_NE(history[0].sha256, history[1].sha256);
  // This can fail only when SystemUser is non-empty and the stored default user is empty.
  EXPECT_FALSE(history[1].event.user.isEmpty() && !PlantArchive::SystemUser().isEmpty());
  EXPECT_EQ(history[1].event.host, PlantArchive::HostName());

  std::vector<PlantSummary> plants;
  ASSERT_TRUE(archive.Plants(plants, &error));
  ASSERT_EQ(plants.size(), 2u);
  // K750417's lastAction is "write", the action of its newest snapshot c, not of the first one.
  EXPECT_EQ(plants[0].serial, "K750417");
  EXPECT_EQ(plants[0].snapshots, 3);
  EXPECT_EQ(plants[0].lastAction, "write");
  EXPECT_EQ(plants[1].serial, "K750999");

  ControllerImage back;
  SnapshotInfo info;
  ASSERT_TRUE(archive.Snapshot(a, info, &back, &error)) << error.toStdString();
  EXPECT_TRUE(back == first);
  ASSERT_TRUE(archive.Snapshot(c, info, &back, &error));
  EXPECT_TRUE(back == changed);
  // No snapshot has this id.
  EXPECT_FALSE(archive.Snapshot(c + 100, info, &back, &error));
  EXPECT_TRUE(error.contains("no snapshot")) << error.toStdString();
  // The archive is closed first, so the raw connection reads the file on its own.
  archive.Close();

  // Four events, three distinct images.
  EXPECT_EQ(RawQuery(path, "SELECT COUNT(*) FROM images").toInt(), 3);
  EXPECT_EQ(RawQuery(path, "SELECT COUNT(*) FROM snapshots").toInt(), 4);
}

// Surrounding blanks are trimmed (" K7 " gives "K7"). A serial that is empty, all blanks, or
// contains any control byte, even after readable letters as in "AB\x07", maps to "unknown".
TEST(PlantArchive, PlantOfAnImage) {
  const struct {
    QByteArray serial;
    const char *plant;
  } cases[] = {
      {"K750417", "K750417"},
      {"", "unknown"},
      {"   ", "unknown"},
      {"\x01\x02", "unknown"},
      {"AB\x07", "unknown"},
      {" K7 ", "K7"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.plant);
    ControllerImage image;
    // Only the case's bytes are written at the serial offset; the rest of the field stays as the
    // image was constructed.
    for (int i = 0; i < c.serial.size(); ++i) image.SetByte(Region::kSerialNumber + i, std::uint8_t(c.serial[i]));
    EXPECT_EQ(PlantArchive::PlantSerial(image), c.plant);
  }
  // An unreadable serial is archived under "unknown", never lost.
  QTemporaryDir dir;
  PlantArchive archive;
  QString error;
  ASSERT_TRUE(archive.Open(dir.filePath("a.sqlite"), &error));
  ControllerImage blank;
  ASSERT_TRUE(archive.Store(blank, Event(ArchiveAction::kRead), &error));
  std::vector<SnapshotInfo> history;
  ASSERT_TRUE(archive.History("unknown", history, &error));
  EXPECT_EQ(history.size(), 1u);
}

// A version 1 file is built from MigrationStep(1) and raw rows. Opening it must keep the snapshot
// readable, raise the stored schema to kSchemaVersion and add the snapshots_by_plant index.
// Storing the same image again must still work.
TEST(PlantArchive, OlderSchemaIsMigratedWithItsSnapshots) {
  QTemporaryDir dir;
  const QString path = dir.filePath("old.sqlite");
  const ControllerImage image = WithSerial("K750417");
  const QString hash = PlantArchive::ImageHash(image);
  {
    // A version 1 archive as that version wrote it.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "v1");
    db.setDatabaseName(path);
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    for (const QString &sql : PlantArchive::MigrationStep(1)) ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    q.prepare("INSERT INTO images (sha256, size, bytes) VALUES (?, ?, ?)");
    q.addBindValue(hash);
    q.addBindValue(ControllerImage::kSize);
    q.addBindValue(QByteArray(reinterpret_cast<const char *>(image.data()), ControllerImage::kSize));
    ASSERT_TRUE(q.exec());
    ASSERT_TRUE(q.exec("INSERT INTO snapshots (serial, taken, action, user_name, host, connection, sha256) VALUES "
                       "('K750417', '2026-01-02T03:04:05.000Z', 'read', 'bo', 'pc', 'COM1', '" +
                       hash + "')"));
  }
  // Only after the scoped database and query are gone can the "v1" connection be removed cleanly.
  QSqlDatabase::removeDatabase("v1");

  PlantArchive archive;
  QString error;
  ASSERT_TRUE(archive.Open(path, &error)) << error.toStdString();
  std::vector<SnapshotInfo> history;
  ASSERT_TRUE(archive.History("K750417", history, &error));
  ASSERT_EQ(history.size(), 1u);
  // The text "2026-01-02T03:04:05.000Z" ends in Z, so it reads back as 03:04:05 UTC.
  EXPECT_EQ(history[0].event.when, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
  ControllerImage back;
  SnapshotInfo info;
  ASSERT_TRUE(archive.Snapshot(history[0].id, info, &back, &error));
  EXPECT_TRUE(back == image);
  EXPECT_TRUE(archive.Store(image, Event(ArchiveAction::kWrite), &error));
  archive.Close();
  EXPECT_EQ(RawQuery(path, "SELECT value FROM archive_info WHERE name = 'schema'").toString(),
            QString::number(PlantArchive::kSchemaVersion));
  EXPECT_EQ(RawQuery(path, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'snapshots_by_plant'").toInt(), 1);
}

// Each refused path fails Open, leaves the archive closed and gets an error starting with the path
// and ": ". Its bytes must stay as they were, and ArchiveSnapshot on the same path must return 0.
TEST(PlantArchive, RefusedFilesAreReportedAndLeftAsTheyWere) {
  QTemporaryDir dir;
  const QString newer = dir.filePath("newer.sqlite"), damaged = dir.filePath("damaged.sqlite"),
                foreign = dir.filePath("foreign.sqlite"), file = dir.filePath("plain");
  {
    PlantArchive archive;
    // A null error pointer is accepted; this open only creates a current archive to change
    // afterwards.
    ASSERT_TRUE(archive.Open(newer, nullptr));
  }
  // The schema row is raised behind the archive's back to a version it does not know.
  RawQuery(newer, "UPDATE archive_info SET value = '99' WHERE name = 'schema'");
  RawQuery(foreign, "CREATE TABLE customers (name TEXT)");
  QFile f(damaged);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The file starts like an SQLite file but the rest is filler, so it cannot be read as a
  // database.
  f.write(QByteArray("SQLite format 3") + QByteArray(4000, '\x5A'));
  f.close();
  QFile plain(file);
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();

  const struct {
    QString path;
    const char *message;
  } cases[] = {
      {newer, "written by a newer version of the KT750 tool (archive schema 99; this version knows up to 2)"},
      {damaged, "damaged or not a plant archive"},
      {foreign, "not a plant archive (a database of something else)"},
      {dir.path(), "Not a regular file"},
      {file + "/archive.sqlite", "cannot create the folder"},  // no folder can be made under a file
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // For the directory and the paths that do not exist, both reads are empty, and the comparison
    // still holds.
    const QByteArray before = FileBytes(c.path);
    PlantArchive archive;
    QString error;
    EXPECT_FALSE(archive.Open(c.path, &error));
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_TRUE(error.startsWith(c.path + ": ")) << error.toStdString();
    EXPECT_TRUE(error.contains(c.message)) << error.toStdString();
    EXPECT_EQ(FileBytes(c.path), before);
    // The one-shot ArchiveSnapshot must refuse the same files in the same way, returning 0.
    EXPECT_EQ(ArchiveSnapshot(c.path, PlantImage(), Event(ArchiveAction::kRead), &error), 0);
  }
}

TEST(PlantArchive, FailedStoreLeavesNothingAndDamagedImagesAreNotReturned) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.sqlite");
  PlantArchive archive;
  QString error;
  ASSERT_TRUE(archive.Open(path, &error));
  const qint64 id = archive.Store(WithSerial("K1"), Event(ArchiveAction::kRead), &error);
  ASSERT_TRUE(id);

  // A damaged image row is reported, never handed out as an image.
  RawQuery(path, "UPDATE images SET bytes = zeroblob(36864)");
  SnapshotInfo info;
  ControllerImage image;
  EXPECT_FALSE(archive.Snapshot(id, info, &image, &error));
  EXPECT_TRUE(error.contains("is damaged")) << error.toStdString();
  RawQuery(path, "UPDATE images SET bytes = x'00'");
  EXPECT_FALSE(archive.Snapshot(id, info, &image, &error));

  // The snapshot row cannot be stored: the new image is not kept either.
  RawQuery(path, "DROP TABLE snapshots");
  EXPECT_EQ(archive.Store(WithSerial("K2"), Event(ArchiveAction::kRead), &error), 0);
  EXPECT_FALSE(error.isEmpty());
  archive.Close();
  EXPECT_EQ(RawQuery(path, "SELECT COUNT(*) FROM images").toInt(), 1);
}
