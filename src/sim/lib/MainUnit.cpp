#include "sim/lib/MainUnit.h"

#include <algorithm>

#include "image/ImageCheck.h"
#include "link/Commands.h"
#include "link/Frame.h"
#include "logs/DataLog.h"

namespace {
std::uint8_t Bcd(int v) { return std::uint8_t(((v / 10) << 4) | (v % 10)); }
int FromBcd(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// Machine valves: SetOutputs byte 7 bit of machine 1..8.
constexpr int kValveBit[8] = {5, 7, 4, 6, 3, 2, 0, 1};
}  // namespace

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
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k) m.SetByte(Region::TriggerModuleOffset(i + 1) + k, std::uint8_t(modules[i][k]));

  // Error log: the current state (one soap level low) and 18 entries.
  const int e = Region::kErrorLogRegion;
  m.Fill(e, Region::kErrorLogSize, 0);
  m.SetByte(e + 3, 0x04);
  const int codes[] = {1, 12, 18, 33, 2, 3, 19, 13, 34, 11, 20, 17, 23, 32, 4, 14, 35, 21};
  const int count = int(sizeof codes / sizeof codes[0]);
  m.SetByte(e + 8, std::uint8_t(count));
  QDateTime t(today.addDays(-count * 9), QTime(6, 15));
  for (int i = 0; i < count; ++i) {
    const int o = e + 0x20 + i * 6;
    t = t.addDays(9).addSecs(37 * 60 * (i % 7));
    m.SetByte(o, std::uint8_t(codes[i]));
    m.SetByte(o + 1, Bcd(t.time().minute()));
    m.SetByte(o + 2, Bcd(t.time().hour()));
    m.SetByte(o + 3, Bcd(t.date().day()));
    m.SetByte(o + 4, Bcd(t.date().month()));
  }

  // Data log: 24 months ending in this month, each in the slot after the
  // month before (a ring), years modulo 4 as the controller keeps them.
  ClearLocalDataLog(m);
  const QDate first = QDate(today.year(), today.month(), 1).addMonths(-23);
  for (int k = 0; k < 24; ++k) {
    const QDate d = first.addMonths(k);
    const int slot = ((d.year() - 2000) * 12 + d.month() - 1) % Region::kDataLogPeriodCount;
    const int o = Region::DataLogPeriodOffset(slot);
    m.Fill(o, Region::kDataLogPeriodSize, 0);
    m.SetByte(o, std::uint8_t((d.year() - 2000) % 4));
    m.SetByte(o + 1, std::uint8_t(d.month()));
    m.SetByte(o + 2, 1);
    m.SetByte(o + 3, 0);
    for (int machine = 0; machine < 6; ++machine) {
      for (int program = 0; program < 4; ++program) {
        const int c = o + 4 + machine * 104 + program * 26;
        // A plausible month: 20..120 washes per program, more in winter.
        const int washes = 20 + (machine * 17 + program * 29 + k * 7) % 80 + (d.month() <= 3 ? 20 : 0);
        const int withoutSoap = washes / 12;
        for (int input = 0; input < 6; ++input)
          m.SetBe16(c + input * 2, std::uint16_t(input < 4 ? washes + (input * 3 + k) % 5 : 0));
        for (int pump = 0; pump < 5; ++pump)
          m.SetBe16(c + 12 + pump * 2, std::uint16_t((washes - withoutSoap) * (40 + pump * 15 + program * 10)));
        m.SetBe16(c + 22, std::uint16_t(washes - withoutSoap));
        m.SetBe16(c + 24, std::uint16_t(withoutSoap));
      }
    }
  }
}

bool MainUnit::Chance(double share) {
  if (share <= 0) return false;
  return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < share;
}

void MainUnit::Schedule(QByteArray bytes, qint64 dueMs, bool isReply) {
  if (isReply) {
    if (faults.silent || Chance(faults.drop)) return;
    if (Chance(faults.corrupt) && !bytes.isEmpty()) {
      // Damage one byte inside the frame (or the single byte of an ACK/NAK).
      const int at = bytes.size() > 2 ? 1 + int(random_() % std::uint32_t(bytes.size() - 2)) : 0;
      bytes[at] = char(std::uint8_t(bytes[at]) ^ std::uint8_t(1 + random_() % 255));
    }
    if (Chance(faults.delay)) dueMs += faults.delayMs;
  }
  // Keep the line in order: nothing overtakes what was scheduled before it.
  if (!pending_.empty()) dueMs = std::max(dueMs, pending_.back().due);
  pending_.push_back({dueMs, std::move(bytes)});
}

void MainUnit::Reply(const QByteArray &payload, qint64 extraDelayMs) {
  Schedule(EncodeFrame(payload), now_ + extraDelayMs, true);
}

void MainUnit::ReplyByte(std::uint8_t b) {
  Schedule(QByteArray(1, char(b)), now_, true);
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

qint64 MainUnit::NextDue() const { return pending_.empty() ? -1 : pending_.front().due; }

void MainUnit::Receive(const std::uint8_t *data, int n) {
  for (int i = 0; i < n; ++i) {
    const std::uint8_t b = data[i];
    switch (rxState_) {
      case Idle:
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
            if (onCommand) onCommand(rx_.left(rx_.size() - 1));
            Execute(p, int(rx_.size()) - 1);
          }
        } else if (rx_.size() < 300) {
          rx_.append(char(b));
        }
        break;
      case Escaped:
        if (rx_.size() < 300) rx_.append(char(b));
        rxState_ = InFrame;
        break;
    }
  }
}

QDateTime MainUnit::Clock() const { return QDateTime::currentDateTime().addMSecs(clockOffsetMs_); }

std::uint8_t MainUnit::TriggerSignals(int machineIndex) const {
  // A machine running its wash: one input after the other, two seconds each.
  const int step = int((now_ / 2000 + machineIndex * 3) % 9);
  return step < 6 ? std::uint8_t(1 << step) : 0;
}

QByteArray MainUnit::StatusPayload() const {
  QByteArray s(14, 0);
  s[0] = char(Command::ReadStatus);
  s[1] = char(0xE0);                               // valve drivers good
  s[2] = char(outputs_[2]);                        // soap pumps, water in, by-pass, water pump
  s[3] = char(0x20);                               // fuse good
  s[4] = char(outputs_[4] & 0x03);                 // drain flush, alarm output
  s[5] = char(0x1B | ((outputs_[2] & 0x20) ? 0x20 : 0x40));  // soap level 3 low; water high/low
  s[6] = char(0xFF);                               // machine valve drivers good
  s[7] = char(outputs_[7]);
  const bool pumping = (outputs_[2] & 0x1F) != 0;
  s[8] = char(pumping && (now_ / 40) % 2 ? 1 : 0);  // flow meter pulses
  s[9] = char(21);                                 // GSM signal quality
  const std::uint16_t flow = std::uint16_t(flowPulses_);
  s[10] = char(flow >> 8);
  s[11] = char(flow & 0xFF);
  s[12] = 0;                                       // no external alarm
  s[13] = char(pumping ? 92 : 61);                 // about 1.8 / 1.2 bar
  return s;
}

void MainUnit::Execute(const std::uint8_t *p, int n) {
  switch (p[0]) {
    case Command::ReadBlock: {
      if (n != 4) break;
      const int length = p[1], address = p[2] | (p[3] << 8);
      if (length < 1 || length > Command::kMaxBlock || address + length > Region::kImageSize) {
        ReplyByte(LinkByte::NAK);
        break;
      }
      QByteArray r(reinterpret_cast<const char *>(p), 4);
      r.append(reinterpret_cast<const char *>(Memory.data()) + address, length);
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
      std::copy(p + 4, p + 4 + length, Memory.data() + address);
      ReplyByte(LinkByte::ACK);
      break;
    }
    case Command::EndTransfer: ReplyByte(LinkByte::ACK); break;
    case Command::DeleteDataLog: {
      if (n != Command::kDeleteDataLogLength) break;
      const std::uint16_t key = std::uint16_t(p[2] | (p[3] << 8));
      if (deleteState_ == 1 && key == (deleteKey_ ^ Command::kDeleteKeyMask)) {
        deleteState_ = 0;
        ClearLocalDataLog(Memory);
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
    case Command::SetOutputs:
      if (n != Command::kSetOutputsLength) break;
      std::copy(p, p + n, outputs_);
      Reply(StatusPayload());
      break;
    case Command::ReadStatus: Reply(StatusPayload()); break;
    case Command::ResetFlowCounter: flowPulses_ = 0; break;
    case Command::ReadTriggerInputs: {
      if (n < 2 || p[1] > 7) break;
      const int i = p[1];
      const char r[5] = {char(Command::ReadTriggerInputs), char(i), char(leds_[i]), char(TriggerSignals(i)), 0};
      Reply(QByteArray(r, 5));
      break;
    }
    case Command::SetKeyboardLeds:
      if (n >= 3 && p[1] <= 7) leds_[p[1]] = p[2];
      break;
    case Command::SelectDebugOutput:
      if (n >= 4) debugMask_ = std::uint16_t((p[2] << 8) | p[3]);
      break;
    case Command::ReadClock: {
      const QDateTime c = Clock();
      const char r[6] = {char(Command::ReadClock), char(Bcd(c.time().second())), char(Bcd(c.time().minute())),
                         char(Bcd(c.time().hour())), char(((c.date().year() % 4) << 6) | Bcd(c.date().day())),
                         char(Bcd(c.date().month()))};
      Reply(QByteArray(r, 6));
      break;
    }
    case Command::SetClock: {
      if (n != 6) break;
      const int year = (QDate::currentDate().year() & ~3) | (p[4] >> 6);
      const QDate d(year, FromBcd(p[5] & 0x1F), FromBcd(p[4] & 0x3F));
      const QTime t(FromBcd(p[3]), FromBcd(p[2]), FromBcd(p[1]));
      if (!d.isValid() || !t.isValid()) {
        ReplyByte(LinkByte::NAK);
        break;
      }
      clockOffsetMs_ = QDateTime::currentDateTime().msecsTo(QDateTime(d, t));
      ReplyByte(LinkByte::ACK);
      break;
    }
    case Command::ReadInputSignal:
    case Command::ReadTriggerLock: {
      QByteArray r(10, 0);
      r[0] = char(p[0]);
      for (int i = 0; i < 8; ++i) {
        const std::uint8_t s = TriggerSignals(i);
        triggerLocks_[i] |= s;
        r[1 + i] = char(p[0] == Command::ReadInputSignal ? s : triggerLocks_[i]);
      }
      Reply(r);
      break;
    }
    case Command::ClearErrorLog:
      Memory.Fill(Region::kErrorLogRegion + 8, 1, 0);
      Memory.Fill(Region::kErrorLogRegion + 0x20, 0x2D0, 0);
      ReplyByte(LinkByte::ACK);
      break;
    case Command::ResetMachine:
      if (n >= 2 && p[1] >= 1 && p[1] <= 8) triggerLocks_[p[1] - 1] = 0;
      break;
    case Command::ResetController:
      if (n == 5 && p[1] == 'R' && p[2] == 'S' && p[3] == 'T' && p[4] == 0) {
        ++resets_;
        std::fill(std::begin(outputs_), std::end(outputs_), 0);
        debugMask_ = 0;
      }
      break;
    case Command::ModemHangUp: break;
    default: ReplyByte(LinkByte::NAK); break;
  }
}

void MainUnit::EmitDebugText() {
  QByteArray text;
  for (int m = 0; m < 8; ++m)
    if (debugMask_ & (1 << m)) {
      const std::uint8_t s = TriggerSignals(m);
      text += QString::asprintf("M%d: trigger %02X, valve %s\r\n", m + 1, s,
                                (outputs_[7] >> kValveBit[m]) & 1 ? "open" : "closed")
                  .toLatin1();
    }
  if (debugMask_ & 0x100)
    text += QString::asprintf("MISC: flow %u, pumps %02X\r\n", unsigned(std::uint16_t(flowPulses_)),
                              outputs_[2] & 0x1F)
                .toLatin1();
  if (debugMask_ & 0x200) text += QByteArray("GSM: SYN\r\nGSM: signal 21\r\n");
  if (!text.isEmpty()) Schedule(text, now_, false);
}

void MainUnit::Advance(qint64 nowMs) {
  if (nowMs <= now_) return;
  const int pumps = __builtin_popcount(outputs_[2] & 0x1F);
  flowPulses_ += double(nowMs - now_) * kFlowPulsesPerSecond * pumps / 1000.0;
  if (flowPulses_ >= 65536) flowPulses_ -= 65536;
  now_ = nowMs;
  if (now_ - lastDebug_ >= kDebugPeriodMs) {
    lastDebug_ = now_;
    if (debugMask_) EmitDebugText();
  }
}
