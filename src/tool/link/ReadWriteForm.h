#pragma once
// The transfer dialog: runs the block transfer engine with its two timers,
// shows progress and writes readwrite.log.
//
// Nothing of the window runs between a reply and the next request: the
// engine's progress, its log lines and the retransmission count are kept
// and shown (and the log lines written) on the next turn of the event loop
// after the request has been sent, while the controller answers. The end of
// an operation, a failure and closing the dialog show them at once.
#include <QDialog>
#include <QStringList>

#include "link/BlockTransfer.h"
#include "link/SerialLink.h"
#include "system/Login.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class Prompter;
class Workspace;

class TReadWriteForm : public QDialog, public TransferEffects, public LinkUser {
  Q_OBJECT
 public:
  TReadWriteForm(Workspace &work, SerialLink &link, QWidget *parent = nullptr);
  ~TReadWriteForm() override;

  // The five operations; each returns when the dialog closes.
  void WriteConfiguration() { Run(TransferOperation::WriteConfiguration); }
  void ReadAllData() { Run(TransferOperation::ReadAllData); }
  void ReadErrorLog() { Run(TransferOperation::ReadErrorLog); }
  void WriteSystemSetup() { Run(TransferOperation::WriteSystemSetup); }
  void WriteMachineData() { Run(TransferOperation::WriteMachineData); }
  void Run(TransferOperation op);
  // Claims the port and starts the engine; with `show`, also shows the
  // dialog without waiting (Run shows it modally and waits). False when the
  // port could not be opened (the reason was shown) or the operation ended.
  bool Begin(TransferOperation op, bool show = true);

  BlockTransfer &Engine() { return engine_; }
  // The logged-in level (0 until a login exists).
  AccessLevelValue AccessLevel = LevelNone;
  // Writes of changed blocks only (Controller > "Write changed blocks
  // only"): the range is read first and only the blocks that differ are
  // written and verified.
  bool ChangedOnly() const { return changedOnly_; }
  void SetChangedOnly(bool on) { changedOnly_ = on; }
  // The last completed read of the configuration range (ReadConfiguration),
  // for a comparison with the image; empty until one completes.
  const std::vector<std::uint8_t> &LastConfiguration() const { return lastConfiguration_; }
  // "Retry" after a read that failed: goes on from the failed block.
  void RetryBtnClick();
  // The transfer log; readwrite.log in the working directory.
  QString LogFilePath;

  QLabel *ProgressLabel;
  QProgressBar *ProgressBar;
  QLabel *RetransmitLbl;
  QLabel *RetransmitCountLbl;
  QPushButton *ConfirmBtn;
  QPushButton *RetryBtn;
  QCheckBox *VerifyCheckBox;
  QTimer *TimeoutTimer;
  QTimer *DebugTimer;

  // TransferEffects
  void SendFrame(const std::uint8_t *payload, int n) override { link_.SendFrame(payload, n); }
  void PurgePort() override { link_.PurgePort(); }
  void StartTimeout(int ms) override;
  // Shows the progress kept since the last showing and writes the kept log
  // lines; the dialog does it by itself one turn of the event loop after
  // each request.
  void ShowProgress();
  void StopTimeout() override;
  void LogLine(const QString &line) override;
  void SetCaption(const QString &caption) override { setWindowTitle(caption); }
  void SetProgress(int position, int maximum) override;
  void SetProgressLabel(const QString &text) override;
  void SetRetransmitCount(int count) override;
  void SetVerifyBox(bool enabled, bool checked) override;
  void Finished() override;
  void Fail(const QString &text) override;
  void ReadCompleted(TransferOperation op, const std::vector<std::uint8_t> &buffer) override;
  bool OutputPending() const override { return link_.OutputPending(); }

  // LinkUser
  void HandleReplyFrame(const std::uint8_t *bytes, int n) override { engine_.HandleReplyFrame(bytes, n); }
  void HandleAck() override { engine_.HandleAck(); }
  void HandleNak() override { engine_.HandleNak(); }
  void HandleConnectionLost() override { engine_.ConnectionLost(); }

  void done(int result) override;

 signals:
  // An operation completed with success: for a read after the image (or
  // LastConfiguration) holds what was read, for a write after the verify.
  void TransferCompleted(TransferOperation op);

 private:
  bool changedOnly_ = false;
  std::vector<std::uint8_t> lastConfiguration_;
  Workspace &work_;
  SerialLink &link_;
  BlockTransfer engine_{*this};
  bool open_ = false;
  TransferOperation op_ = TransferOperation::ReadAllData;
  // What the engine reported and the window does not show yet.
  struct Pending {
    bool progress = false;
    int position = 0;
    int maximum = 0;
    bool label = false;
    QString labelText;
    bool retransmits = false;
    int retransmitCount = 0;
    QStringList log;
  } pending_;
  QTimer *showTimer_;
};
