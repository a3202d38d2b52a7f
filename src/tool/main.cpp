#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "app/ProgramInfo.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/link/ToolLink.h"
#include "tool/mainwindow/SystemWindows.h"
#include "tool/mainwindow/StartUp.h"

namespace {
constexpr const char *kExitCodes =
    "Exit codes: 0 the tool was closed, 2 bad usage or a trace file that cannot be written.";

void DescribeOptions(QCommandLineParser &parser) {
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      "The KT750 configuration and service tool.\n"
      "Settings are read from and written to KT750.ini in the working directory.");
  parser.addOption(QCommandLineOption({"h", "help"}, "Show this help."));
  parser.addOption(QCommandLineOption({"v", "version"}, "Print the version."));
  parser.addOption(QCommandLineOption("simulator", "Start on the built-in controller instead of a serial port."));
  parser.addOption(QCommandLineOption(
      "trace", "Write every byte through the serial port, both ways, time-stamped with the frames decoded, to FILE.",
      "FILE"));
}
}  // namespace

int main(int argc, char **argv) {
  // --help and --version are answered before the window system is opened, so
  // they work without a display.
  QStringList raw;
  for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
  {
    QCommandLineParser early;
    DescribeOptions(early);
    early.parse(raw);  // options of Qt itself are still in the list here
    if (early.isSet("help")) {
      std::fputs(qPrintable(ProgramHelpText(early, "kt750-tool", kExitCodes)), stdout);
      return 0;
    }
    if (early.isSet("version")) {
      std::fputs(qPrintable(VersionText("kt750-tool")), stdout);
      return 0;
    }
  }

  // Work that needs no window runs on threads of its own meanwhile: the
  // font configuration while the window system connects, the trigger lock
  // page's measures while the main window is built.
  StartUpBeforeApplication startUp;
  QApplication app(argc, argv);
  const StartUpAfterApplication startedUp(startUp);
  QApplication::setApplicationName("kt750-tool");
  QCommandLineParser parser;
  DescribeOptions(parser);
  if (!parser.parse(QApplication::arguments())) {
    const QStringList unknown = parser.unknownOptionNames();
    const QString message = unknown.isEmpty() ? parser.errorText()
                                              : QString("unknown option %1%2").arg(unknown[0].size() == 1 ? "-" : "--", unknown[0]);
    std::fprintf(stderr, "kt750-tool: %s\nTry 'kt750-tool --help'.\n", qPrintable(message));
    return 2;
  }
  if (!parser.positionalArguments().isEmpty()) {
    std::fprintf(stderr, "kt750-tool: unexpected argument '%s'\nTry 'kt750-tool --help'.\n",
                 qPrintable(parser.positionalArguments().first()));
    return 2;
  }

  TMainForm form;
  if (parser.isSet("trace")) {
    QString error;
    if (!form.Link()->StartTrace(parser.value("trace"), &error)) {
      std::fprintf(stderr, "kt750-tool: %s\n", qPrintable(error));
      return 2;
    }
  }
  form.show();
  StartLogonTimer(&form);
  return app.exec();
}
