#include "link/BlockTransfer.h"

#include <algorithm>

#include "link/Commands.h"
#include "link/Frame.h"

namespace {
const TransferOperationInfo kOperations[] = {
    {0x0040, 0x1280, TransferWrite, true, true, "Writing Configuration...", "Writing Configuration...\n"},
    {0x0000, 0x9000, TransferReadAll, false, false, "Reading Configuration and Data log...",
     "Reading Configuration and Data log...\n"},
    {0x1300, 0x1600, TransferReadErrorLog, false, false, "Reading Error log...", "Reading Error log...\n"},
    {0x0000, 0x1000, TransferWrite, false, true, "Writing System setup...", "Writing System setup...\n"},
    {0x0200, 0x0F00, TransferWrite, true, true, "Writing all Machine data...", "Writing all Machine data...\n"},
    {0x0040, 0x1280, TransferReadAll, false, false, "Reading Configuration...", "Reading Configuration...\n"},
};

constexpr int kSystemSetupCopy = 0x1000;
// The configuration: everything before the logs.
constexpr int kConfigurationEnd = 0x1280;

bool ReadingState(TransferStateType s) {
  // The write verification reads back too: what holds for a read request
  // holds for it.
  return s == TransferReadAll || s == TransferReadAllVerify || s == TransferReadErrorLog ||
         s == TransferReadErrorLogVerify || s == TransferWriteVerify || s == TransferWriteCompare;
}
}  // namespace

const TransferOperationInfo &OperationInfo(TransferOperation op) { return kOperations[int(op)]; }

int BlockTransfer::BlockLength(int pos, int end) {
  const int remaining = end - pos;
  if (remaining <= Command::kMaxBlock) return remaining;
  if (pos < 0x1000 && pos + Command::kMaxBlock > 0x1000) return 0x1000 - pos;
  return Command::kMaxBlock;
}

void BlockTransfer::Log(const QString &message) {
  fx_.LogLine(QString::asprintf("%4.1f (%4.1f)> ", Ticks / 10.0, SendTick / 10.0) + message);
}

QString BlockTransfer::ReplyLine(const char *format, const std::uint8_t *bytes, int n) const {
  auto at = [&](int i) { return i < n ? int(bytes[i]) : 0; };
  const int replyAddress = at(2) | (at(3) << 8);
  const int sentAddress = command_[2] | (command_[3] << 8);
  return QString::asprintf(format, replyAddress, sentAddress, at(1), int(command_[1]));
}

int BlockTransfer::BlocksBefore(TransferOperation op, int address) {
  const TransferOperationInfo &info = OperationInfo(op);
  int blocks = 0;
  for (int pos = info.start; pos < info.end && pos < address; pos += BlockLength(pos, info.end)) ++blocks;
  return blocks;
}

void BlockTransfer::SetMaximum() {
  const int range = TransferEnd - TransferStart;
  if (!OperationInfo(op_).write) {
    maximum_ = range;
  } else if (changedOnly_) {
    // The comparison read, then the changed blocks (all of them until the
    // comparison says which), written and read back.
    const int written = planned_ ? changedBytes_ : range;
    maximum_ = range + written * (verifyChecked_ ? 2 : 1);
  } else {
    maximum_ = range * 2;
  }
}

void BlockTransfer::Start(TransferOperation op, const ControllerImage *image, int accessLevel, bool modemOnline) {
  Prepare(op, image, accessLevel, modemOnline);
  const TransferOperationInfo &info = OperationInfo(op);
  if (info.write) {
    fx_.PurgePort();
    if (changedOnly_) {
      TransferState = TransferWriteCompare;
      fx_.SetCaption(TransferText::kCompare);
      RequestNextRead();
    } else {
      SendNextWrite();
    }
  } else {
    RequestNextRead();
  }
  Log(info.logLine);
}

void BlockTransfer::Prepare(TransferOperation op, const ControllerImage *image, int accessLevel, bool modemOnline) {
  const TransferOperationInfo &info = OperationInfo(op);
  op_ = op;
  resumable_ = false;
  checking_ = false;
  planned_ = false;
  changed_.clear();
  changedBytes_ = 0;
  rangeBlocks_ = 0;
  if (!info.write) changedOnly_ = false;
  verifyChecked_ = info.write;
  verifyEnabled_ = !info.write || accessLevel == 4;
  fx_.SetVerifyBox(verifyEnabled_, verifyChecked_);
  TransferStart = TransferPos = info.start;
  TransferEnd = info.end;
  if (image) {
    if (info.copyImage)
      std::copy(image->data(), image->data() + Region::kImageSize, TransferBuffer.begin());
    else if (op == TransferOperation::WriteSystemSetup)
      std::copy(image->data(), image->data() + kSystemSetupCopy, TransferBuffer.begin());
  }
  fx_.SetCaption(info.caption);
  SetMaximum();
  position_ = 0;
  fx_.SetProgress(position_, maximum_);
  fx_.SetProgressLabel("0 %");
  TransferState = info.firstState;
  retransmits_ = 0;
  fx_.SetRetransmitCount(0);
  timeoutMs_ = modemOnline ? kTransferModemTimeoutMs : kTransferTimeoutMs;
  RetryCount = 0;
  Ticks = SendTick = 0;
}

void BlockTransfer::StartResumed(TransferOperation op, const std::vector<std::uint8_t> &kept, int position,
                                 bool modemOnline) {
  const TransferOperationInfo &info = OperationInfo(op);
  if (info.write || int(kept.size()) != Region::kImageSize || position <= info.start || position >= info.end) {
    Start(op, nullptr, 0, modemOnline);
    return;
  }
  Prepare(op, nullptr, 0, modemOnline);
  std::copy(kept.begin(), kept.end(), TransferBuffer.begin());
  Log(info.logLine);
  resumable_ = true;
  resumePos_ = position;
  resumeState_ = info.firstState;
  Resume(modemOnline);
}

void BlockTransfer::KeepForResume() {
  // Only the first pass of a read keeps what it received; a write never
  // resumes (the controller's memory would be half old, half new).
  if (TransferState != TransferReadAll && TransferState != TransferReadErrorLog) return;
  if (checking_) {
    resumable_ = true;  // still checking a resume: the kept point stands
    return;
  }
  if (TransferPos <= TransferStart) return;  // nothing received, nothing to keep
  resumable_ = true;
  resumePos_ = TransferPos;
  resumeState_ = TransferState;
}

void BlockTransfer::Resume(bool modemOnline) {
  if (!resumable_) return;
  resumable_ = false;
  timeoutMs_ = std::max(timeoutMs_, modemOnline ? kTransferModemTimeoutMs : 0);
  TransferState = resumeState_;
  RetryCount = 0;
  fx_.SetCaption(OperationInfo(op_).caption);
  Log(QString::asprintf(TransferText::kResumeLog, resumePos_));
  // The configuration may have changed since the read broke (or another
  // controller with the same first blocks may be on the line): it is always
  // read afresh and compared with the kept copy. Only blocks past it (the
  // logs) are taken from the kept read, and only when the configuration is
  // the same. A range without configuration checks its first block.
  checkEnd_ = TransferStart < kConfigurationEnd ? std::min(TransferEnd, kConfigurationEnd)
                                                 : TransferStart + BlockLength(TransferStart, TransferEnd);
  checking_ = resumePos_ > checkEnd_;
  position_ = checking_ ? resumePos_ - checkEnd_ : 0;
  fx_.SetProgress(position_, maximum_);
  fx_.SetProgressLabel(QString::asprintf("%i %%", maximum_ > 0 ? position_ * 100 / maximum_ : 0));
  TransferPos = TransferStart;
  RequestNextRead();
}

void BlockTransfer::EndCheck() {
  checking_ = false;
  const bool same = std::equal(controller_.begin() + TransferStart, controller_.begin() + checkEnd_,
                               TransferBuffer.begin() + TransferStart);
  std::copy(controller_.begin() + TransferStart, controller_.begin() + checkEnd_,
            TransferBuffer.begin() + TransferStart);
  if (same) {
    TransferPos = resumePos_;
    return;
  }
  // What was read now stands; everything after it is read again.
  Log(TransferText::kOtherControllerLog);
  position_ = TransferPos - TransferStart;
  fx_.SetProgress(position_, maximum_);
}

void BlockTransfer::ContinueRead() {
  RetryCount = 0;
  if (TransferPos < TransferEnd) {
    RequestNextRead();
    return;
  }
  if (verifyChecked_) {
    verifyEnabled_ = false;
    fx_.SetVerifyBox(false, true);
    fx_.SetCaption(TransferText::kVerifyData);
    TransferPos = TransferStart;
    TransferState = TransferState == TransferReadAll ? TransferReadAllVerify : TransferReadErrorLogVerify;
    RequestNextRead();
  } else {
    CompleteRead();
  }
}

void BlockTransfer::PlanChangedBlocks() {
  planned_ = true;
  changed_.clear();
  changedBytes_ = 0;
  rangeBlocks_ = 0;
  for (int pos = TransferStart; pos < TransferEnd;) {
    const int length = BlockLength(pos, TransferEnd);
    ++rangeBlocks_;
    if (!std::equal(TransferBuffer.begin() + pos, TransferBuffer.begin() + pos + length, controller_.begin() + pos)) {
      changed_.push_back(pos);
      changedBytes_ += length;
    }
    pos += length;
  }
  const int changed = int(changed_.size());
  Log(QString::asprintf(TransferText::kChangedLog, changed, rangeBlocks_));
  fx_.ChangedBlocks(changed, rangeBlocks_);
  SetMaximum();
  fx_.SetProgress(position_, maximum_);
  if (changed_.empty()) {
    // The controller holds the image already: nothing to write, but the
    // transfer ends as every write does.
    Log(QString(TransferText::kCompleted) + "\n");
    SendEndTransfer();
    return;
  }
  fx_.SetCaption(QString::asprintf(TransferText::kWriteChanged, changed, rangeBlocks_));
  TransferState = TransferWrite;
  TransferPos = changed_.front();
  SendNextWrite();
}

void BlockTransfer::SkipToChanged() {
  if (!changedOnly_ || !planned_) return;
  const auto next = std::lower_bound(changed_.begin(), changed_.end(), TransferPos);
  TransferPos = next == changed_.end() ? TransferEnd : *next;
}

void BlockTransfer::SetVerifyChecked(bool checked) {
  if (checked == verifyChecked_) return;
  verifyChecked_ = checked;
  if (changedOnly_)
    SetMaximum();
  else
    maximum_ = checked ? maximum_ * 2 : maximum_ / 2;
  fx_.SetProgress(position_, maximum_);
}

void BlockTransfer::Cancel() {
  if (TransferState != TransferIdle) fx_.StopTimeout();
  TransferState = TransferIdle;
}

bool BlockTransfer::SendCurrent() {
  if (RetryCount != 0) fx_.SetRetransmitCount(++retransmits_);
  if (RetryCount++ >= kMaxSends) {
    KeepForResume();
    TransferState = TransferIdle;
    fx_.StopTimeout();
    fx_.Fail(TransferText::kTimeout);
    return false;
  }
  fx_.SendFrame(command_, commandLength_);
  SendTick = Ticks;
  fx_.StartTimeout(timeoutMs_);
  return true;
}

void BlockTransfer::RequestNextRead() {
  const int length = BlockLength(TransferPos, TransferEnd);
  command_[0] = Command::ReadBlock;
  command_[1] = std::uint8_t(length);
  command_[2] = std::uint8_t(TransferPos & 0xFF);
  command_[3] = std::uint8_t(TransferPos >> 8);
  commandLength_ = 4;
  SendCurrent();
}

void BlockTransfer::SendNextWrite() {
  const int length = BlockLength(TransferPos, TransferEnd);
  command_[0] = Command::WriteBlock;
  command_[1] = std::uint8_t(length);
  command_[2] = std::uint8_t(TransferPos & 0xFF);
  command_[3] = std::uint8_t(TransferPos >> 8);
  std::copy(TransferBuffer.begin() + TransferPos, TransferBuffer.begin() + TransferPos + length, command_ + 4);
  commandLength_ = 4 + length;
  fx_.SendFrame(command_, commandLength_);
  SendTick = Ticks;
  fx_.StartTimeout(timeoutMs_);
}

void BlockTransfer::SendEndTransfer() {
  // EndTransfer becomes the command record, so its timeout ends the
  // operation like a write's instead of repeating an earlier read.
  TransferState = TransferFinishing;
  command_[0] = Command::EndTransfer;
  commandLength_ = 1;
  SendTick = Ticks;
  fx_.SendFrame(command_, commandLength_);
  fx_.StartTimeout(timeoutMs_);
}

void BlockTransfer::Advance(int length) {
  TransferPos += length;
  position_ += length;
  fx_.SetProgress(position_, maximum_);
  fx_.SetProgressLabel(QString::asprintf("%i %%", maximum_ > 0 ? position_ * 100 / maximum_ : 0));
}

void BlockTransfer::End(const QString &label) {
  TransferState = TransferIdle;
  fx_.SetProgressLabel(label);
  fx_.Finished();
}

void BlockTransfer::CompleteRead() {
  Log(QString(TransferText::kCompleted) + "\n");
  End(TransferText::kCompleted);
  fx_.ReadCompleted(op_, TransferBuffer);
}

void BlockTransfer::HandleReplyFrame(const std::uint8_t *bytes, int n) {
  // An ended operation takes nothing more: a late frame must neither resend
  // nor start a timeout after the result is shown.
  if (TransferState == TransferIdle || !bytes || n <= 0) return;
  if (!FrameSumValid(bytes, n)) {
    SendCurrent();
    Log(ReplyLine("Checksum error, address=%X %X, Len=%X %X\n", bytes, n));
    return;
  }
  if (bytes[0] != Command::ReadBlock) return;
  // Block data means nothing while writing or finishing; the outstanding
  // write stays guarded by its timeout.
  if (!ReadingState(TransferState)) return;
  // Old and short replies leave the timeout of the outstanding request
  // running, so the request is repeated or the operation ends in time.
  if (n - 1 < 4) {
    Log(ReplyLine("To short, address=%X %X, Len=%X %X\n", bytes, n));
    return;
  }
  const int address = bytes[2] | (bytes[3] << 8);
  const int length = bytes[1];
  if (TransferPos > address) {
    Log(ReplyLine("Ignore old, address=%X %X, Len=%X %X\n", bytes, n));
    return;
  }
  fx_.StopTimeout();
  // A block of other than the length asked for is a communication error
  // too: fewer bytes would leave part of the block unread (or unverified),
  // more would run past the range.
  if (n - 1 != length + 4 || address != TransferPos || length != command_[1]) {
    SendCurrent();
    Log(ReplyLine("Communication error, address=%X %X, Len=%X %X\n", bytes, n));
    return;
  }
  const std::uint8_t *data = bytes + 4;
  switch (TransferState) {
    case TransferWriteCompare:
      std::copy(data, data + length, controller_.begin() + TransferPos);
      Advance(length);
      if (TransferPos < TransferEnd) {
        RetryCount = 0;
        RequestNextRead();
      } else {
        PlanChangedBlocks();
      }
      break;
    case TransferReadAll:
    case TransferReadErrorLog:
      if (checking_) {
        // The range read afresh on resume goes beside the kept copy.
        std::copy(data, data + length, controller_.begin() + TransferPos);
        Advance(length);
        if (TransferPos >= checkEnd_) EndCheck();
        ContinueRead();
        break;
      }
      std::copy(data, data + length, TransferBuffer.begin() + TransferPos);
      Advance(length);
      ContinueRead();
      break;
    case TransferReadAllVerify:
    case TransferReadErrorLogVerify:
    case TransferWriteVerify:
      for (int i = 0; i < length; ++i) {
        if (data[i] != TransferBuffer[TransferPos + i]) {
          End(QString::asprintf(TransferText::kVerifyError, TransferPos + i));
          return;
        }
      }
      Advance(length);
      if (TransferState == TransferWriteVerify) SkipToChanged();
      if (TransferPos < TransferEnd) {
        RetryCount = 0;
        RequestNextRead();
      } else if (TransferState == TransferWriteVerify) {
        Log(QString(TransferText::kCompleted) + "\n");
        SendEndTransfer();
      } else {
        CompleteRead();
      }
      break;
    default: break;
  }
}

void BlockTransfer::HandleAck() {
  if (TransferState == TransferIdle) return;
  // The controller acknowledges a frame once it has all of it: an ACK that
  // comes while the frame is still leaving the port belongs to an earlier
  // one (a line that repeats acknowledgements) and acknowledges nothing.
  // The outstanding frame stays guarded by its timeout.
  if (fx_.OutputPending()) {
    Log("Ignore ACK, frame not sent yet\n");
    return;
  }
  fx_.StopTimeout();
  if (ReadingState(TransferState)) {
    SendCurrent();
  } else if (TransferState == TransferWrite) {
    Advance(command_[1]);
    SkipToChanged();
    if (TransferPos < TransferEnd) {
      SendNextWrite();
    } else if (verifyChecked_) {
      fx_.SetCaption(TransferText::kVerifyTransfer);
      TransferPos = TransferStart;
      SkipToChanged();
      TransferState = TransferWriteVerify;
      RetryCount = 0;
      RequestNextRead();
    } else {
      SendEndTransfer();
    }
  } else if (TransferState == TransferFinishing) {
    End(TransferText::kCompleted);
  }
}

void BlockTransfer::HandleNak() {
  if (TransferState == TransferIdle) return;
  fx_.StopTimeout();
  End(TransferText::kDataError);
}

void BlockTransfer::ConnectionLost() {
  if (TransferState == TransferIdle) return;
  fx_.StopTimeout();
  KeepForResume();
  TransferState = TransferIdle;
  Log(QString(TransferText::kConnectionLost) + "\n");
  fx_.Fail(TransferText::kConnectionLost);
}

void BlockTransfer::Timeout() {
  if (TransferState == TransferIdle) return;
  fx_.StopTimeout();
  if (command_[0] == Command::ReadBlock) {
    Log(QString::asprintf("Timeout, address=%X, Len=%X\n", command_[2] | (command_[3] << 8), int(command_[1])));
    SendCurrent();
  } else {
    TransferState = TransferIdle;
    fx_.Fail(TransferText::kTimeout);
  }
}
