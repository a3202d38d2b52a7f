/*
 * Keeps snapshots of the controller image in the plant archive as transfers finish. Watch ties the
 * transfer dialog's TransferCompleted signal to Completed, which picks an archive action for each
 * kind of operation and passes an image to Keep. Keep fills an ArchiveEvent with the action, the
 * user and the connection, and stores it with ArchiveSnapshot at Path(). On success it emits
 * Stored with the new id; on failure it hands the error to Report, which shows a notice only when
 * the text differs from the last one. KeepBeforeWrite sets backupPending_ around a configuration
 * read so that Completed labels that read "before write".
 */
#include "tool/archive/ToolArchive.h"

#include "archive/PlantArchive.h"
#include "tool/app/Workspace.h"
#include "tool/link/ReadWriteForm.h"

ToolArchive::ToolArchive(Workspace &work, QObject *parent) : QObject(parent), work_(work) {}

QString ToolArchive::DefaultPath() { return PlantArchive::DefaultPath(); }

// An empty ArchiveFile() means the workspace names no file, so the default archive is used.
QString ToolArchive::Path() const { return work_.ArchiveFile().isEmpty() ? DefaultPath() : work_.ArchiveFile(); }

void ToolArchive::Watch(TReadWriteForm &transfer) {
  // The lambda holds the dialog by reference. The dialog is the sender, so the connection ends
  // with it; `this` as context ends it with the ToolArchive.
  connect(&transfer, &TReadWriteForm::TransferCompleted, this,
          [this, &transfer](TransferOperation op) { Completed(transfer, op); });
}

void ToolArchive::Report(const QString &error) {
  // The same reason is said once: the archive must not nag at every read.
  if (error == lastError_) return;
  lastError_ = error;
  work_.prompter().NoticeBox(QString("Not kept in the plant archive:\n%1").arg(error));
}

qint64 ToolArchive::Keep(const ControllerImage &image, const char *action) {
  ArchiveEvent event;
  event.action = action;
  event.user = work_.UserName();
  // When no connection callback has been set, the event's connection field is left as ArchiveEvent
  // default-constructs it.
  if (connection) event.connection = connection();
  QString error;
  const qint64 id = ArchiveSnapshot(Path(), image, event, &error);
  // An id of 0 is the failure value; `error` carries the reason for Report.
  if (!id) {
    Report(error);
    return 0;
  }
  // Clearing the remembered reason after a success means the same failure is shown again when it
  // happens later.
  lastError_.clear();
  emit Stored(id);
  return id;
}

void ToolArchive::Completed(TReadWriteForm &transfer, TransferOperation op) {
  switch (op) {
    case TransferOperation::ReadAllData: Keep(work_.Image(), ArchiveAction::kRead); break;
    case TransferOperation::ReadConfiguration: {
      // The controller's configuration range in the image on screen.
      if (int(transfer.LastConfiguration().size()) != Region::kImageSize) break;
      // The snapshot is the image on screen with only the operation's [start, end) range replaced
      // by what the controller returned.
      ControllerImage held = work_.Image();
      const TransferOperationInfo &range = OperationInfo(op);
      std::copy(transfer.LastConfiguration().begin() + range.start, transfer.LastConfiguration().begin() + range.end,
                held.data() + range.start);
      // backupPending_ is true only while KeepBeforeWrite runs this read; any other configuration
      // read is kept as a compare.
      Keep(held, backupPending_ ? ArchiveAction::kBeforeWrite : ArchiveAction::kCompare);
      break;
    }
    case TransferOperation::WriteConfiguration:
    case TransferOperation::WriteMachineData:
      // Changed-blocks-only wins over machine data: a changed-only machine-data write is kept as
      // kWriteChanged.
      Keep(work_.Image(), transfer.ChangedOnly()                          ? ArchiveAction::kWriteChanged
                        : op == TransferOperation::WriteMachineData ? ArchiveAction::kWriteMachines
                                                                     : ArchiveAction::kWrite);
      break;
    case TransferOperation::WriteSystemSetup:
      Keep(work_.Image(), ArchiveAction::kSystemReset);
      break;
    // Error log reads change nothing in the image and are not archived.
    case TransferOperation::ReadErrorLog: break;
  }
}

bool ToolArchive::KeepBeforeWrite(TReadWriteForm &transfer) {
  if (!work_.ArchiveBackup()) return true;
  {
    PlantArchive archive;
    QString error;
    if (!archive.Open(Path(), &error)) {
      // A failed open is reported and the write may go on without a backup.
      Report(error);
      return true;
    }
  }
  // The flag is cleared as soon as Run returns, so Completed sees it only when the transfer
  // completes inside Run.
  backupPending_ = true;
  transfer.Run(TransferOperation::ReadConfiguration);
  backupPending_ = false;
  // Success is judged by whether a whole image of configuration came back.
  return int(transfer.LastConfiguration().size()) == Region::kImageSize;
}
