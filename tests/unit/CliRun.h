#pragma once
// Runs one kt750 command in-process and keeps what it printed.
#include <QString>
#include <QStringList>
#include <QTextStream>

#include "cli/Cli.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The plant archive of in-process commands goes to a data folder of the
// tests' own, never the user's.
class CliDataHome : public ::testing::Environment {
 public:
  void SetUp() override { qputenv("XDG_DATA_HOME", dir_.path().toUtf8()); }

 private:
  QTemporaryDir dir_;
};
inline ::testing::Environment *const kCliDataHome = ::testing::AddGlobalTestEnvironment(new CliDataHome);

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
