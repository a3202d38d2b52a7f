// kt750 read and write: block transfers with a controller.
#include <QDate>
#include <QFile>
#include <QTextStream>

#include "cli/CliCommands.h"
#include "cli/CliInterrupt.h"
#include "cli/CliModem.h"
#include "cli/CliOptions.h"
#include "cli/CliPort.h"
#include "image/ImageFile.h"
#include "link/SerialLink.h"
#include "link/TransferSession.h"
#include "logs/PeriodYears.h"

namespace {
struct LinkOptions {
  QString port;
  QString log;
  int timeoutMs = 0;
  bool noVerify = false;
};

// The options read and write share.
void AddLinkOptions(QCommandLineParser &p) {
  p.addOption({"port", "The controller: a device path, a COM name or sim.", "DEVICE"});
  p.addOption({"timeout", "Reply timeout in milliseconds instead of the engine's own.", "MS"});
  p.addOption({"log", "Append the transfer log lines to FILE.", "FILE"});
  AddModemOptions(p);
}

// False (after the usage) on a bad value or a missing port.
bool ReadLinkOptions(CliContext &ctx, const QCommandLineParser &p, const QString &usage, LinkOptions &o) {
  o.port = p.value("port");
  o.log = p.value("log");
  bool ok = true;
  if (p.isSet("timeout")) {
    o.timeoutMs = p.value("timeout").toInt(&ok);
    ok = ok && o.timeoutMs > 0;
  }
  if (!ok || o.port.isEmpty()) {
    ctx.err << "Usage: " << usage << "\n";
    return false;
  }
  return true;
}

TransferSession::Result Transfer(CliContext &ctx, const QCommandLineParser &parser, const LinkOptions &o,
                                 TransferOperation op, const ControllerImage *image) {
  CliPort port = OpenCliPort(o.port);
  SerialLink link(port.device.get());
  TransferSession::Result r;
  {
    CliModem modem(link, ctx.err);
    if (!modem.DialIfAsked(parser)) {
      r.text = "No connection.";
      link.SetDevice(nullptr);
      return r;
    }
    TransferSession session(link);
    // Ctrl+C while dialled: the transfer ends and the modem hangs up.
    if (modem.Interrupt())
      QObject::connect(modem.Interrupt(), &CliInterrupt::interrupted, &session,
                       [&session] { session.Fail("Interrupted."); });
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
    r = session.Run(op, image, !o.noVerify, o.timeoutMs);
    ctx.err << r.text;
    if (!r.text.endsWith('\n')) ctx.err << "\n";
    ctx.err.flush();
    modem.HangUp();
  }
  link.SetDevice(nullptr);
  return r;
}
}  // namespace

int CliRead(CliContext &ctx) {
  const QString usage =
      "kt750 read --port DEVICE -o FILE [--timeout MS] [--log FILE] [--modem NUMBER [--gsm]]";
  QCommandLineParser parser;
  AddLinkOptions(parser);
  parser.addOption({{"o", "output"}, "Write the image read to FILE.", "FILE"});
  int code = 0;
  if (!ParseCommandLine(ctx, parser, usage, &code)) return code;
  LinkOptions o;
  if (!ReadLinkOptions(ctx, parser, usage, o)) return 2;
  const QString output = parser.value("output");
  if (output.isEmpty() || !parser.positionalArguments().isEmpty()) {
    ctx.err << "Usage: " << usage << "\n";
    return 2;
  }
  const TransferSession::Result r = Transfer(ctx, parser, o, TransferOperation::ReadAllData, nullptr);
  if (!r.success || int(r.buffer.size()) != Region::kImageSize) return 1;
  ControllerImage image;
  std::copy(r.buffer.begin(), r.buffer.end(), image.data());
  FixPeriodYears(image, QDate::currentDate().year());
  QString error;
  if (!WriteImageFile(output, image, &error)) {
    ctx.err << error << "\n";
    return 2;
  }
  return 0;
}

int CliWrite(CliContext &ctx) {
  const QString usage =
      "kt750 write --port DEVICE FILE [--machines] [--no-verify] [--timeout MS] [--log FILE] "
      "[--modem NUMBER [--gsm]]";
  QCommandLineParser parser;
  AddLinkOptions(parser);
  parser.addOption({"machines", "Write the machine data only."});
  parser.addOption({"no-verify", "Do not read the written data back."});
  parser.addPositionalArgument("FILE", "The image file to write.");
  int code = 0;
  if (!ParseCommandLine(ctx, parser, usage, &code)) return code;
  LinkOptions o;
  if (!ReadLinkOptions(ctx, parser, usage, o)) return 2;
  o.noVerify = parser.isSet("no-verify");
  const QStringList files = parser.positionalArguments();
  if (files.size() != 1) {
    ctx.err << "Usage: " << usage << "\n";
    return 2;
  }
  ControllerImage image;
  QString error;
  switch (ReadImageFile(files[0], image, &error)) {
    case ImageReadStatus::Ok: break;
    case ImageReadStatus::CannotRead: ctx.err << error << "\n"; return 2;
    case ImageReadStatus::TooShort: ctx.err << ImageFile::kInvalidSize << "\n"; return 2;
  }
  const TransferOperation op =
      parser.isSet("machines") ? TransferOperation::WriteMachineData : TransferOperation::WriteConfiguration;
  return Transfer(ctx, parser, o, op, &image).success ? 0 : 1;
}
