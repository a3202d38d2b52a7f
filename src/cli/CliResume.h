#pragma once
// The blocks of a broken read, kept so that `kt750 read --resume` goes on
// from the failed block. They are kept in the user's cache directory
// (kt750/resume/, mode 0700, one file per output file, each 0600), never
// beside the output file: that changes only when every block has arrived.
//
// A kept file (link/KeptRead.h) is used only on the same connection, within
// kKeptReadLifeSeconds, and only when its sum matches; even then the resumed
// read reads the configuration afresh and takes only the log blocks from it.
//
// A read that completed but could not be saved as FILE is kept as a
// complete read (position = the end of the memory), in one place for every
// output file: `kt750 read --resume -o OTHER` saves it without a transfer.
#include <QString>

#include "link/KeptRead.h"

// Where the kept read of `output` lives; where a complete read lives.
QString KeptReadPath(const QString &output);
QString CompleteReadPath();
bool SaveKeptRead(const QString &output, const KeptRead &kept, QString *error);
bool SaveCompleteRead(const KeptRead &kept, QString *error);
// The kept read of `output` (or else a complete read) that may be used now
// over `connection`. False when there is none or it may not be used; `why`
// then says so.
bool LoadKeptRead(const QString &output, const QString &connection, qint64 now, KeptRead &kept, QString *why);
void DropKeptRead(const QString &output);
void DropCompleteRead();
