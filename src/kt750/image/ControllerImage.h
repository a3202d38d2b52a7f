#pragma once
// The controller image: a byte-for-byte copy of the controller's 36,864-byte
// configuration memory. An image offset is also the controller address.
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

// Region map. Every other file finds a region through these names.
namespace Region {
constexpr int kImageSize = 0x9000;
constexpr int kHeader = 0x0000;
constexpr int kHeaderSize = 9;
constexpr int kSoftwareMajor = 0x0009;
constexpr int kSoftwareMinor = 0x000A;
constexpr int kHardwareVersion = 0x000B;
constexpr int kSerialNumber = 0x000C;
constexpr int kSerialNumberWidth = 8;
constexpr int kProductionYear = 0x0014;  // little-endian 16-bit
constexpr int kProductionWeek = 0x0016;
constexpr int kPumpNameBlock = 0x0040;
constexpr int kPumpNameBlockSize = 102;
constexpr int kPumpNameSpan = 192;  // cleared with the block
constexpr int kSystemSetupBlock = 0x0100;
constexpr int kSystemSetupBlockSize = 44;
constexpr int kSystemSetupSpan = 256;
constexpr int kMachineBase = 0x0200;
constexpr int kMachineSize = 416;
constexpr int kMachineCount = 8;
constexpr int kGsmBlock = 0x0F00;
constexpr int kGsmBlockSize = 48;
constexpr int kMieleTextBlock = 0x0F30;
constexpr int kMieleTextBlockSize = 194;
constexpr int kMieleTextSpan = 208;
constexpr int kSmsBase = 0x1000;
constexpr int kSmsSlotSize = 160;
constexpr int kSmsBlockSize = 138;
constexpr int kSmsGroupCount = 4;
constexpr int kReserved1280 = 0x1280;
constexpr int kErrorLogRegion = 0x1300;
constexpr int kErrorLogSize = 768;
constexpr int kTriggerModuleTable = 0x1700;
constexpr int kTriggerModuleRecordSize = 6;
constexpr int kDataLogRegion = 0x1800;
constexpr int kDataLogPeriodSize = 1280;
constexpr int kDataLogPeriodCount = 24;
constexpr int kDataLogSize = kDataLogPeriodSize * kDataLogPeriodCount;

constexpr int MachineOffset(int machine) { return kMachineBase + (machine - 1) * kMachineSize; }
constexpr int SmsBlockOffset(int group) { return kSmsBase + (group - 1) * kSmsSlotSize; }
constexpr int TriggerModuleOffset(int machine) {
  return kTriggerModuleTable + (machine - 1) * kTriggerModuleRecordSize;
}
constexpr int DataLogPeriodOffset(int period) {  // period 0..23
  return kDataLogRegion + period * kDataLogPeriodSize;
}
}  // namespace Region

// The header magic: "KT750" 00 00 00 01.
extern const std::uint8_t kHeaderMagic[Region::kHeaderSize];

// 0xFF minus the sum of the n bytes, modulo 256. A block is valid when this
// is 0 over the whole block, its checksum byte (the last) included.
std::uint8_t BlockChecksum(const std::uint8_t *data, std::size_t n);

class ControllerImage {
 public:
  static constexpr int kSize = Region::kImageSize;

  ControllerImage() { bytes_.fill(0); }

  std::uint8_t *data() { return bytes_.data(); }
  const std::uint8_t *data() const { return bytes_.data(); }
  bool operator==(const ControllerImage &o) const { return bytes_ == o.bytes_; }
  bool operator!=(const ControllerImage &o) const { return bytes_ != o.bytes_; }

  // Field access. Offsets outside the image are a programming error: reads
  // give 0 and writes are dropped, so a bad offset never corrupts memory.
  std::uint8_t Byte(int offset) const;
  void SetByte(int offset, std::uint8_t value);
  std::uint16_t Be16(int offset) const;
  void SetBe16(int offset, std::uint16_t value);
  std::uint16_t Le16(int offset) const;
  void SetLe16(int offset, std::uint16_t value);
  // Zero-terminated Windows-1252 text in a field of `width` bytes; a field
  // without terminator reads up to its width.
  QString Text(int offset, int width) const;
  // Writes at most maxChars characters (and at most width - 1), zero-filling
  // the rest of the field.
  void SetText(int offset, int width, const QString &text, int maxChars);
  void Fill(int offset, int length, std::uint8_t value);
  void CopyFrom(int destOffset, const ControllerImage &src, int srcOffset, int length);

  // Checksummed blocks: the checksum is the block's last byte.
  bool BlockValid(int offset, int length) const;
  void SealBlock(int offset, int length);  // recomputes the last byte

 private:
  bool InRange(int offset, int length) const {
    return offset >= 0 && length >= 0 && offset <= kSize - length;
  }
  std::array<std::uint8_t, kSize> bytes_;
};
