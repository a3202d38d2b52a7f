#pragma once
// The port layer: one serial device as the link uses it. Implementations are
// QtSerialDevice (a real port or a pseudo-terminal) and SimulatedLine (an
// in-process line to the main-unit emulator).
#include <QString>
#include <cstdint>
#include <functional>

class SerialDevice {
 public:
  enum class DtrMode { Off, On, Handshake };
  enum class RtsMode { Off, On, Handshake };
  struct ModemStatus {
    bool cts = false;
    bool dsr = false;
    bool ring = false;
    bool rlsd = false;  // carrier detect
    // False on a line without modem status lines (a pseudo-terminal, some
    // USB adapters): DSR then counts as on and the carrier is never lost.
    bool lines = true;
    bool DsrOn() const { return !lines || dsr; }
  };

  virtual ~SerialDevice() = default;

  // Opens the device exclusively at 19,200 baud 8N1 and discards both queues;
  // does nothing when already open. On failure the device stays closed and
  // `error` gets the system's reason.
  virtual bool Open(QString *error) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual QString DeviceName() const = 0;
  // Takes effect at the next open.
  virtual void SetDeviceName(const QString &name) = 0;
  // Output flow control by CTS and DSR (used with a modem); off otherwise.
  virtual void SetOutputFlowControl(bool on) = 0;
  virtual void SetDtrMode(DtrMode mode) = 0;
  virtual void SetRtsMode(RtsMode mode) = 0;
  virtual void PurgeInput() = 0;
  virtual void PurgeOutput() = 0;
  virtual int InputCount() const = 0;
  // The next waiting byte (0 when none is waiting).
  virtual std::uint8_t ReadByte() = 0;
  // Takes up to `max` waiting bytes into `buffer` in one go and returns how
  // many (0 when none is waiting). The link reads this way: one call per
  // wake-up, not one per byte.
  virtual int Read(std::uint8_t *buffer, int max) {
    int n = 0;
    while (n < max && InputCount() > 0) buffer[n++] = ReadByte();
    return n;
  }
  // Starts sending and returns at once.
  virtual void Write(const std::uint8_t *data, int n) = 0;
  virtual ModemStatus GetModemStatus() const = 0;
  // Bytes written but not yet sent: in the program's queue and in the
  // driver's. An answer to a frame cannot come while part of it is here.
  virtual int OutputCount() const { return 0; }
  // Waits at most timeoutMs until every written byte has left the port.
  // False when bytes are still waiting then, or the port failed.
  virtual bool Drain(int timeoutMs) {
    (void)timeoutMs;
    return true;
  }

  // Events, delivered one at a time on the thread that runs the link.
  void SetEventHandlers(std::function<void()> charsReceived, std::function<void()> carrierChanged) {
    charsReceived_ = std::move(charsReceived);
    carrierChanged_ = std::move(carrierChanged);
  }
  void SetConnectionLostHandler(std::function<void()> lost) { connectionLost_ = std::move(lost); }

 protected:
  void CharsReceived() {
    if (charsReceived_) charsReceived_();
  }
  void CarrierChanged() {
    if (carrierChanged_) carrierChanged_();
  }
  // The device hung up or failed (a USB adapter unplugged, the far end of a
  // pseudo-terminal closed). The device is closed before this is raised.
  void ConnectionLost() {
    if (connectionLost_) connectionLost_();
  }

 private:
  std::function<void()> charsReceived_;
  std::function<void()> carrierChanged_;
  std::function<void()> connectionLost_;
};
