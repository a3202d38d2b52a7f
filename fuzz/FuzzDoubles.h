#pragma once
// In-memory doubles of the link for the fuzz targets: a serial line that
// holds what arrives and records what is written, and transfer effects that
// record the engine's requests and results and trap on any value out of
// range (a frame longer than a request, progress past its end, a completed
// read that is not a whole image).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "image/ControllerImage.h"
#include "link/BlockTransfer.h"
#include "link/SerialDevice.h"

class MemoryLine : public SerialDevice {
 public:
  bool Open(QString *) override { return open = true; }
  void Close() override { open = false; }
  bool IsOpen() const override { return open; }
  QString DeviceName() const override { return "fuzz"; }
  void SetDeviceName(const QString &) override {}
  void SetOutputFlowControl(bool) override {}
  void SetDtrMode(DtrMode) override {}
  void SetRtsMode(RtsMode) override {}
  void PurgeInput() override { input.clear(); }
  void PurgeOutput() override {}
  int InputCount() const override { return int(input.size()); }
  std::uint8_t ReadByte() override {
    if (input.empty()) return 0;
    const std::uint8_t b = input.front();
    input.pop_front();
    return b;
  }
  void Write(const std::uint8_t *data, int n) override { written.insert(written.end(), data, data + n); }
  ModemStatus GetModemStatus() const override { return {}; }
  // Puts bytes on the line and raises "characters received".
  void Arrive(const std::uint8_t *data, std::size_t n) {
    input.insert(input.end(), data, data + n);
    CharsReceived();
  }

  bool open = false;
  std::deque<std::uint8_t> input;
  std::deque<std::uint8_t> written;
};

class CheckingEffects : public TransferEffects {
 public:
  void SendFrame(const std::uint8_t *payload, int n) override {
    if (n < 1 || n > 4 + 128) __builtin_trap();
    last.assign(payload, payload + n);
  }
  void PurgePort() override {}
  void StartTimeout(int) override {}
  void StopTimeout() override {}
  void LogLine(const QString &) override {}
  void SetCaption(const QString &) override {}
  void SetProgress(int position, int maximum) override {
    if (position < 0 || position > maximum) __builtin_trap();
  }
  void SetProgressLabel(const QString &) override {}
  void SetRetransmitCount(int) override {}
  void SetVerifyBox(bool, bool) override {}
  void Finished() override {}
  void Fail(const QString &) override {}
  void ReadCompleted(TransferOperation, const std::vector<std::uint8_t> &buffer) override {
    if (buffer.size() != std::size_t(Region::kImageSize)) __builtin_trap();
    completed = buffer;
  }

  std::vector<std::uint8_t> last;       // the last frame's payload
  std::vector<std::uint8_t> completed;  // the last completed read
};
