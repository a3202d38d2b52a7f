#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "cli/Cli.h"

namespace {
QtMessageHandler qtHandler = nullptr;
// Qt's note that XDG_RUNTIME_DIR is not set (a session without a desktop,
// a service laptop over ssh) says nothing about the report: left out.
void DropRuntimeDirNote(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (message.startsWith("QStandardPaths: XDG_RUNTIME_DIR") || message.startsWith("QStandardPaths: runtime directory"))
    return;
  if (qtHandler)
    qtHandler(type, context, message);
  else
    std::fprintf(stderr, "%s\n", qPrintable(message));
}
}  // namespace

int main(int argc, char **argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  std::unique_ptr<QCoreApplication> app;
  if (CliCommandDraws(args)) {
    // The report's pages and charts are drawn with Qt's painter and graphics
    // scene, which need a QApplication; the command line never shows a
    // window, so the platform is "offscreen" whatever the environment says,
    // and no X or Wayland display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qtHandler = qInstallMessageHandler(DropRuntimeDirNote);
    app = std::make_unique<QApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QTextStream out(stdout);
  QTextStream err(stderr);
  const int code = RunCli(app->arguments().mid(1), out, err);
  out.flush();
  err.flush();
  return code;
}
