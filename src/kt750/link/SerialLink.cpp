#include "link/SerialLink.h"

#include <algorithm>
#include <vector>

#include "link/Frame.h"

bool IsExchangeUser(int user) {
  switch (user) {
    case PortUserBlockTransfer:
    case PortUserIOTest:
    case PortUserSystem:
    case PortUserDataLog:
    case PortUserSystemSetup:
    case PortUserErrorLog:
    case PortUserModem: return true;
    default: return false;
  }
}

SerialLink::SerialLink(SerialDevice *device) { SetDevice(device); }

void SerialLink::SetDevice(SerialDevice *device) {
  if (device_ == device) return;
  if (device_) {
    device_->Close();
    device_->SetEventHandlers(nullptr, nullptr);
    device_->SetConnectionLostHandler(nullptr);
  }
  device_ = device;
  readPos_ = readEnd_ = 0;
  if (device_) {
    device_->SetEventHandlers([this] { ComPortRxChar(); }, [this] { OnCarrierChanged(); });
    device_->SetConnectionLostHandler([this] { OnConnectionLost(); });
  }
}

void SerialLink::SetUser(int user, LinkUser *handler) {
  if (handler)
    users_[user] = handler;
  else
    users_.erase(user);
}

LinkUser *SerialLink::Handler(int user) const {
  const auto it = users_.find(user);
  return it == users_.end() ? nullptr : it->second;
}

void SerialLink::ApplyLineControl() {
  if (portUsers_ & PortUserModem) {
    device_->SetOutputFlowControl(true);
    device_->SetDtrMode(SerialDevice::DtrMode::Handshake);
    device_->SetRtsMode(SerialDevice::RtsMode::Handshake);
  } else {
    device_->SetOutputFlowControl(false);
    device_->SetDtrMode(SerialDevice::DtrMode::Off);
    device_->SetRtsMode(SerialDevice::RtsMode::On);
  }
}

bool SerialLink::ClaimPort(int user, QString *error) {
  portUsers_ |= user;
  bool opened = false;
  QString reason;
  if (device_ && !device_->IsOpen() && beforeOpen) beforeOpen();
  if (device_) {
    if (!device_->IsOpen()) readPos_ = readEnd_ = 0;
    opened = device_->IsOpen() || device_->Open(&reason);
  } else {
    reason = "No serial device.";
  }
  if (opened) {
    ApplyLineControl();
    if (IsExchangeUser(user)) activeUser_ = user;
  } else {
    activeUser_ = 0;
    if (error) *error = reason;
    return false;
  }
  if (claimWait) claimWait();
  return true;
}

void SerialLink::ReleasePort(int user) {
  if ((portUsers_ & user) && IsExchangeUser(user)) activeUser_ = 0;
  portUsers_ &= ~user;
  if (device_ && device_->IsOpen() && portUsers_ == 0 && !ModemOnline()) {
    // Frames still queued would be lost by the close.
    device_->Drain(kDrainTimeoutMs);
    device_->Close();
    readPos_ = readEnd_ = 0;
  }
}

bool SerialLink::DrainPort(int timeoutMs) { return device_ && device_->IsOpen() && device_->Drain(timeoutMs); }

bool SerialLink::OutputPending() const { return device_ && device_->IsOpen() && device_->OutputCount() > 0; }

void SerialLink::PurgePort() {
  if (device_ && device_->IsOpen()) {
    device_->PurgeInput();
    device_->PurgeOutput();
  }
  readPos_ = readEnd_ = 0;
  rxState_ = RxIdle;
  rxLength_ = 0;
}

void SerialLink::ResetReceiver() {
  rxState_ = RxIdle;
  rxLength_ = 0;
}

void SerialLink::SendFrame(const std::uint8_t *payload, int n) {
  if (!device_ || !device_->IsOpen()) return;
  const QByteArray frame = EncodeFrame(payload, n);
  if (frame.isEmpty()) return;
  device_->Write(reinterpret_cast<const std::uint8_t *>(frame.constData()), int(frame.size()));
}

void SerialLink::SendFrame(const QByteArray &payload) {
  SendFrame(reinterpret_cast<const std::uint8_t *>(payload.constData()), int(payload.size()));
}

void SerialLink::WriteRaw(const QByteArray &bytes) {
  if (!device_ || !device_->IsOpen() || bytes.isEmpty()) return;
  device_->Write(reinterpret_cast<const std::uint8_t *>(bytes.constData()), int(bytes.size()));
}

void SerialLink::ComPortRxChar() {
  bool read = false;
  for (;;) {
    // A handler may close the port (a transfer that ends): what was read and
    // not handled goes with it, as the device's queue does.
    if (!device_ || !device_->IsOpen()) {
      readPos_ = readEnd_ = 0;
      return;
    }
    if (readPos_ == readEnd_) {
      // Once this call has read, a read that did not fill the chunk took
      // everything waiting; what comes later raises the event again.
      const bool full = readEnd_ == kReadChunk;
      readPos_ = readEnd_ = 0;
      if (read && !full) return;
      readEnd_ = std::max(0, device_->Read(readBuffer_, kReadChunk));
      read = true;
      if (readEnd_ == 0) return;
    }
    ReceiveByte(readBuffer_[readPos_++]);
  }
}

void SerialLink::LogToUsers(std::uint8_t b) {
  if (!((b >= 0x20 && b <= 0x7E) || b == LinkByte::LF)) return;
  if (portUsers_ & PortUserLogWindow)
    if (LinkUser *u = Handler(PortUserLogWindow)) u->LogChar(b);
  if (portUsers_ & PortUserFileLog)
    if (LinkUser *u = Handler(PortUserFileLog)) u->LogChar(b);
}

void SerialLink::ReceiveByte(std::uint8_t b) {
  // The modem dialogue takes every byte while it is the active user, and sees
  // every byte first while the connection is online. Online, the bytes also
  // go on through the receiver, so that the controller's debug text reaches
  // the logs before another exchange user has claimed the port; frames and
  // acknowledgements find no handler while the modem is the active user.
  const bool online = ModemOnline();
  if (activeUser_ == PortUserModem || online)
    if (LinkUser *u = Handler(PortUserModem)) u->HandleModemByte(b);
  if (activeUser_ == PortUserModem && !online) return;

  switch (rxState_) {
    case RxIdle:
      if (b == LinkByte::DLE) {
        rxState_ = RxSkipNext;
      } else if (b == LinkByte::STX) {
        rxState_ = RxInFrame;
        rxLength_ = 0;
      } else if (b == LinkByte::NAK) {
        if (activeUser_ == PortUserBlockTransfer) {
          if (LinkUser *u = Handler(activeUser_)) u->HandleNak();
        } else if (showError) {
          showError(kCommunicationError);
        }
      } else if (b == LinkByte::ACK) {
        if (activeUser_ == PortUserBlockTransfer || activeUser_ == PortUserSystem ||
            activeUser_ == PortUserDataLog || activeUser_ == PortUserSystemSetup ||
            activeUser_ == PortUserErrorLog)
          if (LinkUser *u = Handler(activeUser_)) u->HandleAck();
      }
      if (rxState_ != RxInFrame) LogToUsers(b);
      break;
    case RxSkipNext: rxState_ = RxIdle; break;
    case RxInFrame:
      if (b == LinkByte::DLE) {
        rxState_ = RxInFrameEscaped;
      } else if (b == LinkByte::STX) {
        rxLength_ = 0;
      } else if (b == LinkByte::ETX) {
        if (rxLength_ <= 1) break;
        std::uint8_t copy[kRxBufferSize];
        const int n = rxLength_;
        std::copy(rxBuffer_, rxBuffer_ + n, copy);
        rxState_ = RxIdle;
        rxLength_ = 0;
        if (activeUser_ == PortUserBlockTransfer || activeUser_ == PortUserIOTest ||
            activeUser_ == PortUserSystem || activeUser_ == PortUserDataLog ||
            activeUser_ == PortUserSystemSetup)
          if (LinkUser *u = Handler(activeUser_)) u->HandleReplyFrame(copy, n);
      } else if (rxLength_ < kRxBufferSize) {
        rxBuffer_[rxLength_++] = b;
      }
      break;
    case RxInFrameEscaped:
      if (rxLength_ < kRxBufferSize) rxBuffer_[rxLength_++] = b;
      rxState_ = RxInFrame;
      break;
  }
}

void SerialLink::OnConnectionLost() {
  readPos_ = readEnd_ = 0;
  rxState_ = RxIdle;
  rxLength_ = 0;
  // Tell every user holding the port; a handler may release it or remove
  // users, so the list is taken first.
  std::vector<LinkUser *> holders;
  for (const auto &[bit, handler] : users_)
    if ((portUsers_ & bit) && handler) holders.push_back(handler);
  for (LinkUser *u : holders) u->HandleConnectionLost();
  if (connectionLost) connectionLost();
}

void SerialLink::OnCarrierChanged() {
  if (!device_) return;
  if (!device_->GetModemStatus().rlsd && carrierLost) carrierLost();
}
