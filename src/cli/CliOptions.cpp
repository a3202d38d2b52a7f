/*
 * Parses a command's arguments with --help added: a parse error prints its reason and the usage
 * (exit 2), and --help prints the usage and the option list (exit 0).
 */
#include "cli/CliOptions.h"

bool ParseCommandLine(CliContext &ctx, QCommandLineParser &parser, const QString &usage, int *exitCode) {
  const QCommandLineOption help({"h", "help"}, "Show this help.");
  parser.addOption(help);
  // The parser treats the first entry as the program name.
  if (!parser.parse(QStringList{"kt750"} + ctx.args)) {
    ctx.err << parser.errorText() << "\nUsage: " << usage << "\n";
    *exitCode = 2;
    return false;
  }
  if (parser.isSet(help)) {
    // The option list without Qt's own usage line.
    QString text = parser.helpText();
    const int options = int(text.indexOf("Options:"));
    if (options >= 0) text = text.mid(options);
    ctx.out << "Usage: " << usage << "\n\n" << text;
    *exitCode = 0;
    return false;
  }
  return true;
}
