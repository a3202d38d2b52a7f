/*
 * Turns a kept read into file bytes and back, and judges whether a decoded one may be used.
 * Encoding appends a SHA-256 over everything before it. Decoding accepts only a file of the exact
 * expected length whose sum matches and whose position lies within the image, and only then fills
 * `kept`.
 */
#include "link/KeptRead.h"

#include <QCryptographicHash>
#include <QDateTime>

#include "image/ControllerImage.h"

namespace {
constexpr char kMagic[8] = {'K', 'T', '7', '5', '0', 'K', 'R', '2'};
// Fields sit at fixed offsets: time at 8, position at 16, connection length at 20, and the text
// from 22.
constexpr int kHeader = 8 + 8 + 4 + 2;  // magic, time, position, connection length
constexpr int kMaxConnection = 4096;
constexpr int kSumSize = 32;  // SHA-256
// A clock set back a little must not make a fresh file look as if it came
// from the future.
constexpr qint64 kClockSlackSeconds = 300;

// Starts at the highest byte and shifts left; e.g. bytes 34 12 give 0x1234.
std::uint64_t Le(const QByteArray &b, int at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(b[at + i]);
  return v;
}

void AppendLe(QByteArray &b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

QByteArray Sum(const char *data, qsizetype n) {
  return QCryptographicHash::hash(QByteArrayView(data, n), QCryptographicHash::Sha256);
}
}  // namespace

bool KeptRead::Complete() const { return position == Region::kImageSize; }

qint64 KeptReadMaxFileSize() { return kHeader + kMaxConnection + Region::kImageSize + kSumSize; }

QString KeptReadConnection(const QString &device, const QString &modemNumber) {
  return modemNumber.trimmed().isEmpty() ? device : device + " modem " + modemNumber.trimmed();
}

QByteArray EncodeKeptRead(const KeptRead &kept) {
  QByteArray b(kMagic, sizeof kMagic);
  AppendLe(b, std::uint64_t(kept.savedAt), 8);
  AppendLe(b, std::uint32_t(kept.position), 4);
  // The text is cut to kMaxConnection bytes so that DecodeKeptRead's length check accepts it.
  const QByteArray connection = kept.connection.toUtf8().left(kMaxConnection);
  AppendLe(b, std::uint16_t(connection.size()), 2);
  b.append(connection);
  b.append(reinterpret_cast<const char *>(kept.buffer.data()), qsizetype(kept.buffer.size()));
  b.append(Sum(b.constData(), b.size()));
  return b;
}

bool DecodeKeptRead(const QByteArray &b, KeptRead &kept) {
  if (b.size() < kHeader + kSumSize || !b.startsWith(QByteArray(kMagic, sizeof kMagic))) return false;
  const int connectionLength = int(Le(b, 20, 2));
  // E.g. a 10-byte connection needs exactly 22 + 10 + kImageSize + 32 bytes.
  if (connectionLength > kMaxConnection || b.size() != kHeader + connectionLength + Region::kImageSize + kSumSize)
    return false;
  const qsizetype body = b.size() - kSumSize;
  if (Sum(b.constData(), body) != b.mid(body)) return false;
  const std::uint64_t position = Le(b, 16, 4);
  // Zero is refused; kImageSize marks a complete read, as Complete tests.
  if (position == 0 || position > std::uint64_t(Region::kImageSize)) return false;
  kept.savedAt = qint64(Le(b, 8, 8));
  kept.position = int(position);
  kept.connection = QString::fromUtf8(b.mid(kHeader, connectionLength));
  const char *data = b.constData() + kHeader + connectionLength;
  kept.buffer.assign(data, data + Region::kImageSize);
  return true;
}

QString KeptReadRefusal(const KeptRead &kept, const QString &connection, qint64 now) {
  // The connection is checked first. A time up to 300 seconds ahead of now passes, and one older
  // than kKeptReadLifeSeconds is refused.
  if (kept.connection != connection)
    return QString("it was read over %1, not over %2").arg(kept.connection, connection);
  if (kept.savedAt > now + kClockSlackSeconds || kept.savedAt < now - kKeptReadLifeSeconds)
    return QString("it is from %1, not from the last hour")
        .arg(QDateTime::fromSecsSinceEpoch(kept.savedAt).toString("yyyy-MM-dd hh:mm:ss"));
  return QString();
}

