#pragma once
// --modem NUMBER [--gsm] of the commands that talk to the controller: dial
// through a Hayes modem on the port first, and hang up in order afterwards
// (the controller is asked to hang up, then "+++" and "ATH"), also after a
// failure or Ctrl+C. Progress and failures go to standard error.
//
//   QCommandLineParser parser;
//   AddModemOptions(parser);
//   ...parse...
//   CliModem modem(link, ctx.err);
//   if (!modem.DialIfAsked(parser)) return 1;   // the reason has been printed
//   ...exchanges over `link` (the modem stays online meanwhile)...
//   modem.HangUp();                             // also done by the destructor
#include <QCommandLineParser>
#include <QObject>
#include <QTextStream>
#include <QTimer>

#include "link/Modem.h"

class CliInterrupt;

void AddModemOptions(QCommandLineParser &parser);
// The same options for a command parsed by CliCommandLine.
QList<QCommandLineOption> ModemOptions();

class CliModem : public QObject, public LinkModem {
  Q_OBJECT
 public:
  CliModem(SerialLink &link, QTextStream &err, QObject *parent = nullptr);
  ~CliModem() override;

  // Dials when --modem was given. True when no modem was asked for or the
  // connection is online; false (after printing why) when the call failed or
  // Ctrl+C stopped it.
  bool DialIfAsked(const QCommandLineParser &parser);
  bool Dial(const QString &number, bool gsm);
  // The orderly hang-up; returns when the modem is idle. Does nothing when
  // no connection is up. False when the modem did not confirm the hang-up
  // ("Unable to disconnect." has been printed).
  bool HangUp();
  // HangUp, and when the modem does not confirm it, a line that says that
  // `done` (what the command completed, when it did: "FILE is saved") but
  // the line may still be connected. False then: the command exits 1, as
  // an open line costs money.
  bool HangUpReporting(const QString &done);
  bool Online() const { return Dialogue().IsModemOnline(); }
  // Ctrl+C while dialled: emitted once, so that the running exchange can
  // end before the hang-up.
  CliInterrupt *Interrupt() const { return interrupt_; }

  // ModemEffects
  void StartTimer(int intervalMs) override;
  void StopTimer() override { timer_.stop(); }
  void StartSettleWait(int ms) override { settle_.start(ms); }
  void SetCaption(const QString &caption) override;
  void ShowError(const QString &text) override;
  void CloseDialog() override { Dialogue().DialogClosed(); }
  void SetDialControlsEnabled(bool) override {}
  void SetNumberText(const QString &) override {}
  void SetConnected(bool connected) override;
  void SetOnlineLabel(const QString &) override {}
  QString LastModem() const override { return number_; }
  void SetLastModem(const QString &number) override { number_ = number; }

 private:
  // Runs the event loop until the dialogue is idle or online.
  void RunUntilSettled();

  QTextStream &err_;
  QTimer timer_;
  QTimer settle_;
  QString number_;
  QString lastCaption_;
  bool failed_ = false;
  CliInterrupt *interrupt_ = nullptr;
};
