/*
 * Drives a modem call as a state machine fed by bytes from the modem and by timer ticks. Call
 * claims the port and waits for the modem to settle. CheckModem then sends the init string and
 * waits for OK, the first dialling tick sends the dial command, and CONNECT makes the call online.
 * Hanging up goes from a hang-up command to the main unit, through the escape, the hang-up text
 * and its OK, to teardown, which releases the port and resets the dialog on the next tick.
 * LinkModem registers as the link's modem user and gives the link its hooks.
 */
#include "link/Modem.h"

#include "link/Commands.h"

namespace {
constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;
}  // namespace

QString OnlineLabelText(int onlineTicks) {
  // Ten ticks make a second; e.g. 754 ticks give 75 seconds, passed as 1 and 15.
  const int seconds = onlineTicks / 10;
  return QString::asprintf(ModemText::kOnlineLabel, seconds / 60, seconds % 60);
}

QString ModemDialogue::NumberCaption(const char *format) const {
  return QString::asprintf(format, number_.toLatin1().constData());
}

void ModemDialogue::StartTimer(int intervalMs) {
  timerInterval_ = intervalMs;
  fx_.StartTimer(intervalMs);
}

void ModemDialogue::Call(const QString &number, bool gsm) {
  // Ignored while a call or its settle wait is under way.
  if (ModemState != ModemIdle || settling_) return;
  number_ = number;
  gsm_ = gsm;
  fx_.SetLastModem(number);
  fx_.SetDialControlsEnabled(false);
  if (!fx_.ClaimPort()) {
    // The reason has been shown; the dialog is ready for another try.
    fx_.ReleasePort();
    ModemReset();
    return;
  }
  ModemLineLength = 0;
  OnlineTicks = 0;
  fx_.SetCaption(ModemText::kCheckCaption);
  settling_ = true;
  fx_.StartSettleWait(kModemSettleMs);
}

void ModemDialogue::CheckModem() {
  if (!settling_) return;  // cancelled meanwhile
  settling_ = false;
  StartTimer(kModemTickMs);
  ModemTicks = 0;
  ModemState = ModemCheck;
  fx_.WriteText(gsm_ ? ModemText::kGsmInit : ModemText::kModemInit);
}

void ModemDialogue::Cancel() {
  // While dialling with DSR on, the hang-up text is written and teardown waits kModemCancelMs;
  // otherwise it waits one interval of the current timer. The dialog closes either way.
  if (ModemState == ModemDialling && fx_.DsrOn()) {
    fx_.WriteText(ModemText::kHangUp);
    ModemState = ModemTeardown;
    settling_ = false;
    StartTimer(kModemCancelMs);
  } else {
    StartTeardown();
  }
  fx_.CloseDialog();
}

void ModemDialogue::ModemDisconnect() {
  // Online with DSR on, the main unit is told to hang up first, and the escape follows after
  // kModemHangUpDelayTicks. A second call during that delay does nothing.
  if (ModemState == ModemOnline && fx_.DsrOn()) {
    fx_.ClaimPort();
    fx_.SendFrame(ModemHangUpPayload());
    ModemState = ModemHangUpDelay;
    StartTimer(kModemTickMs);
    ModemTicks = 0;
  } else if (ModemState != ModemHangUpDelay) {
    StartTeardown();
  }
}

void ModemDialogue::StartTeardown() {
  ModemState = ModemTeardown;
  settling_ = false;
  StartTimer(timerInterval_);
}

void ModemDialogue::CarrierLost() {
  // Nothing to tear down while no call is under way.
  if (ModemState == ModemIdle && !settling_) return;
  StartTeardown();
}

void ModemDialogue::DialogClosed() {
  // The port stays claimed while the call is online.
  if (ModemState != ModemOnline) fx_.ReleasePort();
}

void ModemDialogue::ModemReset() {
  fx_.SetCaption(ModemText::kCaption);
  ModemState = ModemIdle;
  settling_ = false;
  fx_.SetDialControlsEnabled(true);
  fx_.SetNumberText(fx_.LastModem());
  fx_.SetConnected(false);
  fx_.SetOnlineLabel(QString());
  fx_.StopTimer();
}

void ModemDialogue::Fail(const char *text) {
  fx_.StopTimer();
  fx_.ShowError(text);
  StartTeardown();
  fx_.CloseDialog();
}

void ModemDialogue::HandleModemByte(std::uint8_t b) {
  if (ModemState == ModemOnline) {
    // PlusCount is cleared on each tick, so only a third '+' before the next tick sets ModemTicks
    // to kModemPlusTicks. Any other byte restarts the idle count.
    if (b == '+') {
      if (PlusCount >= 2)
        ModemTicks = kModemPlusTicks;
      else
        ++PlusCount;
    } else {
      PlusCount = 0;
      ModemTicks = 0;
    }
    return;
  }
  // Lines end at CR. LF is dropped, and bytes beyond kModemLineLength are discarded until the next
  // CR.
  if (b == kCR) {
    ModemLine[ModemLineLength] = 0;
    const QByteArray line(ModemLine, ModemLineLength);
    ModemLineLength = 0;
    HandleLine(line);
  } else if (b != kLF && ModemLineLength < kModemLineLength) {
    ModemLine[ModemLineLength++] = char(b);
  }
}

void ModemDialogue::HandleLine(const QByteArray &line) {
  switch (ModemState) {
    case ModemCheck:
      if (line == "OK") {
        ModemState = ModemDialling;
        ModemTicks = 0;
        StartTimer(kModemTickMs);
      }
      break;
    case ModemDialling:
      if (line.startsWith("CONNECT")) {
        fx_.SetConnected(true);
        StartTimer(kModemTickMs);
        ModemTicks = 0;
        ModemState = ModemOnline;
        PlusCount = 0;
        fx_.CloseDialog();
      } else if (line.startsWith("CARRIER")) {
        fx_.SetCaption(NumberCaption(ModemText::kCarrierCaption));
      } else if (line.startsWith("NO CARRIER")) {
        fx_.WriteText(ModemText::kHangUp);
        ModemState = ModemHangUpSent;
        ModemTicks = 0;
        fx_.SetCaption(NumberCaption(ModemText::kNoCarrierCaption));
      }
      break;
    case ModemEscapeSent:
      if (line == "OK") {
        fx_.WriteText(ModemText::kHangUp);
        ModemState = ModemHangUpSent;
        ModemTicks = 0;
      }
      break;
    case ModemHangUpSent:
      if (line == "OK") ModemState = ModemHungUp;
      break;
    default: break;
  }
}

void ModemDialogue::Tick() {
  switch (ModemState) {
    case ModemIdle: break;
    case ModemCheck:
      if (++ModemTicks > kModemCheckTicks) Fail(ModemText::kNoResponse);
      break;
    case ModemDialling:
      // The dial command goes out on the first tick after OK; later ticks count toward
      // kModemDialTicks.
      if (ModemTicks == 0) {
        fx_.WriteText(NumberCaption(ModemText::kDial).toLatin1());
        fx_.SetCaption(NumberCaption(ModemText::kCallingCaption));
      } else if (ModemTicks > kModemDialTicks) {
        Fail(ModemText::kNoConnection);
        return;
      }
      ++ModemTicks;
      break;
    case ModemOnline:
      PlusCount = 0;
      if (++ModemTicks > kModemIdleTicks) ModemDisconnect();
      // The online label is refreshed once every ten ticks, i.e. each second.
      if (OnlineTicks % 10 == 0) fx_.SetOnlineLabel(OnlineLabelText(OnlineTicks));
      ++OnlineTicks;
      break;
    case ModemHangUpDelay:
      if (++ModemTicks > kModemHangUpDelayTicks) {
        fx_.WriteText(ModemText::kEscape);
        ModemTicks = 0;
        ModemState = ModemEscapeSent;
      }
      break;
    case ModemEscapeSent:
    case ModemHangUpSent:
      if (++ModemTicks > kModemDisconnectTicks) Fail(ModemText::kNoDisconnect);
      break;
    case ModemHungUp: StartTeardown(); break;
    // Teardown takes effect one tick after it is entered, releasing the port and resetting the
    // dialog.
    case ModemTeardown:
      fx_.ReleasePort();
      ModemReset();
      break;
  }
}

LinkModem::LinkModem(SerialLink &link) : link_(link) {
  link_.SetUser(PortUserModem, this);
  // The link asks these hooks for the online state and reports carrier loss through them. The
  // destructor clears them before unregistering.
  link_.modemOnline = [this] { return dialogue_.IsModemOnline(); };
  link_.carrierLost = [this] { dialogue_.CarrierLost(); };
}

LinkModem::~LinkModem() {
  link_.modemOnline = nullptr;
  link_.carrierLost = nullptr;
  link_.SetUser(PortUserModem, nullptr);
}

bool LinkModem::ClaimPort() {
  QString error;
  if (link_.ClaimPort(PortUserModem, &error)) return true;
  ShowPortError(error);
  return false;
}

bool LinkModem::DsrOn() const {
  const SerialDevice *device = link_.Device();
  return device && device->IsOpen() && device->GetModemStatus().DsrOn();
}
