/*
 * Builds the About window's values from an image: the main unit's fields only when its software
 * version bytes are not both zero, and each machine's trigger module through the SystemSetup
 * readers.
 */
#include "system/VersionInfo.h"

#include "system/SystemSetup.h"

VersionInfo ImageVersionInfo(const ControllerImage &image) {
  VersionInfo v;
  const int major = image.Byte(Region::kSoftwareMajor), minor = image.Byte(Region::kSoftwareMinor);
  if (major != 0 || minor != 0) {
    // Major 3 and minor 12 read "3.12"; the production year is read as little-endian 16 bits.
    v.mainUnitVersion = QString::asprintf("%i.%i", major, minor);
    v.mainUnitSerial = image.Text(Region::kSerialNumber, Region::kSerialNumberWidth);
    v.productionWeek = QString::number(image.Byte(Region::kProductionWeek));
    v.productionYear = QString::number(image.Le16(Region::kProductionYear));
    v.hardwareVersion = QString::number(image.Byte(Region::kHardwareVersion));
  } else {
    v.mainUnitVersion = v.mainUnitSerial = v.productionWeek = v.productionYear = v.hardwareVersion = "-";
  }
  for (int m = 1; m <= Region::kMachineCount; ++m) {
    const QString name = TriggerModuleName(TriggerModuleTypeCode(image, m));
    v.triggerType[m - 1] = name.isEmpty() ? QStringLiteral("-") : name;
    v.triggerVersion[m - 1] = name.isEmpty() ? QStringLiteral("-") : TriggerModuleVersion(image, m);
  }
  return v;
}
