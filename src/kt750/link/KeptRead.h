#pragma once
// A kept read: the blocks of a read that broke (or of one that completed
// but could not be saved), with the time it was kept, the connection it was
// read over and a SHA-256 sum over all of it, so that it is used only as
// it was written, on the same connection and while it is fresh.
//
// The file: "KT750KR2", the time (8 bytes, seconds since 1970, UTC), the
// position (4), the connection's length (2) and UTF-8 text, the 36,864
// bytes of the transfer buffer, then the sum of everything before it. All
// numbers little-endian.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

constexpr qint64 kKeptReadLifeSeconds = 3600;

struct KeptRead {
  int position = 0;                  // the address the read failed at (the end: complete)
  std::vector<std::uint8_t> buffer;  // the whole transfer buffer (36,864 bytes)
  QString connection;                // what it was read over (KeptReadConnection)
  qint64 savedAt = 0;                // seconds since 1970 (UTC)
  bool Complete() const;
};

// The connection of a read: the device and, over a modem, the number.
QString KeptReadConnection(const QString &device, const QString &modemNumber);
// The kept bytes as a file holds them, and back (false on anything else:
// another format, a wrong length or sum, a position outside the memory).
QByteArray EncodeKeptRead(const KeptRead &kept);
bool DecodeKeptRead(const QByteArray &bytes, KeptRead &kept);
// Why a decoded kept read may not be used over `connection` at `now`; an
// empty text when it may.
QString KeptReadRefusal(const KeptRead &kept, const QString &connection, qint64 now);
// The largest file a kept read can be.
qint64 KeptReadMaxFileSize();
