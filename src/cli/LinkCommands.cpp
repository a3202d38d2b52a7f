// kt750 read and write: block transfers with a controller.
#include <QDate>
#include <QFile>
#include <QTextStream>

#include "cli/CliCommands.h"
#include "cli/CliPort.h"
#include "image/ImageFile.h"
#include "link/SerialLink.h"
#include "link/TransferSession.h"
#include "logs/PeriodYears.h"

namespace {
struct LinkOptions {
  QString port;
  QString output;
  QString log;
  QStringList files;
  bool machines = false;
  bool noVerify = false;
  int timeoutMs = 0;
};

// Parses the shared options; false (after a message) on a bad command line.
bool ParseOptions(CliContext &ctx, const char *usage, bool acceptsOutput, bool acceptsWriteFlags, LinkOptions &o) {
  const QStringList &a = ctx.args;
  for (int i = 0; i < a.size(); ++i) {
    const QString &arg = a[i];
    auto value = [&](QString &out) {
      if (i + 1 >= a.size()) return false;
      out = a[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--port") {
      ok = value(o.port);
    } else if (acceptsOutput && (arg == "-o" || arg == "--output")) {
      ok = value(o.output);
    } else if (arg == "--log") {
      ok = value(o.log);
    } else if (arg == "--timeout") {
      QString t;
      ok = value(t);
      o.timeoutMs = t.toInt(&ok);
      ok = ok && o.timeoutMs > 0;
    } else if (acceptsWriteFlags && arg == "--machines") {
      o.machines = true;
    } else if (acceptsWriteFlags && arg == "--no-verify") {
      o.noVerify = true;
    } else if (arg.startsWith('-') && arg != "-") {
      ok = false;
    } else {
      o.files << arg;
    }
    if (!ok) {
      ctx.err << "Usage: " << usage << "\n";
      return false;
    }
  }
  return true;
}

TransferSession::Result Transfer(CliContext &ctx, const LinkOptions &o, TransferOperation op,
                                 const ControllerImage *image) {
  CliPort port = OpenCliPort(o.port);
  SerialLink link(port.device.get());
  TransferSession session(link);
  QString lastCaption;
  int lastTenth = -1;
  session.onProgress = [&](const QString &caption, int position, int maximum) {
    const int percent = maximum > 0 ? position * 100 / maximum : 0;
    if (caption != lastCaption) {
      ctx.err << caption << "\n";
      lastCaption = caption;
      lastTenth = -1;
    }
    if (percent / 10 != lastTenth) {
      lastTenth = percent / 10;
      ctx.err << QString::asprintf("%3i %%\n", percent);
    }
    ctx.err.flush();
  };
  if (!o.log.isEmpty()) {
    session.onLog = [&](const QString &line) {
      QFile f(o.log);
      if (f.open(QIODevice::Append | QIODevice::Text)) f.write(line.toLatin1());
    };
  }
  TransferSession::Result r = session.Run(op, image, !o.noVerify, o.timeoutMs);
  ctx.err << r.text;
  if (!r.text.endsWith('\n')) ctx.err << "\n";
  ctx.err.flush();
  link.SetDevice(nullptr);
  return r;
}
}  // namespace

int CliRead(CliContext &ctx) {
  const char *usage = "kt750 read --port DEVICE -o FILE [--timeout MS] [--log FILE]";
  LinkOptions o;
  if (!ParseOptions(ctx, usage, true, false, o)) return 2;
  if (o.port.isEmpty() || o.output.isEmpty() || !o.files.isEmpty()) {
    ctx.err << "Usage: " << usage << "\n";
    return 2;
  }
  const TransferSession::Result r = Transfer(ctx, o, TransferOperation::ReadAllData, nullptr);
  if (!r.success || int(r.buffer.size()) != Region::kImageSize) return 1;
  ControllerImage image;
  std::copy(r.buffer.begin(), r.buffer.end(), image.data());
  FixPeriodYears(image, QDate::currentDate().year());
  QString error;
  if (!WriteImageFile(o.output, image, &error)) {
    ctx.err << error << "\n";
    return 2;
  }
  return 0;
}

int CliWrite(CliContext &ctx) {
  const char *usage = "kt750 write --port DEVICE FILE [--machines] [--no-verify] [--timeout MS] [--log FILE]";
  LinkOptions o;
  if (!ParseOptions(ctx, usage, false, true, o)) return 2;
  if (o.port.isEmpty() || o.files.size() != 1) {
    ctx.err << "Usage: " << usage << "\n";
    return 2;
  }
  ControllerImage image;
  QString error;
  switch (ReadImageFile(o.files[0], image, &error)) {
    case ImageReadStatus::Ok: break;
    case ImageReadStatus::CannotRead: ctx.err << error << "\n"; return 2;
    case ImageReadStatus::TooShort: ctx.err << ImageFile::kInvalidSize << "\n"; return 2;
  }
  const TransferOperation op = o.machines ? TransferOperation::WriteMachineData : TransferOperation::WriteConfiguration;
  return Transfer(ctx, o, op, &image).success ? 0 : 1;
}
