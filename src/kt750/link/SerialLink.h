#pragma once
// The link state the main window holds: the port users, the active user and
// the receiver that turns incoming bytes into frames, acknowledgements and
// log text. All of it runs on one thread; events of the device call
// ComPortRxChar.
#include <QString>
#include <cstdint>
#include <functional>
#include <map>

#include "link/SerialDevice.h"

// Port user bits.
constexpr int PortUserBlockTransfer = 1;
constexpr int PortUserIOTest = 2;
constexpr int PortUserSystem = 4;
constexpr int PortUserDataLog = 8;
constexpr int PortUserSystemSetup = 16;
constexpr int PortUserErrorLog = 32;
constexpr int PortUserFileLog = 64;
constexpr int PortUserLogWindow = 128;
constexpr int PortUserModem = 256;

// True for the users that exchange commands and may become ActiveUser.
bool IsExchangeUser(int user);

// What a port user provides; each user overrides what it receives.
class LinkUser {
 public:
  virtual ~LinkUser() = default;
  // bytes: the unescaped payload followed by the checksum byte.
  virtual void HandleReplyFrame(const std::uint8_t *bytes, int n) {
    (void)bytes;
    (void)n;
  }
  virtual void HandleAck() {}
  virtual void HandleNak() {}
  virtual void HandleModemByte(std::uint8_t b) { (void)b; }
  virtual void LogChar(std::uint8_t b) { (void)b; }
  // The port vanished or failed while this user held it; it is closed now.
  virtual void HandleConnectionLost() {}
};

enum RxStateType { RxIdle, RxSkipNext, RxInFrame, RxInFrameEscaped };

class SerialLink {
 public:
  static constexpr int kRxBufferSize = 256;
  // Bytes taken from the device per read.
  static constexpr int kReadChunk = 512;
  static constexpr const char *kCommunicationError = "Communication error.";
  // A command that the controller did not answer in time.
  static constexpr const char *kNoResponse = "No response from KT750 controller.";
  static constexpr const char *kConnectionLost = "The serial connection was lost.";
  // How long closing the port waits for queued bytes to leave it.
  static constexpr int kDrainTimeoutMs = 2000;

  explicit SerialLink(SerialDevice *device = nullptr);

  // Replaces the device; the old one is closed first.
  void SetDevice(SerialDevice *device);
  SerialDevice *Device() const { return device_; }
  // The handler of a user bit (nullptr removes it).
  void SetUser(int user, LinkUser *handler);

  // Adds the user and opens the port when it is closed. False when the
  // device cannot be opened: `error` then holds the system's reason and the
  // operation that claimed the port should end.
  bool ClaimPort(int user, QString *error = nullptr);
  // Removes the user; the last one closes the port, after every queued
  // byte has left it (or kDrainTimeoutMs passed).
  void ReleasePort(int user);
  // Waits until every byte sent has left the port; false on a timeout or
  // when the port is closed or failed.
  bool DrainPort(int timeoutMs = kDrainTimeoutMs);
  // Bytes of sent frames still waiting to leave the port.
  bool OutputPending() const;
  void PurgePort();
  // The receiver back to RxIdle with nothing held (the log window's clear).
  void ResetReceiver();
  // Encodes and sends; does nothing while the port is closed.
  void SendFrame(const std::uint8_t *payload, int n);
  void SendFrame(const QByteArray &payload);
  // Sends bytes as they are (a modem's AT commands); nothing while closed.
  void WriteRaw(const QByteArray &bytes);

  // Takes every waiting byte from the device, a chunk per read, and hands
  // each to ReceiveByte. A handler that waits in an event loop (a message
  // box) and so receives again goes on with the same chunk, in order; a
  // handler that closes or purges the port ends the chunk.
  void ComPortRxChar();
  // Handles one received byte.
  void ReceiveByte(std::uint8_t b);

  // True while a modem connection is online (the modemOnline hook).
  bool IsModemOnline() const { return ModemOnline(); }
  // The modem dialogue has the port (dialling or hanging up): what is sent
  // now reaches the modem, not the controller, and can upset the dialogue.
  bool ModemDialogueActive() const { return activeUser_ == PortUserModem && !ModemOnline(); }
  int PortUsers() const { return portUsers_; }
  int ActiveUser() const { return activeUser_; }
  RxStateType RxState() const { return rxState_; }
  int RxLength() const { return rxLength_; }

  // Hooks. modemOnline: whether a modem connection is online (none by
  // default). showError: a failure the user can only acknowledge
  // ("Communication error."). claimWait: the pause after a claim.
  // carrierLost: the carrier-detect line went off. beforeOpen: runs before
  // the device is opened (the place to choose the device). connectionLost:
  // the port vanished or failed; it is closed and every user holding it was
  // told (HandleConnectionLost).
  std::function<bool()> modemOnline;
  std::function<void()> beforeOpen;
  std::function<void(const QString &)> showError;
  std::function<void()> claimWait;
  std::function<void()> carrierLost;
  std::function<void()> connectionLost;

 private:
  bool ModemOnline() const { return modemOnline && modemOnline(); }
  LinkUser *Handler(int user) const;
  void ApplyLineControl();
  void LogToUsers(std::uint8_t b);
  void OnCarrierChanged();
  void OnConnectionLost();

  SerialDevice *device_ = nullptr;
  std::map<int, LinkUser *> users_;
  int portUsers_ = 0;
  int activeUser_ = 0;
  RxStateType rxState_ = RxIdle;
  std::uint8_t rxBuffer_[kRxBufferSize] = {};
  int rxLength_ = 0;
  // Read from the device, not yet handled.
  std::uint8_t readBuffer_[kReadChunk] = {};
  int readPos_ = 0;
  int readEnd_ = 0;
};
