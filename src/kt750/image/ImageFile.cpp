#include "image/ImageFile.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>

ImageReadStatus ReadImageFile(const QString &path, ControllerImage &out, QString *error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QString("%1: %2").arg(path, file.errorString());
    return ImageReadStatus::CannotRead;
  }
  const QByteArray bytes = file.read(ControllerImage::kSize);
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = QString("%1: %2").arg(path, file.errorString());
    return ImageReadStatus::CannotRead;
  }
  if (bytes.size() < ControllerImage::kSize) {
    if (error) *error = ImageFile::kInvalidSize;
    return ImageReadStatus::TooShort;
  }
  std::memcpy(out.data(), bytes.constData(), ControllerImage::kSize);
  return ImageReadStatus::Ok;
}

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = QString("%1: %2").arg(path, file.errorString());
    file.cancelWriting();
    return false;
  }
  return true;
}

bool WriteImageFile(const QString &path, const ControllerImage &image, QString *error) {
  return WriteFileAtomically(
      path, QByteArray(reinterpret_cast<const char *>(image.data()), ControllerImage::kSize), error);
}
