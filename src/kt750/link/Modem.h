#pragma once
// The dial-up modem dialogue: initialise the modem with AT commands, dial,
// watch the line while online, and hang up in order (the controller is asked
// to hang up with a frame, then the modem is escaped to command mode and told
// to hang up itself). The dialogue takes explicit events (received bytes,
// 100 ms ticks, the buttons) and reports its effects through ModemEffects,
// so it runs without a timer, a port or a window.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "link/SerialLink.h"

enum ModemStateType {
  ModemIdle = 0,
  ModemCheck = 1,
  ModemDialling = 2,
  ModemOnline = 3,
  ModemHangUpDelay = 4,
  ModemEscapeSent = 5,
  ModemHangUpSent = 6,
  ModemHungUp = 7,
  ModemTeardown = 8,
};

namespace ModemText {
constexpr const char *kCaption = "Modem connect";
constexpr const char *kCheckCaption = "Modem connect - Check modem";
constexpr const char *kCallingCaption = "Modem connect - Calling: %s";
constexpr const char *kCarrierCaption = "Modem connect: %s";
constexpr const char *kNoCarrierCaption = "Modem connect - No carrier: %s";
constexpr const char *kNoResponse = "No response from modem.";
constexpr const char *kNoConnection = "Unable to establish connection.";
constexpr const char *kNoDisconnect = "Unable to disconnect.";
constexpr const char *kOnlineLabel = "Online:  %3i:%02i";
// What is written to the modem (raw text, not framed).
constexpr const char *kGsmInit = "AT\r";
constexpr const char *kModemInit = "AT&C1\rAT&D2\rAT&K3\rAT&R1\rAT&S1\rATS0=0\r";
constexpr const char *kDial = "ATDT%s\r";
constexpr const char *kEscape = "+++";
constexpr const char *kHangUp = "ATH\r";
}  // namespace ModemText

// Timing of the dialogue, in ticks of kModemTickMs unless named otherwise.
constexpr int kModemTickMs = 100;
constexpr int kModemSettleMs = 1500;        // after the claim, before the first AT command
constexpr int kModemCheckTicks = 30;        // "OK" to the initialisation
constexpr int kModemDialTicks = 600;        // "CONNECT" after dialling
constexpr int kModemIdleTicks = 1200;       // online without a received byte
constexpr int kModemPlusTicks = 1190;       // "+++" received: the idle limit a second later
constexpr int kModemHangUpDelayTicks = 10;  // after the hang-up frame, before "+++"
constexpr int kModemDisconnectTicks = 100;  // "OK" to "+++" and to "ATH"
constexpr int kModemCancelMs = 1000;        // teardown tick after a cancelled call
constexpr int kModemLineLength = 127;
// Answer timeout of the data log and error log commands while online.
constexpr int kModemResponseTimeoutMs = 5000;

class ModemEffects {
 public:
  virtual ~ModemEffects() = default;
  // Raw text to the modem.
  virtual void WriteText(const QByteArray &text) = 0;
  // A framed command to the controller (the hang-up request).
  virtual void SendFrame(const QByteArray &payload) = 0;
  // ClaimPort / ReleasePort of PortUserModem. A failed claim has shown its
  // reason and returns false.
  virtual bool ClaimPort() = 0;
  virtual void ReleasePort() = 0;
  // The port reports DSR on (a line without modem status lines counts as on).
  virtual bool DsrOn() const = 0;
  // The dialogue's timer: ticks every intervalMs until stopped.
  virtual void StartTimer(int intervalMs) = 0;
  virtual void StopTimer() = 0;
  // The pause after the claim: call CheckModem() when `ms` have passed.
  virtual void StartSettleWait(int ms) = 0;
  virtual void SetCaption(const QString &caption) = 0;
  // A failure (error icon, Abort).
  virtual void ShowError(const QString &text) = 0;
  virtual void CloseDialog() = 0;
  // CallBtn and NumberEdit.
  virtual void SetDialControlsEnabled(bool enabled) = 0;
  virtual void SetNumberText(const QString &number) = 0;
  // Connected: "Modem connect..." disabled, "Modem disconnect" enabled and
  // the main window's "Disconnect" button shown; the reverse when false.
  virtual void SetConnected(bool connected) = 0;
  virtual void SetOnlineLabel(const QString &text) = 0;
  // The number last dialled (the LastModem setting).
  virtual QString LastModem() const = 0;
  virtual void SetLastModem(const QString &number) = 0;
};

class ModemDialogue {
 public:
  explicit ModemDialogue(ModemEffects &effects) : fx_(effects) {}

  // "Call" (or Enter in the number field). gsm: "GSM modem" is checked.
  void Call(const QString &number, bool gsm);
  // The pause after the claim has passed: the first AT command goes out.
  void CheckModem();
  // "Cancel": the dialog closes after this.
  void Cancel();
  // "Modem disconnect", "Disconnect", the end of "Reset KT750", the idle
  // timeout.
  void ModemDisconnect();
  void StartTeardown();
  // The carrier-detect line went off.
  void CarrierLost();
  // The dialog closes (by Cancel, a failure or once online).
  void DialogClosed();
  // Showing the dialog resets it.
  void ModemReset();

  void HandleModemByte(std::uint8_t b);
  void Tick();

  bool IsModemOnline() const { return ModemState == ModemOnline; }
  // Idle with nothing under way (not even the pause before the first command).
  bool Idle() const { return ModemState == ModemIdle && !settling_; }
  QString Number() const { return number_; }

  ModemStateType ModemState = ModemIdle;
  int ModemTicks = 0;
  int PlusCount = 0;
  int OnlineTicks = 0;
  int ModemLineLength = 0;

 private:
  void HandleLine(const QByteArray &line);
  void StartTimer(int intervalMs);
  void Fail(const char *text);
  QString NumberCaption(const char *format) const;

  ModemEffects &fx_;
  char ModemLine[kModemLineLength + 1] = {};
  QString number_;
  bool gsm_ = false;
  bool settling_ = false;  // the pause between the claim and the first command
  int timerInterval_ = kModemTickMs;
};

// "Online:  %3i:%02i" of a number of tenths of seconds.
QString OnlineLabelText(int onlineTicks);

// The modem dialogue on the main window's link: its port side (PortUserModem,
// raw writes, the hang-up frame, DSR) and the link's hooks (online, carrier
// lost). The owner adds the timer and the dialog: the remaining effects.
class LinkModem : public ModemEffects, public LinkUser {
 public:
  explicit LinkModem(SerialLink &link);
  ~LinkModem() override;

  ModemDialogue &Dialogue() { return dialogue_; }
  const ModemDialogue &Dialogue() const { return dialogue_; }
  SerialLink &Link() const { return link_; }

  void WriteText(const QByteArray &text) override { link_.WriteRaw(text); }
  void SendFrame(const QByteArray &payload) override { link_.SendFrame(payload); }
  // A port that cannot be opened is reported with ShowPortError.
  bool ClaimPort() override;
  virtual void ShowPortError(const QString &text) { ShowError(text); }
  void ReleasePort() override { link_.ReleasePort(PortUserModem); }
  bool DsrOn() const override;

  void HandleModemByte(std::uint8_t b) override { dialogue_.HandleModemByte(b); }
  // The port vanished (an adapter pulled out): as a lost carrier.
  void HandleConnectionLost() override { dialogue_.CarrierLost(); }

 private:
  SerialLink &link_;
  ModemDialogue dialogue_{*this};
};
