#pragma once
// The plant archive: every image a controller held after a read, a write or a
// compare, kept by plant (the serial number in the image header) with the
// date, the action, the user, the PC and the connection.
//
// One SQLite database through Qt SQL. Images are stored once per content
// (keyed by their SHA-256), so a plant visited a hundred times without a
// change costs one image and a hundred small event rows. Every store is one
// transaction: a crash or a full disk leaves the archive as it was before.
// The schema carries its version; an older archive is brought up to date on
// opening, a newer or damaged one is refused with a message and left alone.
//
// The archive is a safety net, never a gate: callers report a failure and go
// on with their read or write.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "image/ControllerImage.h"

// The actions a snapshot records.
namespace ArchiveAction {
constexpr const char *kRead = "read";
constexpr const char *kWrite = "write";
constexpr const char *kWriteMachines = "write machine data";
constexpr const char *kWriteChanged = "changed-only write";
constexpr const char *kSystemReset = "system reset";
constexpr const char *kCompare = "compare";
constexpr const char *kBeforeWrite = "before write";
}  // namespace ArchiveAction

// What happened when a snapshot was taken.
struct ArchiveEvent {
  QDateTime when;      // invalid: now
  QString action;      // one of ArchiveAction
  QString user;        // empty: the user logged in to this PC
  QString host;        // empty: this PC's host name
  QString connection;  // the port, or "modem NUMBER"
};

struct PlantSummary {
  QString serial;
  int snapshots = 0;
  QDateTime last;  // the newest snapshot's time
  QString lastAction;
};

struct SnapshotInfo {
  qint64 id = 0;
  QString serial;
  ArchiveEvent event;
  QString sha256;  // of the image, 64 lowercase hex digits
};

class PlantArchive {
 public:
  // The schema this version writes. Version 1: the images and snapshots;
  // version 2: an index that lists a plant's history without a full scan.
  static constexpr int kSchemaVersion = 2;
  // The plant of an image whose serial number is empty or unreadable.
  static constexpr const char *kUnknownPlant = "unknown";
  static constexpr const char *kFileName = "archive.sqlite";

  // The user's archive: kt750/archive.sqlite in the user's data folder
  // (~/.local/share/kt750/archive.sqlite), shared by kt750 and kt750-tool.
  static QString DefaultPath();
  // The plant an image belongs to: the serial number text of its header
  // (printable characters only), or "unknown".
  static QString PlantSerial(const ControllerImage &image);
  static QString ImageHash(const ControllerImage &image);
  static QString SystemUser();
  static QString HostName();

  // The SQL that brings a schema of version n - 1 to version n (n >= 1).
  static QStringList MigrationStep(int n);

  PlantArchive();
  ~PlantArchive();
  PlantArchive(const PlantArchive &) = delete;
  PlantArchive &operator=(const PlantArchive &) = delete;

  // Opens `path`, creating it (and its folder) when missing and migrating an
  // older schema. False with `error` ("PATH: reason") when the file cannot be
  // opened, is damaged, is some other database, or was written by a newer
  // version; the file is then left untouched.
  bool Open(const QString &path, QString *error);
  void Close();
  bool IsOpen() const;
  QString Path() const { return path_; }

  // Stores one snapshot in one transaction; its id, or 0 with `error`.
  qint64 Store(const ControllerImage &image, const ArchiveEvent &event, QString *error);
  // Every plant, by serial number.
  bool Plants(std::vector<PlantSummary> &out, QString *error) const;
  // A plant's snapshots, newest first.
  bool History(const QString &serial, std::vector<SnapshotInfo> &out, QString *error) const;
  // One snapshot's event (and, with `image`, its image). A stored image whose
  // size or hash is wrong is reported as damaged, never returned.
  bool Snapshot(qint64 id, SnapshotInfo &info, ControllerImage *image, QString *error) const;

 private:
  QString OpenDatabase();  // empty when open
  QString Fail(const QString &reason) const;
  QString SqlFailure(const class QSqlError &e) const;
  bool Migrate(int from, QString *error);

  QString path_;
  QString connection_;  // the Qt SQL connection name, unique per instance
};

// Opens the archive at `path`, stores one snapshot and closes it again. On
// success the snapshot's id; on failure 0 with `error` ("PATH: reason").
qint64 ArchiveSnapshot(const QString &path, const ControllerImage &image, const ArchiveEvent &event,
                       QString *error);
