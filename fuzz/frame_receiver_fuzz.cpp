// The receiver on arbitrary line bytes: frames, escapes, ACK, NAK and text
// reach every kind of port user, and reply frames reach a running block
// transfer, which must stay inside its buffer whatever the frames say.
#include <cstddef>
#include <cstdint>

#include "FuzzDoubles.h"
#include "link/BlockTransfer.h"
#include "link/SerialDevice.h"
#include "link/SerialLink.h"

namespace {
// Reads every byte it is given, so a frame that claims more than it holds
// shows up under the address sanitizer.
class TouchingUser : public LinkUser {
 public:
  void HandleReplyFrame(const std::uint8_t *bytes, int n) override {
    if (n < 1 || n > SerialLink::kRxBufferSize) __builtin_trap();
    for (int i = 0; i < n; ++i) sum += bytes[i];
  }
  void HandleAck() override { ++sum; }
  void HandleNak() override { ++sum; }
  void HandleModemByte(std::uint8_t b) override { sum += b; }
  void LogChar(std::uint8_t b) override { sum += b; }
  unsigned sum = 0;
};

class EngineUser : public LinkUser {
 public:
  explicit EngineUser(BlockTransfer &engine) : engine_(engine) {}
  void HandleReplyFrame(const std::uint8_t *bytes, int n) override { engine_.HandleReplyFrame(bytes, n); }
  void HandleAck() override { engine_.HandleAck(); }
  void HandleNak() override { engine_.HandleNak(); }

 private:
  BlockTransfer &engine_;
};

const int kUsers[] = {PortUserBlockTransfer, PortUserIOTest, PortUserSystem, PortUserDataLog,
                      PortUserSystemSetup,   PortUserErrorLog, PortUserModem};
const TransferOperation kOperations[] = {TransferOperation::ReadAllData, TransferOperation::ReadErrorLog,
                                         TransferOperation::WriteConfiguration};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the active user, the log users and the
  // transfer's operation; the rest arrives on the line in two parts.
  const std::uint8_t choice = data[0];
  ++data;
  --size;
  MemoryLine device;
  SerialLink link(&device);
  TouchingUser user;
  CheckingEffects effects;
  BlockTransfer engine(effects);
  EngineUser engineUser(engine);
  ControllerImage image;
  const int active = kUsers[(choice & 7) % 7];
  link.SetUser(active, active == PortUserBlockTransfer ? static_cast<LinkUser *>(&engineUser) : &user);
  link.SetUser(PortUserFileLog, &user);
  link.SetUser(PortUserLogWindow, &user);
  link.SetUser(PortUserModem, &user);
  const bool modemOnline = choice & 0x80;
  link.modemOnline = [modemOnline] { return modemOnline; };
  if (choice & 0x08) link.ClaimPort(PortUserFileLog);
  if (choice & 0x10) link.ClaimPort(PortUserLogWindow);
  link.ClaimPort(active);
  if (active == PortUserBlockTransfer) engine.Start(kOperations[((choice >> 5) & 3) % 3], &image, 4, false);
  const std::size_t half = size / 2;
  device.Arrive(data, half);
  if (active == PortUserBlockTransfer) engine.Timeout();
  device.Arrive(data + half, size - half);
  link.ReleasePort(active);
  return 0;
}
