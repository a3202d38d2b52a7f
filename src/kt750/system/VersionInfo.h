#pragma once
// What the About window shows of an image: the main unit's identity and the
// trigger module of each machine, "-" where the image says nothing.
#include <QString>
#include <array>

#include "image/ControllerImage.h"

struct VersionInfo {
  QString mainUnitVersion;  // "%i.%i"
  QString mainUnitSerial;
  QString productionYear;
  QString productionWeek;
  QString hardwareVersion;
  std::array<QString, Region::kMachineCount> triggerType;
  std::array<QString, Region::kMachineCount> triggerVersion;  // "%d.%d"
};

// The tool's own version, fixed in the About window.
constexpr const char *kPCToolVersion = "3.4";

// An image whose software version bytes are both zero never came from a
// controller: its five main unit values are "-". A machine without a known
// module type shows "-" for type and version.
VersionInfo ImageVersionInfo(const ControllerImage &image);
