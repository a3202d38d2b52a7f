/*
 * The command-line side of the modem dialogue held by LinkModem. The dialogue reports through
 * SetCaption, ShowError and SetConnected, which print to standard error. timer_ drives its ticks,
 * and the single-shot settle_ calls CheckModem. Dial and HangUp block in nested event loops that
 * poll every 20 ms until the dialogue is idle or online. A command calls DialIfAsked before its
 * transfer and HangUpReporting after it; the destructor hangs up, or cancels a call still
 * dialling, in any case.
 */
#include "cli/CliModem.h"

#include <QEventLoop>

#include "cli/CliInterrupt.h"

QList<QCommandLineOption> ModemOptions() {
  return {{"modem", "Dial NUMBER through a modem on DEVICE first; hang up afterwards.", "NUMBER"},
          {"gsm", "The modem is a GSM modem (initialised with a plain AT)."}};
}

void AddModemOptions(QCommandLineParser &parser) { parser.addOptions(ModemOptions()); }

CliModem::CliModem(SerialLink &link, QTextStream &err, QObject *parent)
    : QObject(parent), LinkModem(link), err_(err) {
  // Repeats at the interval StartTimer gives; each timeout moves the dialogue on by one tick.
  connect(&timer_, &QTimer::timeout, this, [this] { Dialogue().Tick(); });
  settle_.setSingleShot(true);
  connect(&settle_, &QTimer::timeout, this, [this] { Dialogue().CheckModem(); });
}

CliModem::~CliModem() {
  HangUp();
  // A call still under way (never online) ends without its dialog.
  if (!Dialogue().Idle()) {
    Dialogue().Cancel();
    RunUntilSettled();
  }
}

void CliModem::StartTimer(int intervalMs) { timer_.start(intervalMs); }

void CliModem::SetCaption(const QString &caption) {
  // Skips the default caption and repeats, so a caption shown again by a state prints once.
  if (caption == ModemText::kCaption || caption == lastCaption_) return;
  lastCaption_ = caption;
  err_ << caption << "\n";
  err_.flush();
}

void CliModem::ShowError(const QString &text) {
  // failed_ lets Dial and HangUp tell a failure already explained here apart from one that still
  // needs a message.
  failed_ = true;
  err_ << text << "\n";
  err_.flush();
}

void CliModem::SetConnected(bool connected) {
  if (connected) {
    err_ << "Online.\n";
    err_.flush();
  }
}

void CliModem::RunUntilSettled() {
  // Each pass runs a fresh loop that quits once the 20 ms poll sees the dialogue idle or online,
  // and the outer while checks again.
  while (!Dialogue().Idle() && !Dialogue().IsModemOnline()) {
    QEventLoop loop;
    // Bytes end a state too (CONNECT), not only ticks.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
      if (Dialogue().Idle() || Dialogue().IsModemOnline()) loop.quit();
    });
    poll.start(20);
    loop.exec();
  }
}

bool CliModem::DialIfAsked(const QCommandLineParser &parser) {
  if (!parser.isSet("modem")) return true;
  return Dial(parser.value("modem"), parser.isSet("gsm"));
}

bool CliModem::Dial(const QString &number, bool gsm) {
  if (number.trimmed().isEmpty()) {
    err_ << "No modem number given.\n";
    return false;
  }
  // The interrupt handler is made on the first Dial and kept. The connection lasts only for this
  // call: Ctrl+C cancels the dialling, and the wait then ends when the dialogue goes idle.
  if (!interrupt_) interrupt_ = new CliInterrupt(this);
  bool cancelled = false;
  const auto connection = connect(interrupt_, &CliInterrupt::interrupted, this, [this, &cancelled] {
    cancelled = true;
    Dialogue().Cancel();
  });
  failed_ = false;
  Dialogue().ModemReset();
  Dialogue().Call(number.trimmed(), gsm);
  RunUntilSettled();
  // Disconnected before returning because the lambda holds the local `cancelled` by reference.
  disconnect(connection);
  if (Online()) return true;
  // An interrupt is reported first; a failure already printed by ShowError adds nothing; otherwise
  // "No connection."
  if (cancelled) {
    err_ << "Interrupted.\n";
  } else if (!failed_) {
    // "NO CARRIER": its caption has been printed.
    err_ << "No connection.\n";
  }
  err_.flush();
  return false;
}

bool CliModem::HangUp() {
  // Not online: there is nothing to hang up, which counts as success.
  if (!Online()) return true;
  failed_ = false;
  err_ << "Hanging up.\n";
  err_.flush();
  Dialogue().ModemDisconnect();
  // No limit of its own: the wait ends only when the dialogue reaches ModemIdle.
  while (Dialogue().ModemState != ModemIdle) {
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
      if (Dialogue().ModemState == ModemIdle) loop.quit();
    });
    poll.start(20);
    loop.exec();
  }
  // True unless ShowError ran during the hang-up.
  return !failed_;
}

// For example, with done "Written" the message reads "Written, but the modem did not hang up:
// ...".
bool CliModem::HangUpReporting(const QString &done) {
  if (HangUp()) return true;
  if (done.isEmpty())
    err_ << "The modem did not hang up: the line may still be connected.\n";
  else
    err_ << done << ", but the modem did not hang up: the line may still be connected.\n";
  err_.flush();
  return false;
}
