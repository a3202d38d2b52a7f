// The image file reader and the integrity check on arbitrary files, and the
// field readers of every region on the images that get through: each must
// stay inside the image whatever the bytes say.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "editing/MachineRecord.h"
#include "editing/ProgramCheck.h"
#include "check/ImageCheck.h"
#include "image/ImageFile.h"
#include "logs/PeriodYears.h"
#include "system/SystemSetup.h"

namespace {
// Every field reader the tool runs on an image it has taken.
void ExerciseImageFields(ControllerImage &image) {
  const SystemSetupView view = ShowSystemSetup(image, ',');
  if (view.pumpName[0].size() > SystemSetup::kPumpNameWidth) __builtin_trap();
  MieleTextValid(image);
  for (int m = 1; m <= Region::kMachineCount; ++m) {
    TriggerModuleName(TriggerModuleTypeCode(image, m));
    TriggerModuleVersion(image, m);
    MachineRecord r(image, m);
    r.ChangeDateTime();
    r.ChangeUser();
    for (int k = 1; k <= Machine::kTriggerCount; ++k) {
      r.InputName(k);
      const int input = r.TriggerInputShown(k);
      if (input < 0 || input > Machine::kInputCount) __builtin_trap();
      r.InputFilter(r.TriggerInput(k));
      r.InputHold(r.TriggerInput(k));
      r.TriggerLockMask(r.TriggerInput(k));
    }
    Machine::ProtocolListPosition(r.ProtocolType());
    for (int p = 1; p <= Machine::kProgramCount; ++p)
      for (int s = 1; s <= Machine::kStepCount; ++s) r.Step(p, s);
  }
  DelayUnitSeconds(image);
  for (int period = 0; period < Region::kDataLogPeriodCount; ++period) DataLogPeriodValid(image, period);
  // The consistency rules of every stored machine and program, each warning
  // ignored.
  CheckAllMachines(image, 0, 0, [](const QString &) { return false; });
}

QString WriteScratch(const QString &name, const char *data, qsizetype size) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
  f.write(data, size);
  return path;
}

void Exercise(const QString &path) {
  ControllerImage image;
  QString error;
  const ImageReadStatus status = ReadImageFile(path, image, &error);
  if (status != ImageReadStatus::Ok) {
    if (error.isEmpty()) __builtin_trap();  // every failure says why
    return;
  }
  const std::vector<ImageRuleResult> rules = ImageRules(image);
  if (rules.size() != 2 + 8 * 6) __builtin_trap();
  int stops = 0;
  CheckImage(image, [&stops](const QString &) { return ++stops > 3; });
  ExerciseImageFields(image);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // The input as a file of its own: sizes below, at and above the image's.
  Exercise(WriteScratch("raw.kt7", reinterpret_cast<const char *>(data), qsizetype(size)));
  // The input laid over a new image as runs of (offset high, offset low,
  // length, bytes...), so that whole images with chosen fields are read.
  ControllerImage image;
  ResetImage(image);
  std::size_t i = 0;
  while (i + 3 <= size) {
    const int offset = ((data[i] << 8) | data[i + 1]) % Region::kImageSize;
    std::size_t length = data[i + 2];
    i += 3;
    length = std::min({length, size - i, std::size_t(Region::kImageSize - offset)});
    std::memcpy(image.data() + offset, data + i, length);
    i += length;
  }
  Exercise(WriteScratch("overlay.kt7", reinterpret_cast<const char *>(image.data()), Region::kImageSize));
  return 0;
}
