#pragma once
// One function per kt750 command. Each returns the process exit code.
#include <QStringList>
#include <QTextStream>

struct CliContext {
  QStringList args;  // the command's own arguments
  QTextStream &out;
  QTextStream &err;
};

int CliNew(CliContext &ctx);
int CliCheck(CliContext &ctx);
int CliInfo(CliContext &ctx);
int CliRead(CliContext &ctx);
int CliWrite(CliContext &ctx);
int CliClock(CliContext &ctx);
int CliExport(CliContext &ctx);
int CliDataLog(CliContext &ctx);
int CliErrors(CliContext &ctx);
int CliReport(CliContext &ctx);
int CliStatus(CliContext &ctx);
int CliLog(CliContext &ctx);
int CliDiff(CliContext &ctx);
int CliHistory(CliContext &ctx);
