#pragma once
// Option handling shared by every kt750 command. Each command parses its
// arguments with QCommandLineParser through CliCommandLine, so --help, an
// unknown option and a malformed number read the same in every command and a
// misplaced option can never become a file name.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include "cli/CliCommands.h"

// The options several commands share.
namespace CliOption {
QCommandLineOption Port();     // --port DEVICE
QCommandLineOption Timeout();  // --timeout MS
QCommandLineOption Log();      // --log FILE
QCommandLineOption Force(const QString &description);  // --force
QCommandLineOption Trace();    // --trace FILE, added with --port
}  // namespace CliOption

// The exit codes every command uses, for its --help text.
extern const char *const kCliExitCodes;

// What --help shows for one command.
struct CliUsage {
  const char *command;      // "read"
  const char *synopsis;     // "kt750 read --port DEVICE -o FILE [--timeout MS] [--log FILE]"
  const char *description;  // one or more lines on what the command does
};

class CliCommandLine {
 public:
  CliCommandLine(CliContext &ctx, const CliUsage &usage);

  void AddOption(const QCommandLineOption &option);
  void AddPositional(const QString &name, const QString &description);

  // Parses the command's arguments. Returns false when the command ends here:
  // after --help (ExitCode() 0, usage on standard output) or after a usage
  // error (ExitCode() 2, the message and the synopsis on standard error).
  // The number of positional arguments must lie in [minFiles, maxFiles].
  bool Parse(int minFiles, int maxFiles);
  int ExitCode() const { return exitCode_; }

  bool IsSet(const QString &name) const { return parser_.isSet(name); }
  QString Value(const QString &name) const { return parser_.value(name); }
  QStringList Positional() const { return parser_.positionalArguments(); }
  const QCommandLineParser &Parser() const { return parser_; }

  // Reads a whole-number option into `value` (left as it is when the option
  // is absent). False, after "--NAME: 'abc' is not a number" or an
  // out-of-range message, when the text is not a number in [min, max].
  bool Number(const QString &name, int min, int max, int &value);
  // A required option: false after "--NAME VALUE is required".
  bool Require(const QString &name, const QString &valueName);

  // Prints "kt750 COMMAND: message" and the synopsis; returns 2.
  int UsageError(const QString &message);
  QString HelpText() const;

 private:
  CliContext &ctx_;
  CliUsage usage_;
  QCommandLineParser parser_;
  QStringList positionalNames_;
  int exitCode_ = 0;
  bool traceOption_ = false;
  bool logOption_ = false;
  bool portOption_ = false;
};

// "--name" or "-n", as the user would type it.
QString CliOptionSpelling(const QString &name);

// "1 line", "2 lines": a count with the word in its number.
QString CountText(int n, const char *one, const char *many);
