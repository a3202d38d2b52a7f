#include "app/ProgramInfo.h"

#include <QRegularExpression>

#include "system/VersionInfo.h"

// KT750_PACKAGE_VERSION comes from the build (this file alone), so a new
// version recompiles one file.
QString PackageVersion() { return QStringLiteral(KT750_PACKAGE_VERSION); }

QString VersionText(const QString &program) {
  return QString("%1 (kt750-tool) %2\nKT750 PC Tool version %3\n").arg(program, PackageVersion(), kPCToolVersion);
}

QString WrapText(const QString &text, int width) {
  QStringList lines;
  for (const QString &paragraph : text.split('\n')) {
    QString line;
    for (const QString &word : paragraph.split(' ', Qt::SkipEmptyParts)) {
      if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
        lines << line;
        line.clear();
      }
      line += (line.isEmpty() ? "" : " ") + word;
    }
    lines << line;
  }
  return lines.join('\n');
}

QString ProgramHelpText(const QCommandLineParser &parser, const QString &program, const QString &exitCodes) {
  // Qt's text starts with its usage line, naming the program by the path it
  // was started with, and the description unwrapped; keep its option list.
  const QString qt = parser.helpText();
  const int options = qt.indexOf("\nOptions:\n");
  QString text = QString("Usage: %1 [options]\n\n%2\n").arg(program, WrapText(parser.applicationDescription()));
  if (options >= 0) text += qt.mid(options);
  if (!text.endsWith('\n')) text += '\n';
  return text + "\n" + WrapText(exitCodes) + "\n";
}
