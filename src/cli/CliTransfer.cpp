/*
 * Connects a TransferSession's progress and log callbacks to standard error and to an optional log
 * file, and prints a transfer's final text.
 */
#include "cli/CliTransfer.h"

#include <QFile>
#include <memory>

#include "image/ImageFile.h"
#include "link/TransferSession.h"

void ReportTransfer(CliContext &ctx, TransferSession &session, const QString &logFile) {
  struct Shown {
    QString caption;
    int tenth = -1;
  };
  // The state is shared so that the callback stored in the session still has it after
  // ReportTransfer returns.
  auto shown = std::make_shared<Shown>();
  session.onProgress = [&ctx, shown](const QString &caption, int position, int maximum) {
    const int percent = maximum > 0 ? position * 100 / maximum : 0;
    if (caption != shown->caption) {
      ctx.err << caption << "\n";
      shown->caption = caption;
      shown->tenth = -1;
    }
    // One line per tenth: after 49 %, 57 % prints " 57 %" and 58 % prints nothing; a new caption
    // resets the tenth, so its first value always prints.
    if (percent / 10 != shown->tenth) {
      shown->tenth = percent / 10;
      ctx.err << QString::asprintf("%3i %%\n", percent);
    }
    ctx.err.flush();
  };
  if (!logFile.isEmpty()) {
    // Opened for each line, as the transfer dialog does; a line that cannot
    // be written is skipped.
    session.onLog = [logFile](const QString &line) {
      QFile f;
      if (OpenAppendFile(f, logFile, nullptr)) f.write(line.toLatin1());
    };
  }
}

void PrintTransferText(CliContext &ctx, const QString &text) {
  ctx.err << text;
  if (!text.endsWith('\n')) ctx.err << "\n";
  ctx.err.flush();
}
