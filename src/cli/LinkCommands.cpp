// kt750 read and write: block transfers with a controller.
#include <QDate>
#include <QFile>
#include <QTextStream>

#include "cli/CliCommands.h"
#include "cli/CliImage.h"
#include "cli/CliInterrupt.h"
#include "cli/CliModem.h"
#include "cli/CliParse.h"
#include "cli/CliPort.h"
#include "image/ImageFile.h"
#include "link/SerialLink.h"
#include "link/TransferSession.h"
#include "logs/PeriodYears.h"

namespace {
struct LinkOptions {
  QString port;
  QString log;
  bool noVerify = false;
  int timeoutMs = 0;
};

// Adds the options of every command that talks to the controller.
void AddLinkOptions(CliCommandLine &cl) {
  cl.AddOption(CliOption::Port());
  cl.AddOption(CliOption::Timeout());
  cl.AddOption(CliOption::Log());
  for (const QCommandLineOption &o : ModemOptions()) cl.AddOption(o);
}

// Reads the shared link options; false (after a message) on a bad command line.
bool ReadLinkOptions(CliCommandLine &cl, LinkOptions &o) {
  if (!cl.Require("port", "DEVICE")) return false;
  if (!cl.Number("timeout", 1, 600000, o.timeoutMs)) return false;
  o.port = cl.Value("port");
  o.log = cl.Value("log");
  return true;
}

TransferSession::Result Transfer(CliContext &ctx, const CliCommandLine &cl, const LinkOptions &o,
                                 TransferOperation op, const ControllerImage *image) {
  CliPort port = OpenCliPort(o.port);
  SerialLink link(port.device.get());
  TransferSession::Result r;
  {
    CliModem modem(link, ctx.err);
    if (!modem.DialIfAsked(cl.Parser())) {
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
  CliCommandLine cl(ctx, {"read", "kt750 read --port DEVICE -o FILE [--force] [--timeout MS] [--log FILE] [--modem NUMBER [--gsm]]",
                          "Reads all data (the controller's whole memory) and writes it to FILE as an image.\n"
                          "An existing FILE is kept unless --force is given; FILE is written only when the read "
                          "completes, so a failed read leaves it as it was.\n"
                          "Progress and the transfer's final text go to standard error."});
  AddLinkOptions(cl);
  cl.AddOption(QCommandLineOption({"o", "output"}, "The image file to write.", "FILE"));
  cl.AddOption(CliOption::Force("Replace an existing FILE."));
  LinkOptions o;
  if (!cl.Parse(0, 0)) return cl.ExitCode();
  if (!cl.Require("output", "FILE") || !ReadLinkOptions(cl, o)) return 2;
  const QString output = cl.Value("output");
  // Before 22 seconds of reading: FILE must be new (or --force) and writable.
  if (!CheckOutputFile(ctx, output, cl.IsSet("force"))) return 2;
  const TransferSession::Result r = Transfer(ctx, cl, o, TransferOperation::ReadAllData, nullptr);
  if (!r.success || int(r.buffer.size()) != Region::kImageSize) return 1;
  ControllerImage image;
  std::copy(r.buffer.begin(), r.buffer.end(), image.data());
  FixPeriodYears(image, QDate::currentDate().year());
  return SaveImageArgument(ctx, output, image) ? 0 : 2;
}

int CliWrite(CliContext &ctx) {
  CliCommandLine cl(ctx, {"write",
                          "kt750 write --port DEVICE FILE [--machines] [--no-verify] [--force] [--timeout MS] "
                          "[--log FILE] [--modem NUMBER [--gsm]]",
                          "Writes the configuration of the image FILE to the controller (0x0040 to 0x1280), or with "
                          "--machines the machine data only (0x0200 to 0x0F00), verified by reading it back.\n"
                          "FILE must pass the integrity check and the \"Check all Programs\" rules first; each "
                          "failed rule is printed and nothing is sent (exit 1) unless --force is given.\n"
                          "Progress and the transfer's final text go to standard error; exit 0 only on "
                          "\"Completed with success.\"."});
  AddLinkOptions(cl);
  cl.AddOption(QCommandLineOption("machines", "Write the machine data only."));
  cl.AddOption(QCommandLineOption("no-verify", "Do not read the written blocks back."));
  cl.AddOption(CliOption::Force("Write FILE even when it fails its checks."));
  cl.AddPositional("FILE", "The image file to write to the controller.");
  LinkOptions o;
  if (!cl.Parse(1, 1)) return cl.ExitCode();
  if (!ReadLinkOptions(cl, o)) return 2;
  o.noVerify = cl.IsSet("no-verify");
  const QString path = cl.Positional()[0];
  ControllerImage image;
  if (!LoadImageArgument(ctx, path, image)) return 2;
  // A damaged image never reaches a controller by accident.
  const QStringList faults = ImageWriteFaults(image);
  for (const QString &fault : faults) ctx.err << fault << "\n";
  if (!faults.isEmpty()) {
    if (!cl.IsSet("force")) {
      ctx.err << path << ": the image fails its checks; nothing was sent (--force writes it anyway)\n";
      return 1;
    }
    ctx.err << path << ": the image fails its checks; writing it anyway (--force)\n";
  }
  ctx.err.flush();
  const TransferOperation op =
      cl.IsSet("machines") ? TransferOperation::WriteMachineData : TransferOperation::WriteConfiguration;
  return Transfer(ctx, cl, o, op, &image).success ? 0 : 1;
}
