#include "cli/CliResume.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "image/ControllerImage.h"
#include "image/ImageFile.h"

namespace {
constexpr char kMagic[8] = {'K', 'T', '7', '5', '0', 'K', 'R', '1'};
constexpr int kHeader = 8 + 4 + 2;  // magic, position, device name length
constexpr int kMaxDevice = 4096;

QString ResumeDirectory() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (base.isEmpty()) base = QDir::temp().filePath("kt750-cache");
  return QDir(base).filePath("resume");
}

std::uint32_t Le32(const QByteArray &b, int at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
}  // namespace

QString KeptReadPath(const QString &output) {
  const QByteArray key = QFileInfo(output).absoluteFilePath().toUtf8();
  return QDir(ResumeDirectory()).filePath(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex() + ".part");
}

QByteArray EncodeKeptRead(const KeptRead &kept) {
  QByteArray b(kMagic, sizeof kMagic);
  for (int i = 0; i < 4; ++i) b.append(char((kept.position >> (8 * i)) & 0xFF));
  const QByteArray device = kept.device.toUtf8().left(kMaxDevice);
  b.append(char(device.size() & 0xFF));
  b.append(char(device.size() >> 8));
  b.append(device);
  b.append(reinterpret_cast<const char *>(kept.buffer.data()), qsizetype(kept.buffer.size()));
  return b;
}

bool DecodeKeptRead(const QByteArray &b, KeptRead &kept) {
  if (b.size() < kHeader || !b.startsWith(QByteArray(kMagic, sizeof kMagic))) return false;
  const std::uint32_t position = Le32(b, 8);
  const int deviceLength = std::uint8_t(b[12]) | std::uint8_t(b[13]) << 8;
  if (deviceLength > kMaxDevice || b.size() != kHeader + deviceLength + Region::kImageSize) return false;
  if (position == 0 || position >= std::uint32_t(Region::kImageSize)) return false;
  kept.position = int(position);
  kept.device = QString::fromUtf8(b.mid(kHeader, deviceLength));
  const char *data = b.constData() + kHeader + deviceLength;
  kept.buffer.assign(data, data + Region::kImageSize);
  return true;
}

bool SaveKeptRead(const QString &output, const KeptRead &kept, QString *error) {
  const QString path = KeptReadPath(output);
  if (!QDir().mkpath(QFileInfo(path).path())) {
    if (error) *error = QFileInfo(path).path() + ": cannot create the directory";
    return false;
  }
  return WriteFileAtomically(path, EncodeKeptRead(kept), error);
}

bool LoadKeptRead(const QString &output, KeptRead &kept, QString *why) {
  QFile f(KeptReadPath(output));
  if (!f.exists()) {
    if (why) *why = "No broken read of " + output + " is kept";
    return false;
  }
  // A kept read is one image and a short header: anything much larger is
  // not one of ours.
  if (!f.open(QIODevice::ReadOnly) || f.size() > kHeader + kMaxDevice + Region::kImageSize ||
      !DecodeKeptRead(f.readAll(), kept)) {
    if (why) *why = "The kept read of " + output + " cannot be used (" + f.fileName() + ")";
    return false;
  }
  return true;
}

void DropKeptRead(const QString &output) { QFile::remove(KeptReadPath(output)); }
