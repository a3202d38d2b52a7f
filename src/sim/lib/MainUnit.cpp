/*
 * Emulates the main unit on a virtual clock. Receive unpacks framed bytes and hands each frame
 * with a valid sum to Execute, which changes Memory, the plant or the unit's own state, and queues
 * replies through Reply and ReplyByte. Schedule applies the fault switches to replies and keeps
 * the queue in time order, and TakeOutput releases whatever is due at the present time. Advance
 * moves time: it sends the status answers that SetOutputs and ReadStatus queued, each showing the
 * plant at its due time, and emits debug text once a period.
 */
#include "sim/lib/MainUnit.h"

#include <algorithm>

#include "check/ImageCheck.h"
#include "link/Commands.h"
#include "link/Frame.h"
#include "logs/DataLog.h"
#include "sim/lib/SimulatedLogs.h"
#include "system/SetupFields.h"

namespace {
// Packs 0..99 as two decimal digits in one byte, so 47 becomes 0x47; FromBcd reverses it, turning
// 0x47 into 4*10+7.
std::uint8_t Bcd(int v) { return std::uint8_t(((v / 10) << 4) | (v % 10)); }
int FromBcd(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
}  // namespace

// The simulated logs are built to end in the PC's current month.
MainUnit::MainUnit() { FillDefaultMemory(Memory, QDate::currentDate()); }

void MainUnit::FillDefaultMemory(ControllerImage &m, const QDate &today) {
  ResetImage(m);
  m.SetByte(Region::kSoftwareMajor, 3);
  m.SetByte(Region::kSoftwareMinor, 4);
  m.SetByte(Region::kHardwareVersion, 2);
  m.SetText(Region::kSerialNumber, Region::kSerialNumberWidth, "K750417", 7);
  m.SetLe16(Region::kProductionYear, 2021);
  m.SetByte(Region::kProductionWeek, 14);

  // Trigger modules: type, version major, minor; machines 7 and 8 have none.
  const int modules[8][3] = {{1, 2, 1}, {1, 2, 1}, {2, 1, 3}, {2, 1, 3}, {3, 1, 0}, {1, 2, 0}, {0, 0, 0}, {0, 0, 0}};
  // Each machine gets three bytes starting at its TriggerModuleOffset, and an all-zero row leaves
  // it without a module.
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k) m.SetByte(Region::TriggerModuleOffset(i + 1) + k, std::uint8_t(modules[i][k]));

  FillSimulatedMachines(m);
  FillSimulatedErrorLog(m, today);
  FillSimulatedDataLog(m, today);
}

// A zero share returns before any draw, so switches left at zero take no numbers from the seeded
// generator and leave the other draws unchanged.
bool MainUnit::Chance(double share) {
  if (share <= 0) return false;
  return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < share;
}

// Debug text comes in with isReply false, so no fault switch, not even silent, touches it.
void MainUnit::Schedule(QByteArray bytes, qint64 dueMs, bool isReply) {
  if (isReply) {
    if (faults.silent || Chance(faults.drop)) return;
    // For a 10-byte frame the index is 1 + r % 8, which gives 1..8 and leaves the first and last
    // byte intact; a one- or two-byte reply has byte 0 hit. The XOR value is 1..255 and never
    // zero, so the chosen byte always changes.
    if (Chance(faults.corrupt) && !bytes.isEmpty()) {
      // Damage one byte inside the frame (or the single byte of an ACK/NAK).
      const int at = bytes.size() > 2 ? 1 + int(random_() % std::uint32_t(bytes.size() - 2)) : 0;
      bytes[at] = char(std::uint8_t(bytes[at]) ^ std::uint8_t(1 + random_() % 255));
    }
    // A delayed reply also holds back everything queued after it, because of the ordering step
    // below.
    if (Chance(faults.delay)) dueMs += faults.delayMs;
  }
  // Keep the line in order: nothing overtakes what was scheduled before it.
  if (!pending_.empty()) dueMs = std::max(dueMs, pending_.back().due);
  // Dues never decrease along the queue, so its front is always the earliest entry, and TakeOutput
  // and NextDue rely on that.
  pending_.push_back({dueMs, std::move(bytes)});
}

void MainUnit::Reply(const QByteArray &payload, qint64 extraDelayMs) {
  // Inside Advance's status loop, now_ is the status answer's own due time, so the frame leaves
  // then.
  Schedule(EncodeFrame(payload), now_ + extraDelayMs, true);
}

void MainUnit::ReplyByte(std::uint8_t b) {
  Schedule(QByteArray(1, char(b)), now_, true);
  // Each ACK passes through Schedule on its own, so the two copies of doubleAck meet the drop,
  // corrupt and delay chances independently.
  if (b == LinkByte::ACK && faults.doubleAck) Schedule(QByteArray(1, char(b)), now_, true);
}

QByteArray MainUnit::TakeOutput() {
  QByteArray out;
  while (!pending_.empty() && pending_.front().due <= now_) {
    out += pending_.front().bytes;
    pending_.pop_front();
  }
  return out;
}

qint64 MainUnit::NextDue() const {
  qint64 due = pending_.empty() ? -1 : pending_.front().due;
  // statusDue_ is filled with a never-decreasing now_ plus a constant, so its front is its
  // earliest entry; -1 means neither queue holds anything.
  if (!statusDue_.empty() && (due < 0 || statusDue_.front() < due)) due = statusDue_.front();
  return due;
}

void MainUnit::Receive(const std::uint8_t *data, int n) {
  for (int i = 0; i < n; ++i) {
    const std::uint8_t b = data[i];
    switch (rxState_) {
      case Idle:
        // Bytes outside a frame, stray ETX and DLE included, are ignored until an STX arrives.
        if (b == LinkByte::STX) {
          rx_.clear();
          rxState_ = InFrame;
        }
        break;
      case InFrame:
        if (b == LinkByte::DLE) {
          rxState_ = Escaped;
        } else if (b == LinkByte::STX) {
          rx_.clear();
        } else if (b == LinkByte::ETX) {
          rxState_ = Idle;
          const auto *p = reinterpret_cast<const std::uint8_t *>(rx_.constData());
          // A damaged frame is not answered; the tool's timeout repeats it.
          if (rx_.size() >= 2 && FrameSumValid(p, int(rx_.size()))) {
            // Execute gets every byte but the last, which is the sum.
            Execute(p, int(rx_.size()) - 1);
          }
        } else if (rx_.size() < 300) {
          rx_.append(char(b));
        }
        break;
      case Escaped:
        // The byte after a DLE is stored as it is, even when it is STX, ETX or DLE.
        if (rx_.size() < 300) rx_.append(char(b));
        rxState_ = InFrame;
        break;
    }
  }
}

QDateTime MainUnit::Clock() const { return QDateTime::currentDateTime().addMSecs(clockOffsetMs_); }

// A known command with a wrong length leaves through a plain break and gets no answer, like a
// damaged frame; only an unknown code is answered with NAK.
void MainUnit::Execute(const std::uint8_t *p, int n) {
  if (onCommand) onCommand(QByteArray(reinterpret_cast<const char *>(p), n));
  // With silentAfter 3, commands 1 to 3 are answered; the fourth sets silent before its own reply,
  // so it and every later command go unanswered.
  if (faults.silentAfter >= 0 && ++commands_ > faults.silentAfter) faults.silent = true;
  switch (p[0]) {
    case Command::ReadBlock: {
      if (n != 4) break;
      const int length = p[1], address = p[2] | (p[3] << 8);
      if (length < 1 || length > Command::kMaxBlock || address + length > Region::kImageSize) {
        ReplyByte(LinkByte::NAK);
        break;
      }
      // The reply echoes the four request bytes with the length replaced by the count actually
      // sent: shortReads 8 on a 16-byte request answers 8 bytes with length 8.
      QByteArray r(reinterpret_cast<const char *>(p), 4);
      const int answered = faults.shortReads > 0 ? std::min(length, faults.shortReads) : length;
      r[1] = char(answered);
      r.append(reinterpret_cast<const char *>(Memory.data()) + address, answered);
      Reply(r);
      break;
    }
    case Command::WriteBlock: {
      if (n < 5) break;
      const int length = p[1], address = p[2] | (p[3] << 8);
      if (faults.nakWrites || n != 4 + length || length < 1 || length > Command::kMaxBlock ||
          address + length > Region::kImageSize) {
        ReplyByte(LinkByte::NAK);
        break;
      }
      // With unstored 0x100 and 16 bytes written at 0xF8, covering 0xF8..0x107, the old byte at
      // 0x100 is restored after the copy, and the write is still acknowledged.
      const bool dropOne = faults.unstored >= address && faults.unstored < address + length;
      const std::uint8_t kept = dropOne ? Memory.data()[faults.unstored] : 0;
      std::copy(p + 4, p + 4 + length, Memory.data() + address);
      if (dropOne) Memory.data()[faults.unstored] = kept;
      ReplyByte(LinkByte::ACK);
      break;
    }
    case Command::EndTransfer: ReplyByte(LinkByte::ACK); break;
    case Command::DeleteDataLog: {
      if (n != Command::kDeleteDataLogLength) break;
      const std::uint16_t key = std::uint16_t(p[2] | (p[3] << 8));
      // The second step must carry the first step's key XOR kDeleteKeyMask; any other key counts
      // as a new first step.
      if (deleteState_ == 1 && key == (deleteKey_ ^ Command::kDeleteKeyMask)) {
        deleteState_ = 0;
        ClearLocalDataLog(Memory);
        if (faults.ackSecondDelete) ReplyByte(LinkByte::ACK);
        // Progress frames count down from kDeleteSteps-1 to 0, the first due 100 ms after now and
        // each next one 100 ms later. Without ackSecondDelete, the second step is answered only by
        // these frames.
        for (int left = Command::kDeleteSteps - 1; left >= 0; --left) {
          const char frame[2] = {char(Command::DeleteDataLog), char(left)};
          Reply(QByteArray(frame, 2), qint64(Command::kDeleteSteps - left) * kDeleteStepMs);
        }
      } else {
        // A first step (or a wrong second key, which starts over).
        deleteState_ = 1;
        deleteKey_ = key;
        ReplyByte(LinkByte::ACK);
      }
      break;
    }
    case Command::SetOutputs: {
      if (n != Command::kSetOutputsLength) break;
      // outputs_ keeps the command code at index 0, so outputs_[k] is the plant's output byte k-1,
      // and EmitDebugText reads it that way.
      std::copy(p, p + n, outputs_);
      OutputBytes out;
      std::copy(p + 1, p + n, out.begin());
      plant_.SetOutputs(out);
      // No reply is sent here; the status answer leaves from Advance kIoAnswerMs later.
      statusDue_.push_back(now_ + kIoAnswerMs);
      break;
    }
    case Command::ReadStatus: statusDue_.push_back(now_ + kIoAnswerMs); break;
    case Command::ResetFlowCounter: plant_.ResetFlowCounter(); break;
    case Command::ReadTriggerInputs: {
      if (n < 2 || p[1] > 7) break;
      const int i = p[1];
      const char r[5] = {char(Command::ReadTriggerInputs), char(i), char(leds_[i]), char(plant_.TriggerInputs(i + 1)),
                         0};
      Reply(QByteArray(r, 5));
      break;
    }
    case Command::SetKeyboardLeds:
      if (n >= 3 && p[1] <= 7) leds_[p[1]] = p[2];
      break;
    case Command::SelectDebugOutput:
      // Bits 0..7 select machines 1..8, 0x100 the flow line and 0x200 the GSM lines of
      // EmitDebugText.
      if (n >= 4) debugMask_ = std::uint16_t((p[2] << 8) | p[3]);
      break;
    case Command::ReadClock: {
      const QDateTime c = Clock();
      // Byte 4 puts the year modulo 4 in its top two bits above the BCD day: day 15 reads 0x15
      // when the remainder is 0 and 0xD5 when it is 3.
      const char r[6] = {char(Command::ReadClock), char(Bcd(c.time().second())), char(Bcd(c.time().minute())),
                         char(Bcd(c.time().hour())), char(((c.date().year() % 4) << 6) | Bcd(c.date().day())),
                         char(Bcd(c.date().month()))};
      Reply(QByteArray(r, 6));
      break;
    }
    case Command::SetClock: {
      if (n != 6) break;
      // The PC's year is rounded down to a multiple of 4 and the two bits are added, so a PC year
      // of 4k+1 with bits 3 gives 4k+3.
      const int year = (QDate::currentDate().year() & ~3) | (p[4] >> 6);
      const QDate d(year, FromBcd(p[5] & 0x1F), FromBcd(p[4] & 0x3F));
      const QTime t(FromBcd(p[3]), FromBcd(p[2]), FromBcd(p[1]));
      if (!d.isValid() || !t.isValid()) {
        ReplyByte(LinkByte::NAK);
        break;
      }
      // Only the offset is kept, so the set clock goes on running with the PC clock.
      clockOffsetMs_ = QDateTime::currentDateTime().msecsTo(QDateTime(d, t));
      ReplyByte(LinkByte::ACK);
      break;
    }
    case Command::ReadInputSignal:
    case Command::ReadTriggerLock: {
      QByteArray r(10, 0);
      r[0] = char(p[0]);
      for (int m = 1; m <= 8; ++m)
        r[m] = char(p[0] == Command::ReadInputSignal ? plant_.TriggerInputs(m) : plant_.TriggerLocks(m));
      Reply(r);
      break;
    }
    case Command::ClearErrorLog:
      Memory.Fill(Region::kErrorLogRegion + 8, 1, 0);
      Memory.Fill(Region::kErrorLogRegion + 0x20, 0x2D0, 0);
      ReplyByte(LinkByte::ACK);
      break;
    case Command::ResetMachine:
      if (n >= 2) plant_.ResetTriggerLocks(p[1]);
      break;
    case Command::ResetController:
      // Only the exact payload "RST" plus a zero byte resets the unit, and no reply is sent.
      if (n == 5 && p[1] == 'R' && p[2] == 'S' && p[3] == 'T' && p[4] == 0) {
        ++resets_;
        std::fill(std::begin(outputs_), std::end(outputs_), 0);
        plant_.SetOutputs(OutputBytes{});
        debugMask_ = 0;
      }
      break;
    case Command::ModemHangUp: ++hangUps_; break;
    default: ReplyByte(LinkByte::NAK); break;
  }
}

void MainUnit::EmitDebugText() {
  QByteArray text;
  for (int m = 0; m < 8; ++m)
    if (debugMask_ & (1 << m)) {
      const std::uint8_t s = plant_.TriggerInputs(m + 1);
      // The valve bit comes from outputs_[7], which is the plant's output byte 6.
      text += QString::asprintf("M%d: trigger %02X, valve %s\r\n", m + 1, s,
                                (outputs_[7] >> IOStatus::kMachineValveBit[m]) & 1 ? "open" : "closed")
                  .toLatin1();
    }
  if (debugMask_ & 0x100)
    text += QString::asprintf("MISC: flow %u, pumps %02X\r\n", unsigned(plant_.FlowCounter()),
                              outputs_[2] & 0x1F)
                .toLatin1();
  if (debugMask_ & 0x200) text += QString::asprintf("GSM: SYN\r\nGSM: signal %d\r\n", plant_.GsmQuality()).toLatin1();
  if (!text.isEmpty()) Schedule(text, now_, false);
}

void MainUnit::Advance(qint64 nowMs) {
  if (nowMs <= now_) return;
  // Memory is read on every Advance, so a WriteBlock to the flow meter count or the active
  // machines takes effect on the next call.
  plant_.Configure(SetupByte(Memory, SystemSetup::kFlowMeterCount), MachineActiveMask(Memory));
  // Status answers tell the plant as it is when they leave.
  while (!statusDue_.empty() && statusDue_.front() <= nowMs) {
    // A SetOutputs at 1000 ms followed by Advance(1200) moves the plant to 1050 first, so that
    // status describes the plant at 1050 and is due at 1050.
    now_ = std::max(now_, statusDue_.front());
    statusDue_.pop_front();
    plant_.Advance(now_);
    Reply(plant_.StatusPayload());
  }
  plant_.Advance(nowMs);
  now_ = nowMs;
  if (now_ - lastDebug_ >= kDebugPeriodMs) {
    // lastDebug_ moves on even when no mask is set, so text selected later can wait up to one
    // period.
    lastDebug_ = now_;
    if (debugMask_) EmitDebugText();
  }
}
