/*
 * Keeps the blocks of a broken or completed read as private files in a resume folder under the
 * user's cache directory, one per output file, named by a SHA-1 of its absolute path. Saving
 * writes a new 0600 temporary file and renames it into place inside a 0700 directory owned by the
 * effective user. Loading opens without following links and accepts only a regular file of that
 * user within KeptReadMaxFileSize. LoadKeptRead tries the output's own kept read first, then the
 * shared complete read, and judges only the first of them that exists.
 */
#include "cli/CliResume.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image/ControllerImage.h"

namespace {
QString ResumeDirectory() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  // writableLocation is empty when no cache location is known; the temporary directory then takes
  // its place.
  if (base.isEmpty()) base = QDir::temp().filePath("kt750-cache");
  return QDir(base).filePath("resume");
}

// The resume folder, made when missing: a directory of this user's (not a
// link to one), open to nobody else.
bool PrivateDirectory(const QString &dir, QString *error) {
  const auto fail = [&](const QString &reason) {
    if (error) *error = dir + ": " + reason;
    return false;
  };
  if (!QDir().mkpath(dir)) return fail("cannot create the directory");
  struct stat st {};
  // lstat, not stat: a link to a directory is seen as a link, and the check below refuses it.
  if (lstat(QFile::encodeName(dir).constData(), &st) != 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return fail("not a directory of this user's");
  // Only the permission bits are compared, so a folder already at 0700 is left as it is.
  if ((st.st_mode & 0777) != 0700 && chmod(QFile::encodeName(dir).constData(), 0700) != 0)
    return fail(QString::fromLocal8Bit(std::strerror(errno)));
  return true;
}

// Writes `bytes` as `path` in a private directory: a new 0600 file, then a
// rename over `path` (which replaces a link there instead of following it).
bool WritePrivateFile(const QString &path, const QByteArray &bytes, QString *error) {
  if (!PrivateDirectory(QFileInfo(path).path(), error)) return false;
  QTemporaryFile file(path + ".XXXXXX");  // O_EXCL, 0600
  file.setAutoRemove(true);
  // fsync comes before the rename so that the file under the final name has its bytes written; on
  // any failing step the temporary file is removed when `file` goes out of scope.
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush() || fsync(file.handle()) != 0) {
    if (error) *error = path + ": " + file.errorString();
    return false;
  }
  if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
    if (error) *error = path + ": " + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  // The temporary name is gone after the rename; autoRemove is turned off so the destructor does
  // not try to remove anything under it.
  file.setAutoRemove(false);
  return true;
}

// Reads a kept file without following a link and without waiting on
// anything but a regular file. 0: missing, -1: unusable, 1: read.
int ReadPrivateFile(const QString &path, QByteArray &bytes) {
  // O_NOFOLLOW makes a link at the path fail to open, and O_NONBLOCK keeps the open from waiting
  // on a FIFO.
  const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // Only a missing file counts as absent; any other failure to open, such as a refused link, is
  // -1.
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  struct stat st {};
  int result = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_size <= KeptReadMaxFileSize()) {
    bytes.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, size_t(bytes.size() - done));
      // A short or failed read leaves done below the size, so the result stays -1.
      if (n <= 0) break;
      done += n;
    }
    if (done == bytes.size()) result = 1;
  }
  close(fd);
  return result;
}
}  // namespace

QString KeptReadPath(const QString &output) {
  const QByteArray key = QFileInfo(output).absoluteFilePath().toUtf8();
  // The 20-byte SHA-1 becomes 40 hex digits plus ".part", so each output path has a file of its
  // own, apart from the fixed complete.part.
  return QDir(ResumeDirectory()).filePath(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex() + ".part");
}

QString CompleteReadPath() { return QDir(ResumeDirectory()).filePath("complete.part"); }

bool SaveKeptRead(const QString &output, const KeptRead &kept, QString *error) {
  return WritePrivateFile(KeptReadPath(output), EncodeKeptRead(kept), error);
}

bool SaveCompleteRead(const KeptRead &kept, QString *error) {
  return WritePrivateFile(CompleteReadPath(), EncodeKeptRead(kept), error);
}

bool LoadKeptRead(const QString &output, const QString &connection, qint64 now, KeptRead &kept, QString *why) {
  const auto refuse = [&](const QString &text) {
    if (why) *why = text;
    return false;
  };
  for (const QString &path : {KeptReadPath(output), CompleteReadPath()}) {
    QByteArray bytes;
    const int found = ReadPrivateFile(path, bytes);
    if (found == 0) continue;
    const QString what = path == CompleteReadPath() ? QString("The completed read kept in %1").arg(path)
                                                     : "The kept read of " + output;
    if (found < 0 || !DecodeKeptRead(bytes, kept))
      return refuse(what + " cannot be used (" + path + " is damaged or not one of ours)");
    const QString refusal = KeptReadRefusal(kept, connection, now);
    if (!refusal.isEmpty()) return refuse(what + " cannot be used: " + refusal);
    return true;
  }
  // Reached only when neither file exists.
  return refuse("No broken read of " + output + " is kept");
}

void DropKeptRead(const QString &output) { QFile::remove(KeptReadPath(output)); }
void DropCompleteRead() { QFile::remove(CompleteReadPath()); }
