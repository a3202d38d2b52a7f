// kt750 diff: what differs between an image file and another image file, or
// between an image file and the controller's configuration.
#include "archive/PlantArchive.h"
#include "cli/CliArchive.h"
#include "cli/CliCommands.h"
#include "cli/CliImage.h"
#include "cli/CliParse.h"
#include "cli/CliPort.h"
#include "cli/CliTransfer.h"
#include "compare/ImageCompare.h"
#include "link/SerialLink.h"
#include "link/TransferSession.h"

namespace {
// Reads the range that "Write all configuration data" sends into `image`;
// progress and the transfer's final text go to standard error.
bool ReadConfiguration(CliContext &ctx, const QString &device, int timeoutMs, const QString &log,
                       ControllerImage &image) {
  // The port, link and session exist only for this read; the device is detached from the link
  // before they go out of scope.
  CliPort port = OpenCliPort(device);
  SerialLink link(port.device.get());
  TransferSession session(link);
  ReportTransfer(ctx, session, log);
  const TransferSession::Result r = session.Run(TransferOperation::ReadConfiguration, nullptr, false, timeoutMs);
  PrintTransferText(ctx, r.text);
  link.SetDevice(nullptr);
  // A buffer of any size other than a whole image counts as a failed read, so the copy below
  // always fills the image exactly.
  if (!r.success || int(r.buffer.size()) != Region::kImageSize) return false;
  std::copy(r.buffer.begin(), r.buffer.end(), image.data());
  return true;
}
}  // namespace

int CliDiff(CliContext &ctx) {
  CliCommandLine cl(ctx, {"diff", "kt750 diff FILE OTHER | kt750 diff FILE --port DEVICE [--timeout MS] [--log FILE] "
                          "[--archive FILE | --no-archive]",
                          "Lists what differs between the image FILE and the image OTHER, one difference a line "
                          "(\"Machine 3, program Wool, step 2, Low [ml]: 10 -> 12\"): fields by region and name, "
                          "the logs summed up, other bytes by address.\n"
                          "With --port, compares FILE with the controller's configuration: reads the range that "
                          "\"Write all configuration data\" sends (0x0040 to 0x1280) and compares that range. "
                          "FILE is only read. The controller's configuration (with FILE's other bytes) is kept in "
                          "the plant archive unless --no-archive is given (see kt750 history).\n"
                          "Exit 0 when nothing differs, 1 when something differs or the controller could not be "
                          "read, 2 on a bad command line or an unreadable file."});
  cl.AddOption(CliOption::Port());
  cl.AddOption(CliOption::Timeout());
  cl.AddOption(CliOption::Log());
  for (const QCommandLineOption &option : ArchiveOptions(false)) cl.AddOption(option);
  cl.AddPositional("FILE", "The image file (\"this image\").");
  cl.AddPositional("OTHER", "The image file to compare it with (without --port).");
  // Parse(1, 2) allows FILE alone or FILE and OTHER; the check below pairs that count with --port.
  if (!cl.Parse(1, 2)) return cl.ExitCode();
  const QStringList files = cl.Positional();
  const bool controller = cl.IsSet("port");
  // Exactly one source is allowed: --port with one file, or two files without it; two files with
  // --port, or one file without, is a usage error.
  if (controller == (files.size() == 2))
    return cl.UsageError(controller ? "give either OTHER or --port, not both" : "missing OTHER or --port DEVICE");
  // Number leaves this 0 when --timeout is absent; the range check runs only when the option is
  // given.
  int timeoutMs = 0;
  if (!cl.Number("timeout", 1, 600000, timeoutMs)) return 2;

  ControllerImage mine, other;
  if (!LoadImageArgument(ctx, files[0], mine)) return 2;
  // Without --port the whole image is compared; with it, only the ReadConfiguration range.
  int start = 0, end = Region::kImageSize;
  if (controller) {
    const TransferOperationInfo &info = OperationInfo(TransferOperation::ReadConfiguration);
    start = info.start;
    end = info.end;
    if (!ReadConfiguration(ctx, cl.Value("port"), timeoutMs, cl.Value("log"), other)) return 1;
    // What the controller holds: its configuration range in FILE's image.
    ControllerImage held = mine;
    std::copy(other.data() + start, other.data() + end, held.data() + start);
    // The outcome of archiving does not change the exit code.
    ArchiveImage(ctx, ReadArchiveOptions(cl), held, ArchiveAction::kCompare);
  } else if (!LoadImageArgument(ctx, files[1], other)) {
    return 2;
  }
  // Differences go to standard output one per line, while progress and errors went to standard
  // error, so the list can be piped on its own.
  const std::vector<ImageDifference> differences = CompareImages(mine, other, start, end);
  for (const ImageDifference &d : differences) ctx.out << DifferenceLine(d) << "\n";
  ctx.out.flush();
  // Any difference at all, even one line, makes the exit code 1.
  return differences.empty() ? 0 : 1;
}
