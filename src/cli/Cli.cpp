/*
 * Runs one kt750 command line. The parser takes only kt750's own options (help, version, trace);
 * the first positional argument picks a row of kCommands, and that row's function gets the
 * remaining arguments in a CliContext and parses them itself. The top-level usage is built from
 * the same table. For each shared option it also names the commands that take it, found by running
 * every command with --help into a scratch stream and searching the output. The exit code is 0 for
 * help and version, 2 for a bad command line, and otherwise whatever the command returns.
 */
#include "cli/Cli.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include "app/ProgramInfo.h"
#include "cli/CliCommands.h"
#include "cli/CliPort.h"
#include "cli/CliParse.h"

namespace {
// One row of the command table: run gets the command's own arguments in a CliContext and returns
// the process exit code.
struct Command {
  const char *name;
  const char *usage;  // the synopsis and a short description, for kt750 --help
  int (*run)(CliContext &);
};

// Every command of kt750, in the order --help lists them.
const Command kCommands[] = {
    {"new", "kt750 new FILE [--force]           write a new image to FILE", CliNew},
    {"check", "kt750 check FILE                   check an image: prints each failed rule", CliCheck},
    {"info", "kt750 info FILE                    print the controller header and trigger modules", CliInfo},
    {"read", "kt750 read --port DEVICE -o FILE   read all data from the controller into FILE", CliRead},
    {"write", "kt750 write --port DEVICE FILE     write the configuration (--machines: machine data)", CliWrite},
    {"clock", "kt750 clock --port DEVICE [--set now|TIME]   print or set the controller's clock", CliClock},
    {"export", "kt750 export IMAGE [-o OUT] [--date YYYY-MM-DD]   the configuration export", CliExport},
    {"datalog", "kt750 datalog IMAGE [--from YYYY-MM] [--to YYYY-MM] [-o OUT] [--date YYYY-MM-DD]   the data log export",
     CliDataLog},
    {"report", "kt750 report IMAGE -o OUT.pdf [--from YYYY-MM] [--to YYYY-MM] [--user NAME] [--paper a4|letter]   the service report",
     CliReport},
    {"errors", "kt750 errors IMAGE|--port DEVICE [--state]   the error log (or the current error state)", CliErrors},
    {"status", "kt750 status --port DEVICE [--image FILE] [--watch]   print the controller's inputs and outputs",
     CliStatus},
    {"log", "kt750 log --port DEVICE [--select LIST] [--syn-filter] [-o FILE] [--seconds N]   debug text with date and time",
     CliLog},
    {"diff", "kt750 diff FILE OTHER|--port DEVICE   list what differs, field by field", CliDiff},
    {"history", "kt750 history [SERIAL] | --get ID -o FILE   the plant archive: plants, snapshots, one snapshot",
     CliHistory},
};

// The commands whose own --help lists the option --NAME, in the order of
// kCommands: the top-level help names each option where it is taken.
QString CommandsTaking(const QString &name) {
  // Filled once per process: the first call runs each command with --help and keeps its text, and
  // later calls reuse it (Usage asks four times). Entry i belongs to kCommands[i], which the
  // lookup below relies on.
  static QStringList helpTexts;
  if (helpTexts.isEmpty()) {
    for (const Command &c : kCommands) {
      QString text, ignored;
      QTextStream out(&text), err(&ignored);
      // The command's only argument is --help; its standard error goes into ignored, so nothing a
      // command prints there reaches the user.
      CliContext ctx{{"--help"}, out, err};
      c.run(ctx);
      out.flush();
      helpTexts << text;
    }
  }
  // Matches an option line in a help text: leading spaces, an optional short form such as "-o, ",
  // then --NAME followed by a space or the line's end. For name "log", "  --log FILE" matches, but
  // a line listing only a longer option that starts with --log does not. MultilineOption makes ^
  // and $ work on each line.
  const QRegularExpression option("^ +(-\\w, )?--" + name + "(?= |$)", QRegularExpression::MultilineOption);
  QStringList names;
  for (int i = 0; i < helpTexts.size(); ++i)
    if (helpTexts[i].contains(option)) names << kCommands[i].name;
  return names.join(", ");
}

// Prints to out for --help and the help command, and to err when no command is given.
void Usage(QTextStream &s) {
  s << "Usage: kt750 COMMAND [options] [FILE]\n\nCommands:\n";
  for (const Command &c : kCommands) s << "  " << c.usage << "\n";
  s << "\n"
       "Every command answers --help with its own usage and options.\n"
       "\n"
       "Options of the commands that talk to the controller, with the commands that take them:\n"
       "  --port DEVICE   a device path (/dev/ttyUSB0, the terminal kt750-sim printed), a COM\n"
       "                  name (COM1..COM8, mapped by the Ports section of KT750.ini) or sim,\n"
       "                  the built-in controller\n"
       "                  ("
    << CommandsTaking("port")
    << ")\n"
       "  --timeout MS    reply timeout in milliseconds (default 500)\n"
       "                  ("
    << CommandsTaking("timeout")
    << ")\n"
       "  --log FILE      append the transfer log lines to FILE\n"
       "                  ("
    << CommandsTaking("log")
    << ")\n"
       "  --modem NUMBER  dial NUMBER through a modem on DEVICE first, hang up afterwards;\n"
       "                  --gsm: the modem is a GSM modem\n"
       "                  ("
    << CommandsTaking("modem")
    << ")\n"
       "  --archive FILE  the plant archive that read, write and diff --port keep what the controller\n"
       "                  held in (default: kt750/archive.sqlite in the user's data folder)\n"
       "  --no-archive    keep nothing in the plant archive\n"
       "\n"
       "Options of kt750 itself:\n"
       "  -h, --help      show this help\n"
       "  --version       print the version\n"
       "  --trace FILE    append every byte that passes the serial port, both ways, time-stamped\n"
       "                  with the frames decoded, to FILE (created 0600; the commands with --port\n"
       "                  take it too)\n"
       "\n"
    << WrapText(kCliExitCodes) << "\n";
}

// Exit code 2 means a bad command line, as it does for the other usage failures below.
int UsageError(QTextStream &err, const QString &message) {
  err << "kt750: " << message << "\n";
  err << "Try 'kt750 --help'.\n";
  return 2;
}

// The options of kt750 itself; the command and its own arguments follow.
void SetUpParser(QCommandLineParser &parser) {
  // A single-dash word such as -help is read as the long option --help.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  // Everything after the command name belongs to the command.
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  parser.addOption(QCommandLineOption({"h", "help"}, "Show this help."));
  parser.addOption(QCommandLineOption("version", "Print the version."));
  // --trace takes FILE as its value, so "--trace" with nothing after it makes parse() fail.
  parser.addOption(QCommandLineOption("trace", "Write the serial trace of the command to FILE.", "FILE"));
  parser.addPositionalArgument("command", "The command to run.");
}
}  // namespace

// Builds the same parser as RunCli, so both agree on which word is the command. A parse failure,
// --help or --version gives false, because RunCli then only prints text. With no positional
// argument, value(0) is an empty string and also gives false.
bool CliCommandDraws(const QStringList &args) {
  QCommandLineParser parser;
  SetUpParser(parser);
  return parser.parse(QStringList("kt750") + args) && !parser.isSet("help") && !parser.isSet("version") &&
         parser.positionalArguments().value(0) == "report";
}

int RunCli(const QStringList &args, QTextStream &out, QTextStream &err) {
  QCommandLineParser parser;
  SetUpParser(parser);
  // Names the first unknown option in the spelling CliOptionSpelling gives; other parse errors,
  // such as --trace without FILE, use the parser's own text.
  if (!parser.parse(QStringList("kt750") + args)) {
    const QStringList unknown = parser.unknownOptionNames();
    return UsageError(err, unknown.isEmpty() ? parser.errorText() : "unknown option " + CliOptionSpelling(unknown[0]));
  }
  if (parser.isSet("help")) {
    Usage(out);
    return 0;
  }
  if (parser.isSet("version")) {
    out << VersionText("kt750");
    return 0;
  }
  // Each run starts without a trace, so a trace set by an earlier RunCli call in the same process
  // does not carry over. A trace file that cannot be set up ends the run with exit code 2.
  ClearCliTrace();
  if (parser.isSet("trace") && !SetCliTrace(err, parser.value("trace"))) return 2;
  const QStringList rest = parser.positionalArguments();
  // With no command, the usage goes to standard error with exit code 2. The word "help" as a
  // command prints it to standard output with exit code 0.
  if (rest.isEmpty()) {
    Usage(err);
    return 2;
  }
  if (rest[0] == "help") {
    Usage(out);
    return 0;
  }
  for (const Command &c : kCommands) {
    if (rest[0] == c.name) {
      // mid(1) drops the command name. Options after it stayed positional (the mode set in
      // SetUpParser), so the command sees them all.
      CliContext ctx{rest.mid(1), out, err};
      return c.run(ctx);
    }
  }
  return UsageError(err, "unknown command " + rest[0]);
}
