/*
 * Keeps an archive of controller images in an SQLite database through Qt SQL: each distinct image
 * is stored once under its SHA-256, and each store adds a snapshot row naming the plant serial,
 * time, action, user, host and connection. Open opens or creates the file, refuses other databases
 * and newer schemas, and brings older schemas up to date step by step. Store, Plants, History and
 * Snapshot then run on the object's named connection, which lasts until Close removes it. Snapshot
 * checks the stored bytes against their hash before returning them, and ArchiveSnapshot opens and
 * stores in one call.
 */
#include "archive/PlantArchive.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVariant>

namespace {
// The table that names the schema version. Plain SQL throughout (no SQLite
// pragmas), so that a shared server database can hold the same tables.
constexpr const char *kInfoTable = "archive_info";

// Each archive object takes its own connection name from a counter shared across threads, e.g.
// kt750archive-0 and then kt750archive-1, so two archives in one process do not share a Qt SQL
// connection.
QString NewConnectionName() {
  static QAtomicInteger<int> counter;
  return QString("kt750archive-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Times are stored as UTC ISO text with milliseconds, so a stored value does not depend on the
// local zone of the machine that wrote it.
QString StoredTime(const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// Text that does not parse gives an invalid QDateTime rather than a wrong time; a valid time comes
// back in local time.
QDateTime TimeFromStore(const QString &text) {
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  return t.isValid() ? t.toLocalTime() : QDateTime();
}

// A text column is never NULL: a null string is stored as an empty one.
QVariant Text(const QString &s) { return s.isNull() ? QString("") : s; }

// Runs `sql` with `values` bound in order; false with the error in `error`.
bool Exec(QSqlQuery &q, const QString &sql, const QVariantList &values = {}) {
  if (!q.prepare(sql)) return false;
  // Binding is positional, so the values must follow the order of the ? marks in the SQL.
  for (const QVariant &v : values) q.addBindValue(v);
  return q.exec();
}
}  // namespace

// Falls back to ~/.local/share when Qt reports no writable data location; the archive file sits in
// a kt750 folder under it.
QString PlantArchive::DefaultPath() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
  return base + "/kt750/" + kFileName;
}

// Surrounding blanks are trimmed, e.g. "  1234 " is filed as "1234"; an all-blank serial, or one
// holding any non-printing character, is filed under kUnknownPlant, so all such images share one
// plant.
QString PlantArchive::PlantSerial(const ControllerImage &image) {
  const QString text = image.Text(Region::kSerialNumber, Region::kSerialNumberWidth).trimmed();
  if (text.isEmpty()) return kUnknownPlant;
  for (const QChar c : text)
    if (!c.isPrint()) return kUnknownPlant;
  return text;
}

// Hashes all kSize bytes of the image; the hex form is 64 characters, matching the CHAR(64) key of
// the images table.
QString PlantArchive::ImageHash(const ControllerImage &image) {
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArrayView(image.data(), ControllerImage::kSize), QCryptographicHash::Sha256)
          .toHex());
}

// Tries USER, USERNAME and LOGNAME in turn, then the name of the home folder.
QString PlantArchive::SystemUser() {
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
  if (user.isEmpty()) user = qEnvironmentVariable("LOGNAME");
  if (user.isEmpty()) user = QDir::home().dirName();
  return user;
}

QString PlantArchive::HostName() { return QSysInfo::machineHostName(); }

// Step n takes an archive from version n-1 to n and ends by writing n into the info table, so in
// Migrate the version row and the tables change in one transaction; an unknown n gives no
// statements.
QStringList PlantArchive::MigrationStep(int n) {
  switch (n) {
    case 1:
      return {
          QString("CREATE TABLE %1 (name VARCHAR(32) PRIMARY KEY, value VARCHAR(64) NOT NULL)").arg(kInfoTable),
          "CREATE TABLE images (sha256 CHAR(64) PRIMARY KEY, size INTEGER NOT NULL, bytes BLOB NOT NULL)",
          "CREATE TABLE snapshots (id INTEGER PRIMARY KEY, serial VARCHAR(32) NOT NULL, "
          "taken VARCHAR(40) NOT NULL, action VARCHAR(40) NOT NULL, user_name VARCHAR(80) NOT NULL, "
          "host VARCHAR(80) NOT NULL, connection VARCHAR(160) NOT NULL, "
          "sha256 CHAR(64) NOT NULL REFERENCES images (sha256))",
          QString("INSERT INTO %1 (name, value) VALUES ('schema', '1')").arg(kInfoTable),
      };
    case 2:
      return {
          "CREATE INDEX snapshots_by_plant ON snapshots (serial, id)",
          QString("UPDATE %1 SET value = '2' WHERE name = 'schema'").arg(kInfoTable),
      };
    default:
      return {};
  }
}

// Only the connection name is set here; the connection itself is added in OpenDatabase.
PlantArchive::PlantArchive() : connection_(NewConnectionName()) {}

PlantArchive::~PlantArchive() { Close(); }

bool PlantArchive::IsOpen() const {
  // The false argument keeps Qt from opening the connection as a side effect of asking.
  return QSqlDatabase::contains(connection_) && QSqlDatabase::database(connection_, false).isOpen();
}

void PlantArchive::Close() {
  if (!QSqlDatabase::contains(connection_)) return;
  {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(connection_);
}

// Prefixes the file path, e.g. "/data/a.db: the archive is not open".
QString PlantArchive::Fail(const QString &reason) const { return QString("%1: %2").arg(path_, reason); }

QString PlantArchive::SqlFailure(const QSqlError &e) const {
  // Prefers the driver's own message; SQLite's "not a database" and "malformed" texts become a
  // damaged-archive reason.
  QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
  if (text.contains("not a database") || text.contains("malformed"))
    return Fail(QString("damaged or not a plant archive (%1)").arg(text));
  return Fail(text);
}

bool PlantArchive::Open(const QString &path, QString *error) {
  // Closing first drops any earlier connection, and closing again on failure leaves IsOpen false
  // so that the next Open starts afresh.
  Close();
  path_ = path;
  // Every handle of the connection ends inside OpenDatabase, so that a
  // failed opening can remove the connection cleanly.
  const QString why = OpenDatabase();
  if (why.isEmpty()) return true;
  if (error) *error = why;
  Close();
  return false;
}

// Returns an empty string on success, otherwise the reason, already prefixed by Fail.
QString PlantArchive::OpenDatabase() {
  if (path_.isEmpty()) return Fail("no archive file named");
  if (!QSqlDatabase::isDriverAvailable("QSQLITE"))
    return Fail("the SQLite driver of Qt SQL is not installed (libqt6sql6-sqlite)");
  const QFileInfo info(path_);
  if (info.exists() && !info.isFile()) return Fail("Not a regular file");
  if (!info.exists() && !QDir().mkpath(info.absolutePath()))
    return Fail(QString("cannot create the folder %1").arg(info.absolutePath()));
  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection_);
  db.setDatabaseName(path_);
  db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
  if (!db.open()) return SqlFailure(db.lastError());
  const QStringList tables = db.tables();
  if (tables.contains(kInfoTable) || QFileInfo(path_).size() == 0) {
    // A write-ahead log: a store is one append and commits without waiting
    // for the disk each time; a crash can lose at most the last store, never
    // the archive. (Only for a file that is, or is about to be, an archive.)
    QSqlQuery pragma(db);
    pragma.exec("PRAGMA journal_mode = WAL");
    pragma.exec("PRAGMA synchronous = NORMAL");
  }
  // Version 0 stands for a new empty database, from which Migrate runs every step, beginning with
  // the table creation of step 1.
  int version = 0;
  if (tables.contains(kInfoTable)) {
    QSqlQuery q(db);
    if (!Exec(q, QString("SELECT value FROM %1 WHERE name = 'schema'").arg(kInfoTable))) return SqlFailure(q.lastError());
    bool ok = false;
    if (q.next()) version = q.value(0).toString().toInt(&ok);
    // A missing schema row, a value that is not a number, or a number below 1 all count as damage.
    if (!ok || version < 1) return Fail("damaged plant archive (no schema version)");
  } else if (!tables.isEmpty()) {
    return Fail("not a plant archive (a database of something else)");
  }
  if (version > kSchemaVersion)
    return Fail(QString("written by a newer version of the KT750 tool (archive schema %1; this version knows "
                        "up to %2)")
                    .arg(version)
                    .arg(kSchemaVersion));
  QString error;
  // Migrate fills error with its own prefixed reason, which is passed on as it stands.
  if (version < kSchemaVersion && !Migrate(version, &error)) return error;
  return QString();
}

bool PlantArchive::Migrate(int from, QString *error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  // Steps run from from+1 up to kSchemaVersion; when one fails, the steps already committed
  // remain, so the archive stays at the last complete version.
  for (int n = from + 1; n <= kSchemaVersion; ++n) {
    // Each step is one transaction: an archive is at one version or the next.
    if (!db.transaction()) {
      if (error) *error = SqlFailure(db.lastError());
      return false;
    }
    for (const QString &sql : MigrationStep(n)) {
      QSqlQuery q(db);
      if (!Exec(q, sql)) {
        if (error) *error = SqlFailure(q.lastError());
        // The query is finished before the rollback so that it does not keep the transaction in
        // use.
        q.finish();
        db.rollback();
        return false;
      }
    }
    if (!db.commit()) {
      if (error) *error = SqlFailure(db.lastError());
      db.rollback();
      return false;
    }
  }
  return true;
}

// Returns the new snapshot's id, or 0 when the archive is closed or any statement fails.
qint64 PlantArchive::Store(const ControllerImage &image, const ArchiveEvent &event, QString *error) {
  if (!IsOpen()) {
    if (error) *error = Fail("the archive is not open");
    return 0;
  }
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  const QString hash = ImageHash(image);
  qint64 id = 0;
  // Every failure rolls back, so a store that fails partway leaves neither an image row nor a
  // snapshot row.
  auto failed = [&](const QSqlError &e) {
    if (error) *error = SqlFailure(e);
    db.rollback();
    return qint64(0);
  };
  if (!db.transaction()) return failed(db.lastError());
  {
    QSqlQuery q(db);
    if (!Exec(q, "SELECT size FROM images WHERE sha256 = ?", {hash})) return failed(q.lastError());
    const bool known = q.next();
    // The SELECT is finished before q is reused for the insert; a known image is not written
    // again.
    q.finish();
    if (!known) {
      const QByteArray bytes(reinterpret_cast<const char *>(image.data()), ControllerImage::kSize);
      if (!Exec(q, "INSERT INTO images (sha256, size, bytes) VALUES (?, ?, ?)", {hash, bytes.size(), bytes}))
        return failed(q.lastError());
    }
    // Empty event fields are filled in: the current time, the system user and this host's name.
    const QDateTime when = event.when.isValid() ? event.when : QDateTime::currentDateTime();
    if (!Exec(q,
              "INSERT INTO snapshots (serial, taken, action, user_name, host, connection, sha256) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)",
              {PlantSerial(image), StoredTime(when), Text(event.action),
               Text(event.user.isEmpty() ? SystemUser() : event.user),
               Text(event.host.isEmpty() ? HostName() : event.host), Text(event.connection), hash}))
      return failed(q.lastError());
    // The snapshot id is its INTEGER PRIMARY KEY, which SQLite assigns on insert.
    id = q.lastInsertId().toLongLong();
  }
  if (!db.commit()) return failed(db.lastError());
  return id;
}

bool PlantArchive::Plants(std::vector<PlantSummary> &out, QString *error) const {
  out.clear();
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  // One row per serial: the number of its snapshots and the newest of them by highest id rather
  // than by taken time, sorted by serial.
  if (!Exec(q,
            "SELECT s.serial, c.n, s.taken, s.action FROM snapshots s "
            "JOIN (SELECT serial, COUNT(*) AS n, MAX(id) AS last_id FROM snapshots GROUP BY serial) c "
            "ON s.id = c.last_id ORDER BY s.serial")) {
    if (error) *error = SqlFailure(q.lastError());
    return false;
  }
  while (q.next())
    out.push_back({q.value(0).toString(), q.value(1).toInt(), TimeFromStore(q.value(2).toString()),
                   q.value(3).toString()});
  return true;
}

namespace {
SnapshotInfo InfoFromRow(const QSqlQuery &q) {
  // id, serial, taken, action, user_name, host, connection, sha256
  SnapshotInfo s;
  s.id = q.value(0).toLongLong();
  s.serial = q.value(1).toString();
  s.event.when = TimeFromStore(q.value(2).toString());
  s.event.action = q.value(3).toString();
  s.event.user = q.value(4).toString();
  s.event.host = q.value(5).toString();
  s.event.connection = q.value(6).toString();
  s.sha256 = q.value(7).toString();
  return s;
}
constexpr const char *kSnapshotColumns = "id, serial, taken, action, user_name, host, connection, sha256";
}  // namespace

bool PlantArchive::History(const QString &serial, std::vector<SnapshotInfo> &out, QString *error) const {
  out.clear();
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.setForwardOnly(true);
  // Newest first by id; an unknown serial gives an empty list and true.
  if (!Exec(q, QString("SELECT %1 FROM snapshots WHERE serial = ? ORDER BY id DESC").arg(kSnapshotColumns),
            {serial})) {
    if (error) *error = SqlFailure(q.lastError());
    return false;
  }
  while (q.next()) out.push_back(InfoFromRow(q));
  return true;
}

// info is filled even when image is null; image is written only after its bytes pass both the size
// check and the hash check.
bool PlantArchive::Snapshot(qint64 id, SnapshotInfo &info, ControllerImage *image, QString *error) const {
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  if (!Exec(q, QString("SELECT %1 FROM snapshots WHERE id = ?").arg(kSnapshotColumns), {id})) {
    if (error) *error = SqlFailure(q.lastError());
    return false;
  }
  if (!q.next()) {
    if (error) *error = Fail(QString("no snapshot %1").arg(id));
    return false;
  }
  info = InfoFromRow(q);
  if (!image) return true;
  q.finish();
  if (!Exec(q, "SELECT bytes FROM images WHERE sha256 = ?", {info.sha256})) {
    if (error) *error = SqlFailure(q.lastError());
    return false;
  }
  // A missing image row gives empty bytes, which fails the size check and is reported as damage.
  const QByteArray bytes = q.next() ? q.value(0).toByteArray() : QByteArray();
  ControllerImage read;
  if (bytes.size() == ControllerImage::kSize) std::copy(bytes.begin(), bytes.end(), read.data());
  if (bytes.size() != ControllerImage::kSize || ImageHash(read) != info.sha256) {
    if (error) *error = Fail(QString("snapshot %1 is damaged (its image does not match its SHA-256)").arg(id));
    return false;
  }
  *image = read;
  return true;
}

// Returns 0 when either the opening or the store fails; the archive's destructor closes the
// connection on return.
qint64 ArchiveSnapshot(const QString &path, const ControllerImage &image, const ArchiveEvent &event,
                       QString *error) {
  PlantArchive archive;
  if (!archive.Open(path, error)) return 0;
  return archive.Store(image, event, error);
}
