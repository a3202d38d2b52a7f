#pragma once
// Runs one kt750 command in-process and keeps what it printed.
#include <QString>
#include <QStringList>
#include <QTextStream>

#include "cli/Cli.h"

struct CliRun {
  int code;
  QString out;
  QString err;
};

inline CliRun Cli(const QStringList &args) {
  QString out, err;
  QTextStream o(&out), e(&err);
  const int code = RunCli(args, o, e);
  o.flush();
  e.flush();
  return {code, out, err};
}
