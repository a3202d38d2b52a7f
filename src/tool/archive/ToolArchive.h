#pragma once
// The tool's side of the plant archive: every completed read of all data,
// write (whole, machine data, changed blocks only, the maker's System reset)
// and compare with the controller keeps what the controller holds afterwards;
// before a write the controller's configuration is read and kept as a
// "before write" snapshot. A failure to store is reported (once for the same
// reason) and never stops the read or write.
#include <QObject>
#include <QString>
#include <functional>

#include "image/ControllerImage.h"
#include "link/BlockTransfer.h"

class TReadWriteForm;
class Workspace;

class ToolArchive : public QObject {
  Q_OBJECT
 public:
  ToolArchive(Workspace &work, QObject *parent = nullptr);

  // The database: the workspace's ArchiveFile(), or the user's archive.
  QString Path() const;
  static QString DefaultPath();
  // The connection a snapshot names: the port or "modem NUMBER".
  std::function<QString()> connection;

  // Follows the transfer dialog's completed operations.
  void Watch(TReadWriteForm &transfer);
  // Before a write: reads the controller's configuration through the
  // transfer dialog and keeps it as "before write". False when the read
  // failed (the dialog said why): the write must not go on. True at once
  // when backups are off or the archive cannot be opened (said once).
  bool KeepBeforeWrite(TReadWriteForm &transfer);
  // Stores one snapshot; reports a failure. The snapshot's id, or 0.
  qint64 Keep(const ControllerImage &image, const char *action);

 signals:
  // A snapshot was stored (the history window lists it).
  void Stored(qint64 id);

 private:
  void Completed(TReadWriteForm &transfer, TransferOperation op);
  void Report(const QString &error);

  Workspace &work_;
  QString lastError_;
  bool backupPending_ = false;
};
