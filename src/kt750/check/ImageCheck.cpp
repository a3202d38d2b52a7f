/*
 * Runs a controller image's integrity rules: the header magic, then each checksummed block in map
 * order. ImageRules evaluates every rule in one pass, and the other functions only decide what to
 * do with the results. CheckImage hands each failure to a caller's callback, which may stop the
 * load. ImageConsistencyWarnings collects every failure and adds the program sweep's warnings
 * after them. ResetImage builds a new image from zeros in a fixed order.
 */
#include "check/ImageCheck.h"

#include <cstring>

#include "editing/MachineRecord.h"
#include "editing/ProgramCheck.h"
#include "logs/DataLog.h"
#include "system/SystemSetup.h"

std::vector<ImageRuleResult> ImageRules(const ControllerImage &image) {
  std::vector<ImageRuleResult> rules;
  // The header passes only when every byte of it equals the magic.
  rules.push_back({std::memcmp(image.data() + Region::kHeader, kHeaderMagic, Region::kHeaderSize) == 0,
                   "Unknown header information"});
  rules.push_back({image.BlockValid(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize),
                   "System setup: Checksum error"});
  // Machines are checked in order; within each machine the order is tool setup, configuration,
  // then programs 1 to kProgramCount.
  for (int m = 1; m <= Region::kMachineCount; ++m) {
    const int base = Machine::RecordOffset(m);
    rules.push_back({image.BlockValid(base + Machine::kToolSetup, Machine::kToolSetupSize),
                     QString::asprintf("Machine %i, Tool setup: Checksum error", m)});
    rules.push_back({image.BlockValid(base + Machine::kConfiguration, Machine::kConfigurationSize),
                     QString::asprintf("Machine %i, Configuration: Checksum error", m)});
    for (int p = 1; p <= Machine::kProgramCount; ++p)
      rules.push_back({image.BlockValid(base + Machine::ProgramOffset(p), Machine::kProgramSize),
                       QString::asprintf("Machine %i, program %s: Checksum error", m,
                                         Machine::kProgramNames[p - 1])});
  }
  return rules;
}

bool CheckImage(const ControllerImage &image, const std::function<bool(const QString &)> &errorBox) {
  // All rules are evaluated before the first callback runs; stopping only skips the messages still
  // to come.
  for (const ImageRuleResult &rule : ImageRules(image))
    if (!rule.passed && errorBox(rule.message)) return false;
  return true;
}

void ResetImage(ControllerImage &image) {
  // The whole image is zeroed first, so the magic and defaults written next are not overwritten,
  // and every byte they leave untouched is 0.
  image.Fill(0, ControllerImage::kSize, 0);
  std::memcpy(image.data() + Region::kHeader, kHeaderMagic, Region::kHeaderSize);
  ResetSystemSetup(image);
  for (int m = 1; m <= Region::kMachineCount; ++m) ClearMachineData(image, m);
  ClearLocalDataLog(image);
}

QStringList ImageConsistencyWarnings(const ControllerImage &image) {
  QStringList warnings;
  for (const ImageRuleResult &rule : ImageRules(image))
    if (!rule.passed) warnings << rule.message;
  // The sweep's messages come after all rule messages.
  CheckAllMachines(image, 0, 0, [&warnings](const QString &message) {
    warnings << message;
    return false;  // Ignore: go on with the next rule
  });
  return warnings;
}
