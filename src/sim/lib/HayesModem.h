#pragma once
// A Hayes-compatible dial-up modem in front of the main-unit emulator. In
// command mode it echoes what it receives and answers AT command lines with
// verbose result codes ("OK", "CONNECT 9600", "NO CARRIER", "ERROR"); "ATD"
// dials, and after a ring delay the connection comes up (or, by switch, the
// call fails with NO CARRIER or the modem stays silent). Online it passes
// bytes both ways between the tool and the main unit, goes back to command
// mode on "+++" framed by guard times, and hangs up on "ATH" or when the main
// unit, asked with ModemHangUp, drops the line from its side. Time is given
// from outside (Advance), like the main unit's.
#include <QByteArray>
#include <cstdint>
#include <deque>
#include <functional>

class MainUnit;

enum class ModemAnswer {
  Connect,    // the far end answers: "CONNECT 9600"
  NoCarrier,  // nobody answers: "NO CARRIER" after the ring delay
  Silent,     // switched off: no echo, no answer at all
};

struct HayesOptions {
  ModemAnswer answer = ModemAnswer::Connect;
  int ringMs = 2000;           // from "ATD" to the answer
  // Silence before and after "+++". A real modem's second less a margin: the
  // tool waits 1.1 s before "+++", and a busy machine may stamp the bytes
  // before it late.
  int guardMs = 800;
  int remoteHangUpMs = 4000;   // the main unit drops the line this long after ModemHangUp
  QByteArray connectText = "CONNECT 9600";
  // A faulty modem that never leaves the data mode on "+++" and keeps the
  // line when the main unit asks to drop it: it cannot be hung up.
  bool deafToEscape = false;
};

class HayesModem {
 public:
  enum class State { Command, Dialling, Online, OnlineCommand };

  explicit HayesModem(MainUnit &unit) : unit_(unit) {}

  HayesOptions options;
  // Every command line received in command mode.
  std::function<void(const QByteArray &line)> onCommandLine;

  // Bytes from the tool (the terminal side).
  void Receive(const std::uint8_t *data, int n);
  void Receive(const QByteArray &bytes) {
    Receive(reinterpret_cast<const std::uint8_t *>(bytes.constData()), int(bytes.size()));
  }
  // Moves the modem's and the main unit's clocks (milliseconds).
  void Advance(qint64 nowMs);
  qint64 Now() const { return now_; }
  // The bytes due to the tool by now, in order.
  QByteArray TakeOutput();
  // When something is due next (output, the answer to a call, the end of a
  // guard time, the main unit's hang-up), or -1.
  qint64 NextDue() const;

  // Modem status lines as the tool's port sees them.
  bool Dsr() const { return options.answer != ModemAnswer::Silent; }
  bool Carrier() const { return state_ == State::Online || state_ == State::OnlineCommand; }

  State ModemState() const { return state_; }
  QByteArray DialledNumber() const { return dialled_; }
  int Calls() const { return calls_; }
  // Hang-ups by "ATH" while connected, and by the main unit's side.
  int HangUps() const { return hangUps_; }
  int RemoteDrops() const { return remoteDrops_; }
  int Escapes() const { return escapes_; }

 private:
  void Out(const QByteArray &bytes);
  void Result(const char *text);
  void CommandByte(std::uint8_t b);
  void ExecuteLine(const QByteArray &line);
  void HangUp();
  void PassUnitOutput();

  MainUnit &unit_;
  State state_ = State::Command;
  bool echo_ = true;
  QByteArray line_;
  std::deque<std::pair<qint64, QByteArray>> out_;
  qint64 now_ = 0;
  qint64 answerDue_ = -1;       // the call is answered (or fails)
  qint64 lastData_ = -1000000;  // last byte from the tool while online
  int plus_ = 0;                // "+" of a possible escape
  qint64 escapeDue_ = -1;       // the escape takes effect
  int unitHangUps_ = 0;         // ModemHangUp requests seen
  qint64 remoteDropDue_ = -1;   // the main unit drops the line
  QByteArray dialled_;
  int calls_ = 0;
  int hangUps_ = 0;
  int remoteDrops_ = 0;
  int escapes_ = 0;
};
