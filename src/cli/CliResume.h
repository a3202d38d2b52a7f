#pragma once
// The blocks of a broken read, kept so that `kt750 read --resume` goes on
// from the failed block. They are kept in the user's cache directory
// (kt750/resume/, one file per output file), never beside the output file:
// that changes only when every block has arrived.
#include <QString>
#include <cstdint>
#include <vector>

struct KeptRead {
  int position = 0;                  // the address the read failed at
  std::vector<std::uint8_t> buffer;  // the whole transfer buffer (36,864 bytes)
  QString device;                    // the --port it came from, for the message
};

// Where the kept read of `output` lives.
QString KeptReadPath(const QString &output);
bool SaveKeptRead(const QString &output, const KeptRead &kept, QString *error);
// False when nothing usable is kept; `why` then says so.
bool LoadKeptRead(const QString &output, KeptRead &kept, QString *why);
void DropKeptRead(const QString &output);
// The kept bytes as a file holds them, and back (false on anything else).
QByteArray EncodeKeptRead(const KeptRead &kept);
bool DecodeKeptRead(const QByteArray &bytes, KeptRead &kept);
