#pragma once
// The deletion of the data log in the controller, without timers: a random
// 16-bit key in a first DeleteDataLog command; after the controller's
// acknowledgement the key XOR 0xAA55 in a second one; then the controller
// counts the deletion down in 23 progress frames (0x0A, steps still to do),
// the last carrying 0. The owner of the port and of the timer feeds the
// acknowledgement, the reply frames and the timeout in and carries out the
// effects. The data log view and the maker's system reset both use it.
#include <QByteArray>
#include <cstdint>
#include <functional>

class DataLogDeletionEffects {
 public:
  virtual ~DataLogDeletionEffects() = default;
  virtual void SendFrame(const QByteArray &payload) = 0;
  // (Re)starts the one-shot response supervision; StopTimeout stops it.
  virtual void StartTimeout(int ms) = 0;
  virtual void StopTimeout() = 0;
  // Progress 0..kSteps.
  virtual void DeletionProgress(int position) = 0;
  // All steps done: the controller's data log is empty.
  virtual void DeletionCompleted() = 0;
  // No acknowledgement in time, or the deletion not finished in time.
  virtual void DeletionTimedOut() = 0;
};

class DataLogDeletion {
 public:
  enum State { Idle = 0, WaitingForAck = 1, Deleting = 2 };
  static constexpr int kSteps = 23;
  static constexpr int kAckTimeoutMs = 1000;
  static constexpr int kModemAckTimeoutMs = 5000;
  static constexpr int kDeletionTimeoutMs = 25000;
  static constexpr std::uint16_t kKeyMask = 0xAA55;

  // random: the pseudo-random source; the key is its low 16 bits.
  DataLogDeletion(DataLogDeletionEffects &effects, std::function<std::uint32_t()> random);

  // Draws the key and sends the first command; the supervision runs 1,000 ms
  // (5,000 ms over the modem).
  void Start(bool overModem);
  // The first command's acknowledgement sends the second one under a
  // 25,000 ms supervision; any later acknowledgement changes nothing.
  void HandleAck();
  // A reply frame (payload, with or without its checksum byte).
  void HandleReplyFrame(const std::uint8_t *bytes, int n);
  // The supervision expired.
  void Timeout();
  // Forgets a running deletion (the owner gave up the port).
  void Reset();

  State state() const { return state_; }
  std::uint16_t key() const { return key_; }
  int position() const { return position_; }

 private:
  DataLogDeletionEffects &fx_;
  std::function<std::uint32_t()> random_;
  State state_ = Idle;
  std::uint16_t key_ = 0;
  int position_ = 0;
};
