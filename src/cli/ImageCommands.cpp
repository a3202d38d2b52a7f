// kt750 new, check and info: commands on image files.
#include "cli/CliCommands.h"
#include "cli/CliImage.h"
#include "cli/CliParse.h"
#include "check/ImageCheck.h"
#include "system/SystemSetup.h"


// The output file is checked before the image is built, so an existing FILE without --force is
// left untouched; ResetImage fills the image, which is then saved, giving exit 0 or 2.
int CliNew(CliContext &ctx) {
  CliCommandLine cl(ctx, {"new", "kt750 new FILE [--force]",
                          "Writes a new image (header, system defaults, eight cleared machines, an empty data "
                          "log) to FILE. An existing FILE is kept unless --force is given."});
  cl.AddOption(CliOption::Force("Replace an existing FILE."));
  cl.AddPositional("FILE", "The image file to write.");
  // Parse(1, 1) requires exactly one positional argument.
  if (!cl.Parse(1, 1)) return cl.ExitCode();
  const QString path = cl.Positional()[0];
  if (!CheckOutputFile(ctx, path, cl.IsSet("force"))) return 2;
  ControllerImage image;
  ResetImage(image);
  return SaveImageArgument(ctx, path, image) ? 0 : 2;
}

int CliCheck(CliContext &ctx) {
  CliCommandLine cl(ctx, {"check", "kt750 check FILE",
                          "Runs the integrity check of an image file and prints the message of every failed "
                          "rule, one per line, in check order.\nExit 0 when every rule passes, 1 when a rule "
                          "fails, 2 when the file cannot be read or is too short."});
  cl.AddPositional("FILE", "The image file to check.");
  if (!cl.Parse(1, 1)) return cl.ExitCode();
  ControllerImage image;
  // A file that cannot be loaded gives exit 2, keeping it apart from exit 1, which means at least
  // one rule failed.
  if (!LoadImageArgument(ctx, cl.Positional()[0], image)) return 2;
  int failed = 0;
  // ImageRules returns every rule's result in check order; only the failed ones are printed and
  // counted.
  for (const ImageRuleResult &rule : ImageRules(image)) {
    if (!rule.passed) {
      ctx.out << rule.message << "\n";
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}

int CliInfo(CliContext &ctx) {
  CliCommandLine cl(ctx, {"info", "kt750 info FILE",
                          "Prints the controller header of an image file (serial number, versions, production "
                          "date) and the trigger module of each machine."});
  cl.AddPositional("FILE", "The image file.");
  if (!cl.Parse(1, 1)) return cl.ExitCode();
  ControllerImage image;
  if (!LoadImageArgument(ctx, cl.Positional()[0], image)) return 2;
  // The serial number is read as fixed-width text and passed through PrintableText, like the other
  // controller text in these commands.
  ctx.out << "Serial number: " << PrintableText(image.Text(Region::kSerialNumber, Region::kSerialNumberWidth))
          << "\n";
  ctx.out << QString::asprintf("Software version: %d.%d\n", image.Byte(Region::kSoftwareMajor),
                               image.Byte(Region::kSoftwareMinor));
  ctx.out << QString::asprintf("Hardware version: %d\n", image.Byte(Region::kHardwareVersion));
  // The production year is read with Le16 as a 16-bit value; every other header field here is a
  // single byte.
  ctx.out << QString::asprintf("Production year: %d\n", image.Le16(Region::kProductionYear));
  ctx.out << QString::asprintf("Production week: %d\n", image.Byte(Region::kProductionWeek));
  // Machines are numbered from 1 up to and including kMachineCount.
  for (int m = 1; m <= Region::kMachineCount; ++m) {
    const QString name = TriggerModuleName(TriggerModuleTypeCode(image, m));
    // An empty name from TriggerModuleName is printed as "none" instead of a module and version.
    if (name.isEmpty())
      ctx.out << QString::asprintf("Machine %d trigger module: none\n", m);
    else
      ctx.out << QString("Machine %1 trigger module: %2 version %3\n")
                     .arg(m)
                     .arg(name, PrintableText(TriggerModuleVersion(image, m)));
  }
  return 0;
}
