// What the three programs share on the command line: --version names the
// package version and the PC tool version, --help is their own text with the
// exit codes, and a bad command line exits 2 with a message on standard
// error.
#include <gtest/gtest.h>

#include "E2eProcesses.h"

#include <QProcess>

#include "app/ProgramInfo.h"

namespace {
struct ProgramRun {
  int code = -1;
  QString out, err;
};

ProgramRun Start(const QString &program, const QStringList &args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(program, args);
  ProgramRun r;
  if (!p.waitForFinished(20000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

struct Program {
  const char *name;
  const char *path;
};
const Program kPrograms[] = {{"kt750", KT750_CLI_PATH}, {"kt750-sim", KT750_SIM_PATH}, {"kt750-tool", KT750_TOOL_PATH}};
}  // namespace

TEST(ProgramConventions, VersionHelpAndUsageErrors) {
  for (const Program &program : kPrograms) {
    const QString name = program.name;
    SCOPED_TRACE(name.toStdString());
    const ProgramRun version = Start(program.path, {"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, name + " (kt750-tool) " + PackageVersion() + "\nKT750 PC Tool version 3.4\n");

    const ProgramRun help = Start(program.path, {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: " + name + " ")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("\nExit codes: 0 ")) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty());
    // Not Qt's wording ("Displays help on commandline options.", --help-all).
    EXPECT_FALSE(help.out.contains("Displays")) << help.out.toStdString();
    EXPECT_FALSE(help.out.contains("--help-all"));

    const ProgramRun bogus = Start(program.path, {"--bogus"});
    EXPECT_EQ(bogus.code, 2);
    EXPECT_TRUE(bogus.out.isEmpty());
    // (The tool may print a Qt platform note first.)
    EXPECT_TRUE(bogus.err.contains(name + ": unknown option --bogus\n")) << bogus.err.toStdString();
  }
}

TEST(ProgramConventions, SimulatorRefusesWhatItCannotUse) {
  const QStringList cases[] = {{"extra"},         {"--seed", "abc"},   {"--drop", "2x"},
                               {"--delay-ms", "-1"}, {"--plant-fault", "nope"}, {"--link"}};
  for (const QStringList &args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const ProgramRun r = Start(KT750_SIM_PATH, args);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();  // no terminal was opened
    EXPECT_TRUE(r.err.startsWith("kt750-sim: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith("Try 'kt750-sim --help'.\n")) << r.err.toStdString();
  }
}
