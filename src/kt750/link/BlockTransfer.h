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
  void End(const QString &label);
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
};
