// The kt750 command line parser: --help, --version, unknown and malformed options.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "CliRun.h"
#include "app/ProgramInfo.h"

namespace {
// Runs a command with a fresh empty working directory, so a file a
// misparsed option would create shows up.
struct InEmptyDir {
  QTemporaryDir dir;
  // Initialized before the constructor body switches directory, so this holds the directory the
  // test started in and the destructor can return to it.
  QString previous = QDir::currentPath();
  InEmptyDir() { QDir::setCurrent(dir.path()); }
  // The destructor body runs before the members are destroyed, so the process leaves the folder
  // before QTemporaryDir deletes it.
  ~InEmptyDir() { QDir::setCurrent(previous); }
  // Lists every entry except "." and "..", hidden files included. An empty list means the command
  // created nothing in the working directory.
  QStringList Files() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
};

// The commands kt750 --help lists ("  kt750 NAME ..."), so a command added
// to the table is held to the same rules.
QStringList ListedCommands() {
  // Parses the top-level help text. For a line such as "  kt750 read --port DEVICE ...", mid(8)
  // skips the eight characters of "  kt750 " and section() keeps the first word, "read". Lines
  // with any other indent are skipped.
  QStringList commands;
  for (const QString &line : Cli({"--help"}).out.split('\n'))
    if (line.startsWith("  kt750 ")) commands << line.mid(8).section(' ', 0, 0);
  return commands;
}
}  // namespace

TEST(CliParse, EveryCommandAnswersHelpWithItsOwnUsageAndTouchesNothing) {
  const QStringList commands = ListedCommands();
  // Without this check an empty list would let the loop below pass without running once.
  for (const char *known : {"new", "check", "info", "read", "write"}) EXPECT_TRUE(commands.contains(known)) << known;
  for (const QString &command : commands) {
    // The third tail puts --help after a file name, so help wins even when a FILE is given, and no
    // x.kt7 may appear.
    for (const QStringList &tail : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"x.kt7", "--help"}}) {
      // Each run gets its own empty folder, so a file left by one command cannot hide or blame
      // another.
      InEmptyDir cwd;
      const CliRun r = Cli(QStringList{command} + tail);
      SCOPED_TRACE((command + " " + tail.join(' ')).toStdString());
      EXPECT_EQ(r.code, 0);
      EXPECT_TRUE(r.out.startsWith("Usage: kt750 " + command)) << r.out.toStdString();
      EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
      EXPECT_TRUE(cwd.Files().isEmpty()) << cwd.Files().join(' ').toStdString();
    }
  }
  // Beyond the shared prefix, these spot-check that command help lists each command's own options
  // and exit codes.
  EXPECT_TRUE(Cli({"read", "--help"}).out.contains("--timeout <MS>"));
  EXPECT_TRUE(Cli({"read", "--help"}).out.contains("Exit codes:"));
  EXPECT_TRUE(Cli({"write", "--help"}).out.contains("--no-verify"));
}

TEST(CliParse, BadOptionsNameThemselvesAndExitTwo) {
  struct Case {
    QStringList args;
    QString message;
  };
  // Each case is a usage error: an unknown option anywhere on the line, a value that is not a
  // number or is out of range (99999999999 does not fit a 32-bit int and is reported as out of
  // range), a missing required option or value, or an extra argument. "--bogus=3" is named without
  // its "=3".
  const Case cases[] = {
      {{"new", "--bogus", "x.kt7"}, "kt750 new: unknown option --bogus"},
      {{"check", "x.kt7", "-z"}, "kt750 check: unknown option -z"},
      {{"write", "--port", "sim", "--bogus=3", "x.kt7"}, "kt750 write: unknown option --bogus"},
      {{"read", "--port", "sim", "-o", "x.kt7", "--timeout", "abc"}, "--timeout: 'abc' is not a number"},
      {{"read", "--port", "sim", "-o", "x.kt7", "--timeout", "0"}, "--timeout: 0 is out of range"},
      {{"read", "--port", "sim", "-o", "x.kt7", "--timeout", "99999999999"}, "--timeout: 99999999999 is out of range"},
      {{"read", "-o", "x.kt7"}, "--port DEVICE is required"},
      {{"read", "--port", "sim"}, "--output FILE is required"},
      {{"read", "--port", "sim", "-o", "x.kt7", "extra"}, "unexpected argument 'extra'"},
      {{"write", "--port", "sim"}, "missing FILE"},
      {{"write", "x.kt7", "--port"}, "Missing value after '--port'"},
      {{"info", "a.kt7", "b.kt7"}, "unexpected argument 'b.kt7'"},
      {{"check"}, "missing FILE"},
      {{"--bogus"}, "kt750: unknown option --bogus"},
      {{"bogus"}, "kt750: unknown command bogus"},
  };
  for (const Case &c : cases) {
    InEmptyDir cwd;
    const CliRun r = Cli(c.args);
    SCOPED_TRACE(c.args.join(' ').toStdString());
    // Every usage error gives exit code 2, writes its message to standard error only, and creates
    // no file.
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(cwd.Files().isEmpty());
  }
}

TEST(CliParse, EveryCommandNamesAnUnknownOption) {
  for (const QString &command : ListedCommands()) {
    InEmptyDir cwd;
    const CliRun r = Cli({command, "--bogus", "x.kt7"});
    EXPECT_EQ(r.code, 2) << command.toStdString();
    EXPECT_TRUE(r.err.contains("bogus")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << command.toStdString();
    EXPECT_TRUE(cwd.Files().isEmpty());
  }
  // Checks the exact form: the program name, the command and the option, ending with a newline.
  EXPECT_TRUE(Cli({"read", "--bogus"}).err.startsWith("kt750 read: unknown option --bogus\n"));
}

TEST(CliParse, TopLevelHelpAndVersion) {
  const CliRun help = Cli({"--help"});
  EXPECT_EQ(help.code, 0);
  // The top-level help must name each command, the sim port, the shared options and the exit code
  // table.
  for (const char *word : {"kt750 new", "kt750 check", "kt750 info", "kt750 read", "kt750 write", "sim", "--timeout",
                           "--log", "--port", "Exit codes: 0"})
    EXPECT_TRUE(help.out.contains(word)) << word;
  const CliRun version = Cli({"--version"});
  EXPECT_EQ(version.code, 0);
  // The package version and the PC tool version it implements.
  EXPECT_EQ(version.out, "kt750 (kt750-tool) " + PackageVersion() + "\nKT750 PC Tool version 3.4\n");
  // With no arguments the usage goes to standard error and the exit code is 2, not the 0 that
  // --help gives.
  const CliRun none = Cli({});
  EXPECT_EQ(none.code, 2);
  EXPECT_TRUE(none.err.startsWith("Usage: kt750"));
}

// The top-level help names, under each option of the commands that talk to
// the controller, the commands that take it: each of those accepts it and
// every other command refuses it.
TEST(CliParse, TopLevelHelpNamesTheCommandsThatTakeEachOption) {
  const QString help = Cli({"--help"}).out;
  const QStringList lines = help.split('\n');
  struct Option {
    QString name;
    QStringList value;
  };
  // Each option comes with a value that parses, so only whether the command takes the option
  // decides the exit code.
  const Option options[] = {
      {"port", {"sim"}}, {"timeout", {"500"}}, {"log", {"x.txt"}}, {"modem", {"123"}}};
  for (const Option &o : options) {
    SCOPED_TRACE(o.name.toStdString());
    // "  --timeout MS ..." and, a few lines below, "                  (read, write, ...)".
    int at = -1;
    // The trailing space keeps "--port" from matching a longer option name that begins with it.
    for (int i = 0; i < lines.size() && at < 0; ++i)
      if (lines[i].startsWith("  --" + o.name + " ")) at = i;
    ASSERT_GE(at, 0) << help.toStdString();
    QString list;
    for (int i = at + 1; i < lines.size() && list.isEmpty(); ++i)
      if (lines[i].trimmed().startsWith('(')) list = lines[i].trimmed().mid(1).chopped(1);
    const QStringList takers = list.split(", ");
    // Checked on list, not on takers: splitting an empty string still yields one empty item.
    ASSERT_FALSE(list.isEmpty());
    for (const QString &command : ListedCommands()) {
      InEmptyDir cwd;
      // A trailing --help makes an accepted option exit 0 without doing anything, while a refused
      // option exits 2.
      const CliRun r = Cli(QStringList{command, "--" + o.name} + o.value + QStringList{"--help"});
      EXPECT_EQ(r.code, takers.contains(command) ? 0 : 2) << command.toStdString() << r.err.toStdString();
    }
  }
}

TEST(CliParse, AFileNamedLikeAnOptionNeedsTheDoubleDash) {
  InEmptyDir cwd;
  // "--" ends option parsing, so "--help" is taken as the file name that new creates instead of a
  // request for help.
  EXPECT_EQ(Cli({"new", "--", "--help"}).code, 0);
  EXPECT_EQ(cwd.Files(), QStringList{"--help"});
}
