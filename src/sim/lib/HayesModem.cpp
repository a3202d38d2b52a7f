/*
 * Simulates a Hayes-style modem between a terminal and the MainUnit held in unit_, driven by a
 * clock that only Advance moves forward. Receive routes each byte by state: command-line bytes are
 * edited and run as AT commands, any key aborts a dial, and online bytes go to the unit while
 * "+++" escapes are watched for. Replies are queued with the current time in out_ and collected by
 * TakeOutput. Dial answers, escapes and remote hang-ups are stored as due times, with -1 meaning
 * none, and Advance fires them. NextDue tells the caller when to call Advance next.
 */
#include "sim/lib/HayesModem.h"

#include <algorithm>

#include "sim/lib/MainUnit.h"

namespace {
constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;
constexpr std::uint8_t kBackspace = 0x08;
// Bytes past this length are dropped until a CR ends the line.
constexpr int kMaxCommandLine = 80;

// A negative time means no event is pending, so the other time wins; the result is -1 only when
// both are negative.
qint64 Earliest(qint64 a, qint64 b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}
}  // namespace

void HayesModem::Out(const QByteArray &bytes) {
  if (options.answer == ModemAnswer::Silent || bytes.isEmpty()) return;
  // In Silent mode nothing is queued, so the terminal never sees echoes or results.
  out_.push_back({now_, bytes});
}

void HayesModem::Result(const char *text) { Out(QByteArray("\r\n") + text + "\r\n"); }

QByteArray HayesModem::TakeOutput() {
  QByteArray out;
  // Drains every entry stamped at or before now_, in the order the entries were queued.
  while (!out_.empty() && out_.front().first <= now_) {
    out += out_.front().second;
    out_.pop_front();
  }
  return out;
}

qint64 HayesModem::NextDue() const {
  qint64 due = out_.empty() ? -1 : out_.front().first;
  due = Earliest(due, answerDue_);
  due = Earliest(due, escapeDue_);
  due = Earliest(due, remoteDropDue_);
  // The unit's own timers matter only while online, because its output is shown only then.
  if (state_ == State::Online) due = Earliest(due, unit_.NextDue());
  return due;
}

void HayesModem::Receive(const std::uint8_t *data, int n) {
  if (options.answer == ModemAnswer::Silent) return;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t b = data[i];
    switch (state_) {
      case State::Command:
      case State::OnlineCommand: CommandByte(b); break;
      case State::Dialling:
        // Any key aborts the call; the key itself is dropped.
        answerDue_ = -1;
        state_ = State::Command;
        Result("NO CARRIER");
        break;
      case State::Online:
        // "+++" counts as an escape only after a guard time of silence and
        // with the three signs close together; anything else is data.
        if (b == '+' && !options.deafToEscape && ((plus_ == 0 && now_ - lastData_ >= options.guardMs) ||
                         (plus_ > 0 && plus_ < 3 && now_ - lastData_ < options.guardMs))) {
          // With guardMs 1000 and the last data at t=0, pluses at 1200, 1300 and 1400 set
          // escapeDue_ to 2400. Any byte before then resets the count and cancels the escape.
          ++plus_;
          escapeDue_ = plus_ == 3 ? now_ + options.guardMs : -1;
        } else {
          plus_ = 0;
          escapeDue_ = -1;
        }
        lastData_ = now_;
        // The plus signs are passed on as data too, since the escape is decided only later.
        unit_.Receive(&b, 1);
        break;
    }
  }
}

void HayesModem::CommandByte(std::uint8_t b) {
  // The echo is queued before the line runs, so it comes ahead of that line's result.
  if (echo_) Out(QByteArray(1, char(b)));
  if (b == kCR) {
    const QByteArray line = line_;
    line_.clear();
    ExecuteLine(line);
  } else if (b == kBackspace) {
    line_.chop(1);
  } else if (b != kLF && line_.size() < kMaxCommandLine) {
    line_.append(char(b));
  }
}

void HayesModem::ExecuteLine(const QByteArray &raw) {
  const QByteArray line = raw.trimmed().toUpper();
  // Trimming and uppercasing mean " at " and "AT" both count.
  if (!line.startsWith("AT")) return;  // not a command: no answer
  if (onCommandLine) onCommandLine(line);
  const QByteArray cmds = line.mid(2);
  for (int i = 0; i < cmds.size();) {
    const char c = cmds[i++];
    // Returns 0 when no digits follow, so "ATE" turns echo off like "ATE0".
    auto number = [&] {
      int v = 0;
      while (i < cmds.size() && cmds[i] >= '0' && cmds[i] <= '9') v = v * 10 + (cmds[i++] - '0');
      return v;
    };
    switch (c) {
      case ' ': break;
      case 'D': {
        if (Carrier()) {
          Result("ERROR");
          return;
        }
        QByteArray dial = cmds.mid(i);
        if (dial.startsWith('T') || dial.startsWith('P')) dial.remove(0, 1);
        dialled_ = dial.trimmed();
        ++calls_;
        state_ = State::Dialling;
        answerDue_ = now_ + options.ringMs;
        return;  // the rest of the line is the number
      }
      case 'H':
        number();
        if (Carrier()) ++hangUps_;
        HangUp();
        break;
      case 'O':
        number();
        // O resumes a call only after an escape; from plain command mode it answers NO CARRIER.
        if (state_ != State::OnlineCommand) {
          Result("NO CARRIER");
          return;
        }
        state_ = State::Online;
        lastData_ = now_;
        Result(options.connectText.constData());
        return;
      case 'E': echo_ = number() != 0; break;
      case 'Z':
        number();
        echo_ = true;
        break;
      case '&':
        // Skips the letter after '&', as in "&F1", then any digits.
        if (i < cmds.size()) ++i;
        number();
        break;
      case 'S':
        number();
        if (i < cmds.size() && cmds[i] == '=') {
          ++i;
          number();
        } else if (i < cmds.size() && cmds[i] == '?') {
          ++i;
        }
        break;
      default:
        // Unknown letters are accepted and their digits ignored; any other sign stops the line
        // with ERROR.
        if (c >= 'A' && c <= 'Z') {
          number();
        } else {
          Result("ERROR");
          return;
        }
        break;
    }
  }
  Result("OK");
}

void HayesModem::HangUp() {
  state_ = State::Command;
  answerDue_ = -1;
  escapeDue_ = -1;
  remoteDropDue_ = -1;
  plus_ = 0;
}

void HayesModem::PassUnitOutput() {
  const QByteArray fromUnit = unit_.TakeOutput();
  // In command mode the far end's data is not shown.
  if (state_ == State::Online) Out(fromUnit);
}

void HayesModem::Advance(qint64 nowMs) {
  // A clock that goes backwards is ignored, so due times never fire early.
  if (nowMs < now_) return;
  now_ = nowMs;
  unit_.Advance(nowMs);
  // A new hang-up request from the unit schedules at most one drop, and only while the carrier is
  // up.
  if (Carrier() && !options.deafToEscape && unit_.HangUpRequests() != unitHangUps_ && remoteDropDue_ < 0)
    remoteDropDue_ = now_ + options.remoteHangUpMs;
  unitHangUps_ = unit_.HangUpRequests();
  // The unit's output is handed on before any connect below, so it never shows during Dialling.
  PassUnitOutput();

  if (answerDue_ >= 0 && now_ >= answerDue_) {
    answerDue_ = -1;
    if (options.answer == ModemAnswer::Connect) {
      state_ = State::Online;
      lastData_ = now_;
      plus_ = 0;
      // What the main unit had for a line that was not there is lost.
      unit_.TakeOutput();
      Result(options.connectText.constData());
    } else {
      state_ = State::Command;
      Result("NO CARRIER");
    }
  }
  if (escapeDue_ >= 0 && now_ >= escapeDue_) {
    escapeDue_ = -1;
    plus_ = 0;
    if (state_ == State::Online) {
      state_ = State::OnlineCommand;
      ++escapes_;
      Result("OK");
    }
  }
  if (remoteDropDue_ >= 0 && now_ >= remoteDropDue_) {
    // The carrier is read before HangUp, so NO CARRIER is reported only for a call that was up.
    const bool wasConnected = Carrier();
    HangUp();
    if (wasConnected) {
      ++remoteDrops_;
      Result("NO CARRIER");
    }
  }
}
