/*
 * Runs one block transfer to its end. Execute claims the port for the block transfer user, starts
 * the engine and spins a local event loop. Meanwhile the 100 ms tick, the one-shot response timer
 * and the link's reply, ACK and NAK callbacks drive the engine, which reports back through the
 * TransferEffects methods. Finished or Fail sets done_ and quits the loop. Execute then stops the
 * timers, cancels the engine, drains and releases the port and builds the Result.
 */
#include "link/TransferSession.h"

#include <QEventLoop>

TransferSession::TransferSession(SerialLink &link, QObject *parent) : QObject(parent), link_(link) {
  timeout_.setSingleShot(true);
  connect(&timeout_, &QTimer::timeout, this, [this] { engine_.Timeout(); });
  tick_.setInterval(100);
  connect(&tick_, &QTimer::timeout, this, [this] { engine_.Tick(); });
}

// Unregisters from the link so no later reply reaches a destroyed session.
TransferSession::~TransferSession() { link_.SetUser(PortUserBlockTransfer, nullptr); }

void TransferSession::SetProgress(int position, int maximum) {
  if (onProgress) onProgress(caption_, position, maximum);
}

void TransferSession::Quit() {
  done_ = true;
  if (loop_) loop_->quit();
}

void TransferSession::Finished() { Quit(); }

void TransferSession::Fail(const QString &text) {
  failure_ = text;
  Quit();
}

TransferSession::Result TransferSession::Run(TransferOperation op, const ControllerImage *image, bool verify,
                                             int timeoutMs) {
  // Without a modemOnline function on the link, the transfer starts as not over the modem.
  return Execute([&] { engine_.Start(op, image, 0, link_.modemOnline && link_.modemOnline()); }, verify, timeoutMs);
}

TransferSession::Result TransferSession::RunResumed(TransferOperation op, const std::vector<std::uint8_t> &kept,
                                                    int position, int timeoutMs) {
  return Execute([&] { engine_.StartResumed(op, kept, position, link_.modemOnline && link_.modemOnline()); }, true,
                 timeoutMs);
}

TransferSession::Result TransferSession::Execute(const std::function<void()> &start, bool verify, int timeoutMs) {
  Result result;
  // Per-run state is reset so one session can run several transfers.
  done_ = false;
  failure_.clear();
  label_.clear();
  buffer_.clear();
  link_.SetUser(PortUserBlockTransfer, this);
  QString error;
  if (!link_.ClaimPort(PortUserBlockTransfer, &error)) {
    link_.ReleasePort(PortUserBlockTransfer);
    result.text = error;
    return result;
  }
  tick_.start();
  start();
  if (timeoutMs > 0) {
    engine_.SetTimeoutMs(timeoutMs);
    // The response timer is restarted with the new time only if the engine's start already armed
    // it.
    if (timeout_.isActive()) timeout_.start(timeoutMs);
  }
  if (!verify) engine_.SetVerifyChecked(false);
  // The engine may already have finished or failed inside start(); loop_ was null then, so Quit
  // could not have stopped a loop and exec is skipped.
  if (!done_) {
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
  }
  tick_.stop();
  timeout_.stop();
  engine_.Cancel();
  result.text = failure_.isEmpty() ? label_ : failure_;
  // Success needs no failure and a final label exactly equal to TransferText::kCompleted; any
  // other label counts as failure.
  result.success = failure_.isEmpty() && label_ == TransferText::kCompleted;
  // Success means every frame has left the port, not only that it was queued.
  if (result.success && !link_.DrainPort()) {
    result.success = false;
    // A drain that fails while the device is still open is reported as a time-out, otherwise as a
    // lost connection.
    result.text = link_.Device() && link_.Device()->IsOpen() ? TransferText::kTimeout : TransferText::kConnectionLost;
  }
  link_.ReleasePort(PortUserBlockTransfer);
  result.buffer = std::move(buffer_);
  result.changedBlocks = engine_.ChangedBlockCount();
  result.rangeBlocks = engine_.RangeBlockCount();
  // Resume data is filled only for a failed run that the engine reports as resumable.
  if (!result.success && engine_.CanResume()) {
    result.resumable = true;
    result.resumePosition = engine_.ResumePosition();
    result.kept = engine_.Buffer();
  }
  return result;
}
