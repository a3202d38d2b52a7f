// kt750 new, check and info: commands on image files.
#include "cli/CliCommands.h"
#include "image/ImageCheck.h"
#include "image/ImageFile.h"
#include "system/SystemSetup.h"

namespace {
bool OneFileArgument(CliContext &ctx, const char *command) {
  if (ctx.args.size() != 1) {
    ctx.err << "Usage: kt750 " << command << " FILE\n";
    return false;
  }
  return true;
}

// Reads an image file; prints the reason and returns false when it cannot.
bool Load(CliContext &ctx, ControllerImage &image) {
  QString error;
  if (ReadImageFile(ctx.args[0], image, &error) != ImageReadStatus::Ok) {
    ctx.err << error << "\n";
    return false;
  }
  return true;
}
}  // namespace

int CliNew(CliContext &ctx) {
  if (!OneFileArgument(ctx, "new")) return 2;
  ControllerImage image;
  ResetImage(image);
  QString error;
  if (!WriteImageFile(ctx.args[0], image, &error)) {
    ctx.err << error << "\n";
    return 2;
  }
  return 0;
}

int CliCheck(CliContext &ctx) {
  if (!OneFileArgument(ctx, "check")) return 2;
  ControllerImage image;
  if (!Load(ctx, image)) return 2;
  int failed = 0;
  for (const ImageRuleResult &rule : ImageRules(image)) {
    if (!rule.passed) {
      ctx.out << rule.message << "\n";
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}

int CliInfo(CliContext &ctx) {
  if (!OneFileArgument(ctx, "info")) return 2;
  ControllerImage image;
  if (!Load(ctx, image)) return 2;
  ctx.out << "Serial number: " << image.Text(Region::kSerialNumber, Region::kSerialNumberWidth) << "\n";
  ctx.out << QString::asprintf("Software version: %d.%d\n", image.Byte(Region::kSoftwareMajor),
                               image.Byte(Region::kSoftwareMinor));
  ctx.out << QString::asprintf("Hardware version: %d\n", image.Byte(Region::kHardwareVersion));
  ctx.out << QString::asprintf("Production year: %d\n", image.Le16(Region::kProductionYear));
  ctx.out << QString::asprintf("Production week: %d\n", image.Byte(Region::kProductionWeek));
  for (int m = 1; m <= Region::kMachineCount; ++m) {
    const QString name = TriggerModuleName(TriggerModuleTypeCode(image, m));
    if (name.isEmpty())
      ctx.out << QString::asprintf("Machine %d trigger module: none\n", m);
    else
      ctx.out << QString("Machine %1 trigger module: %2 version %3\n")
                     .arg(m)
                     .arg(name, TriggerModuleVersion(image, m));
  }
  return 0;
}
