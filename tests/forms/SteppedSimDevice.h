#pragma once
// The built-in controller on a line whose time the test moves: what the tool
// writes reaches the controller at once; what the controller answers arrives
// when Run() moves its clock past the answer's time, one millisecond at a
// time, so every frame arrives on its own.
#include <QByteArray>
#include <deque>

#include "link/SerialDevice.h"
#include "sim/lib/MainUnit.h"

class SteppedSimDevice : public SerialDevice {
 public:
  explicit SteppedSimDevice(MainUnit &unit) : unit_(unit) {}

  bool Open(QString *) override {
    open_ = true;
    return true;
  }
  void Close() override {
    open_ = false;
    input_.clear();
  }
  bool IsOpen() const override { return open_; }
  QString DeviceName() const override { return "stepped"; }
  void SetDeviceName(const QString &) override {}
  void SetOutputFlowControl(bool) override {}
  void SetDtrMode(DtrMode) override {}
  void SetRtsMode(RtsMode) override {}
  void PurgeInput() override { input_.clear(); }
  void PurgeOutput() override {}
  int InputCount() const override { return int(input_.size()); }
  std::uint8_t ReadByte() override {
    if (input_.empty()) return 0;
    const std::uint8_t b = input_.front();
    input_.pop_front();
    return b;
  }
  void Write(const std::uint8_t *data, int n) override {
    if (!open_) return;
    written.append(reinterpret_cast<const char *>(data), n);
    unit_.Receive(data, n);
  }
  ModemStatus GetModemStatus() const override { return {}; }

  // Moves the controller's clock by `ms`, delivering its answers as they fall due.
  void Run(int ms) {
    for (int i = 0; i < ms; ++i) {
      unit_.Advance(++now_);
      const QByteArray out = unit_.TakeOutput();
      if (out.isEmpty() || !open_ || cut) continue;
      for (char c : out) input_.push_back(std::uint8_t(c));
      CharsReceived();
    }
  }

  QByteArray written;
  // The line is cut: what the controller answers is lost.
  bool cut = false;

 private:
  MainUnit &unit_;
  bool open_ = false;
  qint64 now_ = 0;
  std::deque<std::uint8_t> input_;
};
