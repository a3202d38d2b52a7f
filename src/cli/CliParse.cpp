/*
 * Builds and checks the command line of each kt750 command on top of QCommandLineParser. A command
 * adds its options and positionals to CliCommandLine, then Parse checks them in order: syntax,
 * --help, the positional count, the trace path, the port name and the log file. Only after all of
 * these does it open the trace file, so nothing is created for a bad command line. Every failure
 * prints a message and leaves ExitCode at 2. Number and Require read option values, so they come
 * after Parse.
 */
#include "cli/CliParse.h"

#include <QFile>

#include "app/ProgramInfo.h"
#include "cli/CliPort.h"
#include "image/ImageFile.h"

namespace CliOption {
QCommandLineOption Port() {
  return QCommandLineOption("port",
                            "The controller: a device path (/dev/ttyUSB0), a COM name (COM1..COM8, mapped by the "
                            "Ports section of KT750.ini) or sim (the built-in controller).",
                            "DEVICE");
}
QCommandLineOption Timeout() {
  return QCommandLineOption("timeout", "Reply timeout in milliseconds (default 500).", "MS");
}
QCommandLineOption Log() {
  return QCommandLineOption("log", "Append the transfer log lines to FILE.", "FILE");
}
QCommandLineOption Force(const QString &description) { return QCommandLineOption("force", description); }
QCommandLineOption Trace() {
  return QCommandLineOption("trace",
                            "Append every byte that passes the serial port, both ways, time-stamped with the frames "
                            "decoded, to FILE (created 0600).",
                            "FILE");
}
}  // namespace CliOption

const char *const kCliExitCodes =
    "Exit codes: 0 success, 1 the operation ran and failed, 2 bad usage or a file that cannot be read or "
    "written.";

// One-letter names take a single dash: "h" gives "-h", "timeout" gives "--timeout".
QString CliOptionSpelling(const QString &name) { return (name.size() == 1 ? "-" : "--") + name; }

CliCommandLine::CliCommandLine(CliContext &ctx, const CliUsage &usage) : ctx_(ctx), usage_(usage) {
  // A single dash then introduces a long option: "-port" is read as --port, not as the letters p,
  // o, r, t.
  parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser_.addOption(QCommandLineOption({"h", "help"}, "Show this help."));
}

void CliCommandLine::AddOption(const QCommandLineOption &option) {
  parser_.addOption(option);
  // These flags record which shared options this command accepts, so Parse looks at --log and
  // --port only when the command has them.
  if (option.names().contains("log")) logOption_ = true;
  if (option.names().contains("port")) portOption_ = true;
  // Every command that talks to the controller can trace the port.
  if (option.names().contains("port") && !traceOption_) traceOption_ = parser_.addOption(CliOption::Trace());
}

void CliCommandLine::AddPositional(const QString &name, const QString &description) {
  parser_.addPositionalArgument(name, description);
  // Kept in order so a missing positional can be named: with FILE given and OTHER missing, index 1
  // yields "OTHER".
  positionalNames_ << name;
}

QString CliCommandLine::HelpText() const {
  QString text = QString("Usage: %1\n\n%2\n").arg(usage_.synopsis, WrapText(usage_.description));
  // Qt's text starts with its own usage line; keep its option and argument lists.
  const QString qt = parser_.helpText();
  const int options = qt.indexOf("\n\n");
  if (options >= 0) text += qt.mid(options + 1);
  if (!text.endsWith('\n')) text += '\n';
  text += QString("\n%1\n").arg(WrapText(kCliExitCodes));
  return text;
}

int CliCommandLine::UsageError(const QString &message) {
  ctx_.err << "kt750 " << usage_.command << ": " << message << "\n";
  ctx_.err << "Usage: " << usage_.synopsis << "\n";
  ctx_.err << "Try 'kt750 " << usage_.command << " --help'.\n";
  exitCode_ = 2;
  return 2;
}

bool CliCommandLine::Parse(int minFiles, int maxFiles) {
  QStringList args = ctx_.args;
  args.prepend(QString("kt750 ") + usage_.command);  // the parser skips the program name
  if (!parser_.parse(args)) {
    const QStringList unknown = parser_.unknownOptionNames();
    if (!unknown.isEmpty()) {
      // Name the option as it was typed ("-bogus" or "--bogus").
      QString typed = CliOptionSpelling(unknown.first());
      // unknownOptionNames gives names without dashes; this finds the argument as it was typed,
      // cutting "--bogus=1" at '=' to "--bogus". When nothing matches, the spelling from
      // CliOptionSpelling stays.
      for (const QString &a : ctx_.args) {
        const QString bare = a.section('=', 0, 0);
        if (bare == "-" + unknown.first() || bare == "--" + unknown.first()) {
          typed = bare;
          break;
        }
      }
      UsageError("unknown option " + typed);
    } else {
      UsageError(parser_.errorText());
    }
    return false;
  }
  if (parser_.isSet("help")) {
    ctx_.out << HelpText();
    exitCode_ = 0;
    return false;
  }
  // Example: with Parse(1, 2) and three positionals, the one at index maxFiles (the third) is
  // reported as unexpected; with none, the name at index 0 is reported as missing, or "argument"
  // when no positional was added.
  const int files = int(parser_.positionalArguments().size());
  if (files < minFiles || files > maxFiles) {
    if (files > maxFiles)
      UsageError("unexpected argument '" + parser_.positionalArguments().value(maxFiles) + "'");
    else
      UsageError("missing " + positionalNames_.value(files, "argument"));
    return false;
  }
  // SetCliTrace only notes the path here, refusing a directory or a FIFO; the file itself is
  // opened last.
  if (traceOption_ && parser_.isSet("trace") && !SetCliTrace(ctx_.err, parser_.value("trace"))) {
    exitCode_ = 2;
    return false;
  }
  // CliPortProblem is empty for a name that may work: sim, a COM name, a character device or a
  // missing full path.
  if (portOption_ && parser_.isSet("port")) {
    const QString problem = CliPortProblem(parser_.value("port"));
    if (!problem.isEmpty()) {
      ctx_.err << "kt750 " << usage_.command << ": " << problem << "\n";
      exitCode_ = 2;
      return false;
    }
  }
  // The transfer log is appended to line by line: a directory, a FIFO or a
  // file that cannot be made is refused before anything is sent.
  if (logOption_ && parser_.isSet("log")) {
    QFile log;
    QString error;
    // The file is opened only to prove that it can be appended to; it closes when `log` leaves
    // this block.
    if (!OpenAppendFile(log, parser_.value("log"), &error)) {
      ctx_.err << error << "\n";
      exitCode_ = 2;
      return false;
    }
  }
  // The command line is valid: only now is the trace file touched.
  if (!OpenCliTrace(ctx_.err)) {
    exitCode_ = 2;
    return false;
  }
  return true;
}

bool CliCommandLine::Number(const QString &name, int min, int max, int &value) {
  if (!parser_.isSet(name)) return true;
  const QString text = parser_.value(name);
  bool ok = false;
  // A 64-bit read lets a large number that still fits, such as 99999999999 for --timeout, get the
  // out-of-range message instead of "not a number".
  const qlonglong n = text.trimmed().toLongLong(&ok);
  if (!ok) {
    UsageError(QString("%1: '%2' is not a number").arg(CliOptionSpelling(name), text));
    return false;
  }
  if (n < min || n > max) {
    UsageError(QString("%1: %2 is out of range (%3 to %4)").arg(CliOptionSpelling(name)).arg(n).arg(min).arg(max));
    return false;
  }
  value = int(n);
  return true;
}

bool CliCommandLine::Require(const QString &name, const QString &valueName) {
  // An option given with an empty value, such as --port "", counts as missing.
  if (parser_.isSet(name) && !parser_.value(name).isEmpty()) return true;
  UsageError(QString("%1 %2 is required").arg(CliOptionSpelling(name), valueName));
  return false;
}

QString CountText(int n, const char *one, const char *many) {
  // Example: CountText(1, "line", "lines") gives "1 line", and 0 gives "0 lines".
  return QString::number(n) + " " + (n == 1 ? one : many);
}
