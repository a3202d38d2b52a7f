#include "cli/Cli.h"

#include "cli/CliCommands.h"

namespace {
struct Command {
  const char *name;
  const char *usage;
  int (*run)(CliContext &);
};

const Command kCommands[] = {
    {"new", "kt750 new FILE            write a new image to FILE", CliNew},
    {"check", "kt750 check FILE          check an image; exit 0 all pass, 1 a rule failed, 2 unreadable",
     CliCheck},
    {"info", "kt750 info FILE           print the controller header and trigger modules", CliInfo},
    {"read", "kt750 read --port DEVICE -o FILE   read all data from the controller into FILE", CliRead},
    {"write", "kt750 write --port DEVICE FILE [--machines] [--no-verify]   write configuration (or machine data)",
     CliWrite},
};

void Usage(QTextStream &s) {
  s << "Usage:\n";
  for (const Command &c : kCommands) s << "  " << c.usage << "\n";
}
}  // namespace

int RunCli(const QStringList &args, QTextStream &out, QTextStream &err) {
  if (args.isEmpty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    Usage(args.isEmpty() ? err : out);
    return args.isEmpty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    out << "kt750 " << KT750_VERSION << "\n";
    return 0;
  }
  for (const Command &c : kCommands) {
    if (args[0] == c.name) {
      CliContext ctx{args.mid(1), out, err};
      return c.run(ctx);
    }
  }
  err << "Unknown command: " << args[0] << "\n";
  Usage(err);
  return 2;
}
