#pragma once
// The KT750 main unit as the tool sees it: 36,864 bytes of memory, the
// framed command set, acknowledgements, the live I/O state with a flow
// counter, the clock, the data log deletion and debug text. Time is given
// from outside (Advance), so the emulator runs in tests, on a simulated line
// and behind a pseudo-terminal alike.
#include <QByteArray>
#include <QDateTime>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>

#include "image/ControllerImage.h"
#include "sim/lib/Plant.h"

// Fault switches: a share (0..1) of the replies (frames, ACK and NAK) is
// dropped, corrupted or delayed; writes may be refused; every ACK may be sent
// twice (a line that repeats acknowledgements); silent answers nothing at all.
// A faulty unit may answer reads with fewer bytes than asked (shortReads:
// at most that many, with a fitting length byte), fail to store one byte
// (unstored: its address) or fall silent after a number of commands.
struct SimFaults {
  double drop = 0;
  double corrupt = 0;
  double delay = 0;
  int delayMs = 800;
  bool nakWrites = false;
  bool silent = false;
  bool doubleAck = false;
  int shortReads = 0;
  int unstored = -1;
  int silentAfter = -1;
  // Acknowledges the second data log deletion command too, before its
  // progress frames (a controller variant the tool must live with).
  bool ackSecondDelete = false;
};

class MainUnit {
 public:
  // I/O commands (SetOutputs, ReadStatus) are answered after one control
  // cycle: the status tells the plant's state of that moment.
  static constexpr int kIoAnswerMs = 50;
  // Time between two data log deletion progress frames.
  static constexpr int kDeleteStepMs = 100;
  // Debug text is sent once per this many milliseconds.
  static constexpr int kDebugPeriodMs = 1000;

  MainUnit();

  ControllerImage Memory;
  SimFaults faults;
  // Every valid command received (the payload without its checksum).
  std::function<void(const QByteArray &payload)> onCommand;
  // Seeds the fault switches and the plant.
  void Seed(std::uint32_t seed) {
    random_.seed(seed);
    plant_.Seed(seed);
  }
  // The plant that the outputs drive and the inputs tell about.
  Plant &plant() { return plant_; }
  const Plant &plant() const { return plant_; }

  // Bytes from the tool.
  void Receive(const std::uint8_t *data, int n);
  void Receive(const QByteArray &bytes) {
    Receive(reinterpret_cast<const std::uint8_t *>(bytes.constData()), int(bytes.size()));
  }
  // Moves the emulator's clock (milliseconds, never backwards).
  void Advance(qint64 nowMs);
  qint64 Now() const { return now_; }
  // The bytes due on the line by now, in order.
  QByteArray TakeOutput();
  // The time of the next scheduled output, or -1 when nothing waits.
  qint64 NextDue() const;

  // Live state, for tests and demos.
  std::uint8_t Outputs(int byte) const { return outputs_[byte]; }
  std::uint16_t FlowCounter() const { return plant_.FlowCounter(); }
  std::uint16_t DebugMask() const { return debugMask_; }
  std::uint8_t KeyboardLeds(int machineIndex) const { return leds_[machineIndex & 7]; }
  // The clock as the controller keeps it.
  QDateTime Clock() const;
  int ResetCount() const { return resets_; }
  // ModemHangUp requests received (the modem in front of the unit follows).
  int HangUpRequests() const { return hangUps_; }

  // The default memory: a commissioned controller with versions 3.4,
  // hardware 2, trigger modules, a filled error log and 24 months of data
  // log ending in the month of `today`.
  static void FillDefaultMemory(ControllerImage &memory, const QDate &today);

 private:
  void Execute(const std::uint8_t *p, int n);
  void Reply(const QByteArray &payload, qint64 extraDelayMs = 0);
  void ReplyByte(std::uint8_t b);
  void Schedule(QByteArray bytes, qint64 dueMs, bool isReply);
  void EmitDebugText();
  bool Chance(double share);

  // Frame reader.
  enum { Idle, InFrame, Escaped } rxState_ = Idle;
  QByteArray rx_;

  struct Pending {
    qint64 due;
    QByteArray bytes;
  };
  std::deque<Pending> pending_;
  qint64 now_ = 0;
  qint64 lastDebug_ = 0;
  std::mt19937 random_{750};

  std::uint8_t outputs_[14] = {};
  std::uint8_t leds_[8] = {};
  Plant plant_;
  std::deque<qint64> statusDue_;  // status answers still to be sent
  std::uint16_t debugMask_ = 0;
  qint64 clockOffsetMs_ = 0;  // controller clock minus PC clock
  int deleteState_ = 0;
  std::uint16_t deleteKey_ = 0;
  int resets_ = 0;
  int hangUps_ = 0;
  int commands_ = 0;
};
