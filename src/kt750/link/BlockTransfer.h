#pragma once
// The block transfer engine: moves a range of the controller image between
// the tool and the controller in blocks of at most 128 bytes, with retries of
// reads, an optional read-back verification and progress. It takes explicit
// events (reply frame, ACK, NAK, timeout, tenth-second tick) and reports its
// effects through TransferEffects, so it runs without timers or a port.
#include <QString>
#include <cstdint>
#include <vector>

#include "image/ControllerImage.h"

enum TransferStateType {
  TransferIdle = 0,
  TransferReadAll = 1,
  TransferReadAllVerify = 2,
  TransferReadErrorLog = 3,
  TransferReadErrorLogVerify = 4,
  TransferWrite = 5,
  TransferWriteVerify = 6,
  TransferFinishing = 7,
  // A write of changed blocks only reads the range from the controller first.
  TransferWriteCompare = 8,
};

// ReadConfiguration reads back the range that WriteConfiguration sends, for
// a comparison with an image file.
enum class TransferOperation {
  WriteConfiguration,
  ReadAllData,
  ReadErrorLog,
  WriteSystemSetup,
  WriteMachineData,
  ReadConfiguration,
};

struct TransferOperationInfo {
  int start;
  int end;
  TransferStateType firstState;
  bool copyImage;  // the whole image is copied into the buffer first
  bool write;
  const char *caption;
  const char *logLine;
};
const TransferOperationInfo &OperationInfo(TransferOperation op);

namespace TransferText {
constexpr const char *kTimeout =
    "Timeout: No response from MainUnit.\n\nPlease check the serial connection and communication port setup.\n";
constexpr const char *kCompleted = "Completed with success.";
constexpr const char *kDataError = "Data error!";
constexpr const char *kVerifyError = "Verify error at addrss: %i";
constexpr const char *kVerifyData = "Verify data transfer...";
constexpr const char *kVerifyTransfer = "Verify transfer...";
constexpr const char *kConnectionLost = "The serial connection was lost.";
constexpr const char *kCompare = "Reading the controller's blocks...";
constexpr const char *kWriteChanged = "Writing %i of %i blocks...";
constexpr const char *kChangedLog = "Changed blocks: %i of %i\n";
constexpr const char *kResumeLog = "Resuming at address=%X\n";
constexpr const char *kOtherControllerLog =
    "The controller's configuration differs from the kept read: reading all again\n";
}  // namespace TransferText

// Reply timeouts in milliseconds.
constexpr int kTransferTimeoutMs = 500;
constexpr int kTransferModemTimeoutMs = 8000;
// Reads are sent at most this often per block.
constexpr int kMaxSends = 5;

class TransferEffects {
 public:
  virtual ~TransferEffects() = default;
  virtual void SendFrame(const std::uint8_t *payload, int n) = 0;
  virtual void PurgePort() = 0;
  virtual void StartTimeout(int ms) = 0;
  virtual void StopTimeout() = 0;
  // One line of the transfer log, with its "%4.1f (%4.1f)> " prefix.
  virtual void LogLine(const QString &line) = 0;
  virtual void SetCaption(const QString &caption) = 0;
  virtual void SetProgress(int position, int maximum) = 0;
  virtual void SetProgressLabel(const QString &text) = 0;
  virtual void SetRetransmitCount(int count) = 0;
  virtual void SetVerifyBox(bool enabled, bool checked) = 0;
  // The operation has ended; the dialog's button becomes OK.
  virtual void Finished() = 0;
  // A fatal error: show `text` (ErrorBox) and close the dialog.
  virtual void Fail(const QString &text) = 0;
  // A read completed: the whole transfer buffer (36,864 bytes).
  virtual void ReadCompleted(TransferOperation op, const std::vector<std::uint8_t> &buffer) = 0;
  // A write of changed blocks only has compared the range: `changed` of its
  // `total` blocks differ and are written (none: nothing is written).
  virtual void ChangedBlocks(int changed, int total) {
    (void)changed;
    (void)total;
  }
  // True while part of the last frame sent has not left the port yet (the
  // link's OutputPending). An ACK that comes then answers an earlier frame.
  virtual bool OutputPending() const { return false; }
};

class BlockTransfer {
 public:
  explicit BlockTransfer(TransferEffects &effects) : fx_(effects) {}

  // Starts an operation; the caller has claimed the port. The two copying
  // writes take the whole image into the buffer, the system setup write its
  // first 4,096 bytes; reads leave the buffer as it is. accessLevel 4 lets
  // the user change the verify box of writes.
  void Start(TransferOperation op, const ControllerImage *image, int accessLevel, bool modemOnline);
  // Writes of the next Start: read the range from the controller first, then
  // write and verify only the blocks that differ (none when the controller
  // holds the image); the transfer ends with EndTransfer either way.
  void SetChangedOnly(bool on) { changedOnly_ = on; }
  bool ChangedOnly() const { return changedOnly_; }
  // After a changed-only comparison: the blocks that differ and all blocks
  // of the range (-1 before the comparison).
  int ChangedBlockCount() const { return planned_ ? int(changed_.size()) : -1; }
  int RangeBlockCount() const { return rangeBlocks_; }

  // A read that failed (no answer to a block, the connection lost) keeps the
  // blocks it received: CanResume() until the next Start. Resume first reads
  // the configuration (0x0000 to 0x1280 of the range; a range without it:
  // its first block) afresh. When that equals the kept copy, the read goes on
  // at ResumePosition(); otherwise (memory changed, another controller) the
  // rest is read again too. The result reaches ReadCompleted only once every
  // block is there.
  bool CanResume() const { return resumable_; }
  int ResumePosition() const { return resumePos_; }
  void Resume(bool modemOnline);
  // Resumes a read that another run kept: `kept` is its whole transfer
  // buffer, `position` the address it failed at. Starts afresh when either
  // does not fit the operation.
  void StartResumed(TransferOperation op, const std::vector<std::uint8_t> &kept, int position, bool modemOnline);
  // The number of blocks of the operation's range before `address`.
  static int BlocksBefore(TransferOperation op, int address);
  // The verify box changed while the dialog is open.
  void SetVerifyChecked(bool checked);
  // Replaces the reply timeout chosen by Start (for slow or test lines).
  void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
  // Closing the dialog: the operation ends wherever it is.
  void Cancel();

  void HandleReplyFrame(const std::uint8_t *bytes, int n);
  void HandleAck();
  void HandleNak();
  void Timeout();
  void Tick() { ++Ticks; }
  // The port vanished or failed: the operation ends with kConnectionLost.
  void ConnectionLost();

  bool Running() const { return TransferState != TransferIdle; }
  bool VerifyChecked() const { return verifyChecked_; }
  bool VerifyEnabled() const { return verifyEnabled_; }
  int TimeoutMs() const { return timeoutMs_; }
  int ProgressPosition() const { return position_; }
  int ProgressMaximum() const { return maximum_; }
  const std::vector<std::uint8_t> &Buffer() const { return TransferBuffer; }

  int TransferStart = 0;
  int TransferEnd = 0;
  int TransferPos = 0;
  int RetryCount = 0;
  TransferStateType TransferState = TransferIdle;
  int Ticks = 0;
  int SendTick = 0;

 private:
  static int BlockLength(int pos, int end);
  void Log(const QString &message);
  bool SendCurrent();
  void RequestNextRead();
  void SendNextWrite();
  void SendEndTransfer();
  void Advance(int length);
  void CompleteRead();
  void ContinueRead();
  void EndCheck();
  void End(const QString &label);
  void Prepare(TransferOperation op, const ControllerImage *image, int accessLevel, bool modemOnline);
  void PlanChangedBlocks();
  void SkipToChanged();
  void KeepForResume();
  void SetMaximum();
  QString ReplyLine(const char *format, const std::uint8_t *bytes, int n) const;

  TransferEffects &fx_;
  TransferOperation op_ = TransferOperation::ReadAllData;
  std::vector<std::uint8_t> TransferBuffer = std::vector<std::uint8_t>(Region::kImageSize, 0);
  std::uint8_t command_[4 + 128] = {};
  int commandLength_ = 0;
  bool verifyChecked_ = false;
  bool verifyEnabled_ = true;
  int position_ = 0;
  int maximum_ = 0;
  int retransmits_ = 0;
  int timeoutMs_ = kTransferTimeoutMs;
  // Changed blocks only.
  bool changedOnly_ = false;
  bool planned_ = false;
  std::vector<int> changed_;  // start addresses of the blocks that differ
  int changedBytes_ = 0;
  int rangeBlocks_ = 0;
  std::vector<std::uint8_t> controller_ = std::vector<std::uint8_t>(Region::kImageSize, 0);
  // Resume of a failed read.
  bool resumable_ = false;
  int resumePos_ = 0;
  TransferStateType resumeState_ = TransferIdle;
  bool checking_ = false;  // re-reading the start of the range on resume
  int checkEnd_ = 0;
};
