#pragma once
// A block transfer without a window: claims the port, runs the engine with
// its own timers until it ends and releases the port. Used by the command
// line and the benchmarks; needs a running Qt event loop (it runs one).
#include <QObject>
#include <QTimer>
#include <functional>

#include "link/BlockTransfer.h"
#include "link/SerialLink.h"

class TransferSession : public QObject, public TransferEffects, public LinkUser {
  Q_OBJECT
 public:
  struct Result {
    bool success = false;
    QString text;  // the engine's final text, or why the port did not open
    std::vector<std::uint8_t> buffer;  // the transfer buffer after a completed read
    // A read that failed but kept the blocks it received: the whole buffer
    // and the address to go on from (see BlockTransfer::CanResume).
    bool resumable = false;
    int resumePosition = 0;
    std::vector<std::uint8_t> kept;
    // A write of changed blocks only: the blocks that differed (and were
    // written) of all the range's blocks; -1 before the comparison ended.
    int changedBlocks = -1;
    int rangeBlocks = 0;
  };

  explicit TransferSession(SerialLink &link, QObject *parent = nullptr);
  ~TransferSession() override;

  // verify: the verify box (only writes offer to switch it off). timeoutMs:
  // 0 keeps the engine's own timeout.
  Result Run(TransferOperation op, const ControllerImage *image, bool verify = true, int timeoutMs = 0);
  // Goes on with a read that an earlier run kept (Result::kept and
  // Result::resumePosition): the range's first block is read again to be
  // sure of the controller, then the rest from `position`.
  Result RunResumed(TransferOperation op, const std::vector<std::uint8_t> &kept, int position, int timeoutMs = 0);
  // Writes read the range first and write only the blocks that differ.
  void SetChangedOnly(bool on) { engine_.SetChangedOnly(on); }

  // Progress and log reports.
  std::function<void(const QString &caption, int position, int maximum)> onProgress;
  std::function<void(const QString &line)> onLog;
  std::function<void(int count)> onRetransmit;

  const BlockTransfer &Engine() const { return engine_; }

  // TransferEffects
  void SendFrame(const std::uint8_t *payload, int n) override { link_.SendFrame(payload, n); }
  void PurgePort() override { link_.PurgePort(); }
  void StartTimeout(int ms) override { timeout_.start(ms); }
  void StopTimeout() override { timeout_.stop(); }
  void LogLine(const QString &line) override {
    if (onLog) onLog(line);
  }
  void SetCaption(const QString &caption) override { caption_ = caption; }
  void SetProgress(int position, int maximum) override;
  void SetProgressLabel(const QString &text) override { label_ = text; }
  void SetRetransmitCount(int count) override {
    if (onRetransmit) onRetransmit(count);
  }
  void SetVerifyBox(bool, bool) override {}
  void Finished() override;
  void Fail(const QString &text) override;
  void ReadCompleted(TransferOperation, const std::vector<std::uint8_t> &buffer) override { buffer_ = buffer; }
  bool OutputPending() const override { return link_.OutputPending(); }

  // LinkUser
  void HandleReplyFrame(const std::uint8_t *bytes, int n) override { engine_.HandleReplyFrame(bytes, n); }
  void HandleAck() override { engine_.HandleAck(); }
  void HandleNak() override { engine_.HandleNak(); }
  void HandleConnectionLost() override { engine_.ConnectionLost(); }

 private:
  void Quit();
  Result Execute(const std::function<void()> &start, bool verify, int timeoutMs);

  SerialLink &link_;
  BlockTransfer engine_{*this};
  QTimer timeout_;
  QTimer tick_;
  QString caption_;
  QString label_;
  QString failure_;
  std::vector<std::uint8_t> buffer_;
  bool done_ = false;
  class QEventLoop *loop_ = nullptr;
};
