// kt750 read and write: block transfers with a controller.
#include <QDate>
#include <QDateTime>
#include <QTextStream>
#include <functional>

#include "archive/PlantArchive.h"
#include "cli/CliArchive.h"
#include "cli/CliCommands.h"
#include "cli/CliImage.h"
#include "cli/CliInterrupt.h"
#include "cli/CliModem.h"
#include "cli/CliParse.h"
#include "cli/CliPort.h"
#include "cli/CliTransfer.h"
#include "cli/CliResume.h"
#include "image/ImageFile.h"
#include "link/SerialLink.h"
#include "link/TransferSession.h"
#include "logs/PeriodYears.h"

namespace {
// These are the settings that read and write share. ReadLinkOptions fills port, log and timeoutMs,
// and only write sets noVerify.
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
  // Each false return follows a message from the parser, and both callers exit 2 on it.
  if (!cl.Require("port", "DEVICE")) return false;
  // When --timeout is given, it must lie between 1 and 600000 ms.
  if (!cl.Number("timeout", 1, 600000, o.timeoutMs)) return false;
  o.port = cl.Value("port");
  o.log = cl.Value("log");
  return true;
}

// How a transfer starts: afresh, going on with a kept read, or writing
// changed blocks only.
struct TransferStart {
  // The caller owns the kept read that this points to, and it must outlive the Transfer call that
  // uses it.
  const KeptRead *resume = nullptr;
  bool changedOnly = false;
  // Runs first on the same connection (the backup read before a write);
  // false ends the command with `failed` as its result.
  std::function<bool(TransferSession &, TransferSession::Result &failed)> first;
};

// The transfer's result; `lineOpen` is set when a modem did not confirm
// its hang-up (the command then ends with LineOpen, exit 1).
TransferSession::Result Transfer(CliContext &ctx, const CliCommandLine &cl, const LinkOptions &o,
                                 TransferOperation op, const ControllerImage *image, bool &lineOpen,
                                 const TransferStart &how = TransferStart()) {
  // lineOpen is cleared first, so the early return after a failed dial reports no open line.
  lineOpen = false;
  CliPort port = OpenCliPort(o.port);
  SerialLink link(port.device.get());
  TransferSession::Result r;
  {
    // The modem and the session live in this inner block, so both are gone before the link drops
    // its device below.
    CliModem modem(link, ctx.err);
    // When dialling fails, no hang-up is attempted and the result carries only the text "No
    // connection.".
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
    ReportTransfer(ctx, session, o.log);
    // The first step runs on the same session before the main transfer. When it returns false, `r`
    // already holds its failed result, and the modem is hung up just as after a normal transfer.
    if (how.first && !how.first(session, r)) {
      lineOpen = !modem.HangUp();
      link.SetDevice(nullptr);
      return r;
    }
    // The changed-only choice is set on the session before either Run or RunResumed starts.
    session.SetChangedOnly(how.changedOnly);
    // A resumed read starts from the kept buffer and position and takes neither the image nor the
    // verify flag; a fresh run verifies unless --no-verify was given.
    r = how.resume ? session.RunResumed(op, how.resume->buffer, how.resume->position, o.timeoutMs)
                   : session.Run(op, image, !o.noVerify, o.timeoutMs);
    PrintTransferText(ctx, r.text);
    // HangUp returns false when the modem did not confirm, and that sets lineOpen for the caller.
    lineOpen = !modem.HangUp();
  }
  link.SetDevice(nullptr);
  return r;
}

// A modem that could not be hung up: what was done, and that the line may
// still be connected. Exit 1.
int LineOpen(CliContext &ctx, const QString &done) {
  // Both forms of the message return 1, but CliRead ignores that value on its failure paths and
  // returns its own exit code.
  if (done.isEmpty())
    ctx.err << "The modem did not hang up: the line may still be connected.\n";
  else
    ctx.err << done << ", but the modem did not hang up: the line may still be connected.\n";
  ctx.err.flush();
  return 1;
}
}  // namespace

// The read checks FILE, may resume from or save a kept read, runs the transfer, then saves,
// archives and cleans up. Exit 0 means the image was saved, 1 means the transfer failed, and 2
// means a bad command line or an unsaved FILE.
int CliRead(CliContext &ctx) {
  CliCommandLine cl(ctx, {"read",
                          "kt750 read --port DEVICE -o FILE [--resume] [--force] [--timeout MS] [--log FILE] "
                          "[--modem NUMBER [--gsm]] [--archive FILE | --no-archive]",
                          "Reads all data (the controller's whole memory) and writes it to FILE as an image.\n"
                          "An existing FILE is kept unless --force is given; FILE is written only when the read "
                          "completes, so a failed read leaves it as it was.\n"
                          "A read that fails on a block keeps the blocks it received (in the cache directory); "
                          "--resume goes on from the failed block (within an hour, over the same connection), after "
                          "reading the configuration again; a read that completed but could not be saved is saved "
                          "as FILE at once.\n"
                          "The image read is also kept in the plant archive (see kt750 history) unless --no-archive "
                          "is given.\n"
                          "Progress and the transfer's final text go to standard error."});
  AddLinkOptions(cl);
  cl.AddOption(QCommandLineOption({"o", "output"}, "The image file to write.", "FILE"));
  cl.AddOption(CliOption::Force("Replace an existing FILE."));
  cl.AddOption(QCommandLineOption("resume", "Go on with the broken read of FILE from the block that failed."));
  for (const QCommandLineOption &option : ArchiveOptions(false)) cl.AddOption(option);
  LinkOptions o;
  if (!cl.Parse(0, 0)) return cl.ExitCode();
  if (!cl.Require("output", "FILE") || !ReadLinkOptions(cl, o)) return 2;
  const QString output = cl.Value("output");
  // Before 22 seconds of reading: FILE must be new (or --force) and writable.
  if (!CheckOutputFile(ctx, output, cl.IsSet("force"))) return 2;
  // The connection key is stored with a kept read, so --resume only goes on over the same port or
  // modem number.
  const QString connection = KeptReadConnection(o.port, cl.Value("modem"));
  // The current time is passed to LoadKeptRead, which judges the kept read's age from it (the help
  // allows an hour).
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // `total` is the number of blocks in a whole image read; it is used in the progress and resume
  // messages.
  const int total = BlockTransfer::BlocksBefore(TransferOperation::ReadAllData, Region::kImageSize);
  KeptRead kept;
  TransferStart how;
  if (cl.IsSet("resume")) {
    QString why;
    // When nothing usable is kept, the reason is printed and the command falls back to a full read
    // instead of failing.
    if (LoadKeptRead(output, connection, now, kept, &why)) {
      // A complete kept read is saved with no transfer, after the same FixPeriodYears step as a
      // fresh read. Both kept files are dropped only after the save succeeds.
      if (kept.Complete()) {
        // A read that completed but could not be saved: saved now, with no
        // transfer.
        ctx.err << QString("Saving the read completed at %1 (kept in %2).\n")
                       .arg(QDateTime::fromSecsSinceEpoch(kept.savedAt).toString("hh:mm:ss"), CompleteReadPath());
        ControllerImage image;
        std::copy(kept.buffer.begin(), kept.buffer.end(), image.data());
        FixPeriodYears(image, QDate::currentDate().year());
        if (!SaveImageArgument(ctx, output, image)) return 2;
        DropCompleteRead();
        DropKeptRead(output);
        return 0;
      }
      ctx.err << QString("Going on with the broken read of %1 from block %2 of %3; the configuration is read again.\n")
                     .arg(output)
                     .arg(BlockTransfer::BlocksBefore(TransferOperation::ReadAllData, kept.position) + 1)
                     .arg(total);
      how.resume = &kept;
    } else {
      ctx.err << why << "; reading all data.\n";
    }
  }
  bool lineOpen = false;
  const TransferSession::Result r =
      Transfer(ctx, cl, o, TransferOperation::ReadAllData, nullptr, lineOpen, how);
  // A read that reports success but returns fewer than kImageSize bytes is treated as a failure.
  if (!r.success || int(r.buffer.size()) != Region::kImageSize) {
    // Only resumable failures keep their blocks; other failures leave nothing for --resume.
    if (r.resumable) {
      // The blocks received stay for --resume; FILE is left as it was.
      KeptRead keep{r.resumePosition, r.kept, connection, QDateTime::currentSecsSinceEpoch()};
      QString error;
      if (SaveKeptRead(output, keep, &error)) {
        const int received = BlockTransfer::BlocksBefore(TransferOperation::ReadAllData, r.resumePosition);
        // The wording follows the count. For example, received = 1 prints "1 of N blocks received
        // is kept" and "goes on from block 2".
        ctx.err << QString("%1 of %2 blocks received %3 kept: 'kt750 read --resume' goes on from block %4 "
                           "(within an hour, over the same connection).\n")
                       .arg(received)
                       .arg(total)
                       .arg(received == 1 ? "is" : "are")
                       .arg(received + 1);
      } else {
        ctx.err << error << "\n";
      }
    }
    // An open line adds its warning, but the exit code stays 1.
    if (lineOpen) LineOpen(ctx, QString());
    return 1;
  }
  ControllerImage image;
  // The buffer size was checked to equal kImageSize above, so this copy fills the image exactly.
  std::copy(r.buffer.begin(), r.buffer.end(), image.data());
  FixPeriodYears(image, QDate::currentDate().year());
  // Archived even when FILE cannot be written: the read is not lost.
  const bool saved = SaveImageArgument(ctx, output, image);
  // The image is archived whether or not the save to FILE succeeded.
  ArchiveImage(ctx, ReadArchiveOptions(cl), image, ArchiveAction::kRead);
  if (!saved) {
    // The completed read is kept whole too, for a save elsewhere.
    KeptRead complete{Region::kImageSize, r.buffer, connection, QDateTime::currentSecsSinceEpoch()};
    QString error;
    if (SaveCompleteRead(complete, &error)) {
      ctx.err << QString("The completed read is kept in %1: 'kt750 read --port %2 --resume -o OTHER' saves it "
                         "as OTHER without reading again (within an hour).\n")
                     .arg(CompleteReadPath(), o.port);
    } else {
      ctx.err << error << "\n";
    }
    // An unsaved FILE gives exit 2 even when the line is also open.
    if (lineOpen) LineOpen(ctx, "The read completed");
    return 2;
  }
  // The kept partial read for FILE is dropped only after a successful save.
  DropKeptRead(output);
  // A saved FILE with a modem that did not hang up still ends with exit 1.
  if (lineOpen) return LineOpen(ctx, output + " is saved");
  return 0;
}

// The write loads and checks FILE, may run a backup read first on the same connection, then
// writes. It prints the changed-block report and archives what the controller now holds. Exit 0
// only on success; 1 on failed checks or a failed transfer; 2 on a bad command line or an
// unreadable FILE.
int CliWrite(CliContext &ctx) {
  CliCommandLine cl(ctx, {"write",
                          "kt750 write --port DEVICE FILE [--machines] [--changed-only] [--no-verify] [--force] "
                          "[--timeout MS] [--log FILE] [--modem NUMBER [--gsm]] [--archive FILE | --no-archive] "
                          "[--no-backup]",
                          "Writes the configuration of the image FILE to the controller (0x0040 to 0x1280), or with "
                          "--machines the machine data only (0x0200 to 0x0F00), verified by reading it back.\n"
                          "FILE must pass the integrity check and the \"Check all Programs\" rules first; each "
                          "failed rule is printed and nothing is sent (exit 1) unless --force is given.\n"
                          "With --changed-only the range is read from the controller first and only the blocks "
                          "that differ are written and verified (none when the controller holds FILE already).\n"
                          "Before writing, the controller's configuration is read and kept in the plant archive as "
                          "a \"before write\" snapshot (--no-backup skips it), and after a write that completed, "
                          "what the controller holds; --no-archive skips both (see kt750 history).\n"
                          "Progress and the transfer's final text go to standard error; exit 0 only on "
                          "\"Completed with success.\"."});
  AddLinkOptions(cl);
  cl.AddOption(QCommandLineOption("machines", "Write the machine data only."));
  cl.AddOption(QCommandLineOption("no-verify", "Do not read the written blocks back."));
  cl.AddOption(QCommandLineOption("changed-only", "Read the range first and write only the blocks that differ."));
  cl.AddOption(CliOption::Force("Write FILE even when it fails its checks."));
  for (const QCommandLineOption &option : ArchiveOptions(true)) cl.AddOption(option);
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
  // Flushing here puts the check messages ahead of the transfer's progress on standard error.
  ctx.err.flush();
  const TransferOperation op =
      cl.IsSet("machines") ? TransferOperation::WriteMachineData : TransferOperation::WriteConfiguration;
  TransferStart how;
  how.changedOnly = cl.IsSet("changed-only");
  CliArchive archive = ReadArchiveOptions(cl);
  // What the controller holds: the file's image, with the configuration range
  // as the backup read found it (when it was read).
  ControllerImage held = image;
  // A backup is planned only when the archive is usable. Otherwise the archive is disabled, so the
  // problem reported by ArchiveUsable is not reported again by the ArchiveImage calls below.
  if (archive.backup && ArchiveUsable(ctx, archive)) {
    // The lambda captures by reference and runs inside Transfer, before the write, while `held`,
    // `archive` and `o` are still alive.
    how.first = [&](TransferSession &session, TransferSession::Result &failed) {
      ctx.err << "Keeping the controller's configuration in the plant archive first.\n";
      ctx.err.flush();
      failed = session.Run(TransferOperation::ReadConfiguration, nullptr, false, o.timeoutMs);
      PrintTransferText(ctx, failed.text);
      // A read that succeeded but came back short is also marked as failed. Transfer then returns
      // this result, and the write ends with exit 1 without sending anything.
      if (!failed.success || int(failed.buffer.size()) != Region::kImageSize) {
        failed.success = false;
        ctx.err << "The controller's configuration could not be read for the archive; nothing was written "
                   "(--no-backup writes without it).\n";
        return false;
      }
      const TransferOperationInfo &range = OperationInfo(TransferOperation::ReadConfiguration);
      // The read buffer is a whole image, so the configuration range is copied at the same
      // offsets, from range.start up to but not including range.end.
      std::copy(failed.buffer.begin() + range.start, failed.buffer.begin() + range.end, held.data() + range.start);
      ArchiveImage(ctx, archive, held, ArchiveAction::kBeforeWrite);
      return true;
    };
  } else if (archive.backup) {
    archive.enabled = false;  // reported once; the write goes on
  }
  bool lineOpen = false;
  const TransferSession::Result r = Transfer(ctx, cl, o, op, &image, lineOpen, how);
  // A negative changedBlocks skips this report; otherwise the wording depends on the count and on
  // success, for example "1 of N blocks differed and was written.".
  if (how.changedOnly && r.changedBlocks >= 0) {
    const bool one = r.changedBlocks == 1;
    if (r.changedBlocks == 0)
      ctx.err << QString("0 of %1 blocks differ: nothing was written.\n").arg(r.rangeBlocks);
    else if (r.success)
      ctx.err << QString("%1 of %2 blocks differed and %3 written.\n")
                     .arg(r.changedBlocks)
                     .arg(r.rangeBlocks)
                     .arg(one ? "was" : "were");
    else
      ctx.err << QString("%1 of %2 blocks %3.\n").arg(r.changedBlocks).arg(r.rangeBlocks).arg(one ? "differs" : "differ");
    ctx.err.flush();
  }
  if (r.success) {
    const TransferOperationInfo &written = OperationInfo(op);
    // Only the written range comes from the file. For example, after --machines only the machine
    // data range changes in `held`, and the rest keeps what the backup read found.
    std::copy(image.data() + written.start, image.data() + written.end, held.data() + written.start);
    // Changed-only takes precedence when the archive action is chosen, ahead of the machine-data
    // write.
    ArchiveImage(ctx, archive, held,
                 how.changedOnly ? ArchiveAction::kWriteChanged
                 : op == TransferOperation::WriteMachineData ? ArchiveAction::kWriteMachines
                                                             : ArchiveAction::kWrite);
  }
  // An open line gives exit 1 even after a successful write, with the message naming the completed
  // write.
  if (lineOpen) return LineOpen(ctx, r.success ? "The write completed" : "");
  return r.success ? 0 : 1;
}
