#include "logs/DataLogDeletion.h"

#include "link/Commands.h"

DataLogDeletion::DataLogDeletion(DataLogDeletionEffects &effects, std::function<std::uint32_t()> random)
    : fx_(effects), random_(std::move(random)) {}

void DataLogDeletion::Start(bool overModem) {
  key_ = static_cast<std::uint16_t>((random_ ? random_() : 0u) & 0xFFFF);
  position_ = 0;
  state_ = WaitingForAck;
  fx_.SendFrame(DeleteDataLogPayload(key_));
  fx_.StartTimeout(overModem ? kModemAckTimeoutMs : kAckTimeoutMs);
}

void DataLogDeletion::HandleAck() {
  // A controller may acknowledge the second command too: the supervision of
  // the whole deletion goes on until the last progress frame (or its
  // time-out), whatever acknowledgements arrive meanwhile.
  if (state_ != WaitingForAck) return;
  fx_.StopTimeout();
  state_ = Deleting;
  fx_.SendFrame(DeleteDataLogPayload(static_cast<std::uint16_t>(key_ ^ kKeyMask)));
  fx_.StartTimeout(kDeletionTimeoutMs);
}

void DataLogDeletion::HandleReplyFrame(const std::uint8_t *bytes, int n) {
  // Progress belongs to a deletion under way; a stray frame before the second
  // command (or after a time-out) must not empty the local log.
  if (state_ != Deleting || !bytes || n < 2 || bytes[0] != Command::DeleteDataLog) return;
  const int left = bytes[1] > kSteps ? kSteps : bytes[1];
  position_ = kSteps - left;
  fx_.DeletionProgress(position_);
  if (position_ < kSteps) return;
  fx_.StopTimeout();
  state_ = Idle;
  fx_.DeletionCompleted();
}

void DataLogDeletion::Timeout() {
  fx_.StopTimeout();
  if (state_ == Idle) return;
  state_ = Idle;
  fx_.DeletionTimedOut();
}

void DataLogDeletion::Reset() {
  state_ = Idle;
  position_ = 0;
}
