#include "image/ImageFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void SetError(QString *error, const QString &path, const QString &reason) {
  if (error) *error = QString("%1: %2").arg(path, reason);
}

// Something exists at `path` and it is not a regular file (or a link to one).
bool IsOtherThanRegularFile(const QFileInfo &info) { return info.exists() && !info.isFile(); }

// Writes all bytes to an unbuffered device, so that a short write (a full
// disk, a file size limit) shows up here with the system's reason rather
// than being lost in a later flush.
bool WriteAll(QFileDevice &file, const QByteArray &bytes) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// The fallback for a directory that takes no new file: overwrite the file
// itself. The previous bytes are kept and written back when the write fails.
bool WriteInPlace(const QString &path, const QByteArray &bytes, QString *error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
    SetError(error, path, file.errorString());
    return false;
  }
  const QByteArray previous = file.readAll();
  if (file.error() == QFileDevice::NoError && file.seek(0) && WriteAll(file, bytes) && file.resize(bytes.size()))
    return true;
  SetError(error, path, file.errorString());
  file.unsetError();
  if (file.seek(0) && WriteAll(file, previous)) file.resize(previous.size());
  return false;
}

bool DirectoryTakesNewFiles(const QFileInfo &info) {
  QTemporaryFile probe(info.absolutePath() + "/.kt750-XXXXXX");
  return probe.open();
}
}  // namespace

ImageReadStatus ReadImageFile(const QString &path, ControllerImage &out, QString *error) {
  if (IsOtherThanRegularFile(QFileInfo(path))) {
    SetError(error, path, ImageFile::kNotRegularFile);
    return ImageReadStatus::CannotRead;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    SetError(error, path, file.errorString());
    return ImageReadStatus::CannotRead;
  }
  const QByteArray bytes = file.read(ControllerImage::kSize);
  if (file.error() != QFileDevice::NoError) {
    SetError(error, path, file.errorString());
    return ImageReadStatus::CannotRead;
  }
  if (bytes.size() < ControllerImage::kSize) {
    SetError(error, path, ImageFile::kInvalidSize);
    return ImageReadStatus::TooShort;
  }
  std::memcpy(out.data(), bytes.constData(), ControllerImage::kSize);
  return ImageReadStatus::Ok;
}

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error) {
  const QFileInfo info(path);
  if (IsOtherThanRegularFile(info)) {
    SetError(error, path, ImageFile::kNotRegularFile);
    return false;
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    const QString reason = file.errorString();
    if (info.isFile() && info.isWritable() && !DirectoryTakesNewFiles(info)) return WriteInPlace(path, bytes, error);
    SetError(error, path, reason);
    return false;
  }
  if (!WriteAll(file, bytes)) {
    SetError(error, path, file.errorString());  // read before cancelWriting() resets it
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    SetError(error, path, file.errorString());
    return false;
  }
  return true;
}

bool WriteImageFile(const QString &path, const ControllerImage &image, QString *error) {
  return WriteFileAtomically(
      path, QByteArray(reinterpret_cast<const char *>(image.data()), ControllerImage::kSize), error);
}

bool CanWriteFile(const QString &path, QString *error) {
  const QFileInfo info(path);
  if (IsOtherThanRegularFile(info)) {
    SetError(error, path, ImageFile::kNotRegularFile);
    return false;
  }
  QTemporaryFile probe(info.absolutePath() + "/.kt750-XXXXXX");
  if (probe.open()) return true;
  if (info.isFile() && info.isWritable()) return true;
  SetError(error, path, probe.errorString());
  return false;
}

namespace {
bool AppendKindAllowed(mode_t mode) { return S_ISREG(mode) || S_ISCHR(mode); }
}  // namespace

bool AppendFileKindAllowed(const QString &path, QString *error) {
  struct stat st {};
  if (stat(QFile::encodeName(path).constData(), &st) != 0 || AppendKindAllowed(st.st_mode)) return true;
  SetError(error, path, ImageFile::kNotRegularFile);
  return false;
}

bool OpenAppendFile(QFile &file, const QString &path, QString *error) {
  if (!AppendFileKindAllowed(path, error)) return false;
  // O_NONBLOCK: a FIFO put there since the check must not hold the open.
  const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetError(error, path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !AppendKindAllowed(st.st_mode)) {
    close(fd);
    SetError(error, path, ImageFile::kNotRegularFile);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    close(fd);
    SetError(error, path, file.errorString());
    return false;
  }
  return true;
}
