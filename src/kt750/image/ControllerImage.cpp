/*
 * Implements bounded field access over the fixed-size image. Each accessor checks its span with
 * InRange first, so an out-of-range read gives 0 or an empty string and an out-of-range write is
 * dropped. Big- and little-endian 16-bit fields, Windows-1252 text fields and checksummed blocks
 * all rest on that check, and SealBlock and BlockValid share BlockChecksum.
 */
#include "image/ControllerImage.h"

#include <cstring>

#include "image/Cp1252.h"

const std::uint8_t kHeaderMagic[Region::kHeaderSize] = {'K', 'T', '7', '5', '0', 0, 0, 0, 1};

// Only the low byte of the sum counts. For example, bytes 0x10 and 0x20 sum to 0x30, which gives
// 0xCF; that block with 0xCF appended then sums to 0xFF and checks to 0.
std::uint8_t BlockChecksum(const std::uint8_t *data, std::size_t n) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += data[i];
  return static_cast<std::uint8_t>(0xFF - (sum & 0xFF));
}

std::uint8_t ControllerImage::Byte(int offset) const {
  return InRange(offset, 1) ? bytes_[offset] : 0;
}

void ControllerImage::SetByte(int offset, std::uint8_t value) {
  if (InRange(offset, 1)) bytes_[offset] = value;
}

std::uint16_t ControllerImage::Be16(int offset) const {
  if (!InRange(offset, 2)) return 0;
  return static_cast<std::uint16_t>(bytes_[offset] << 8 | bytes_[offset + 1]);
}

void ControllerImage::SetBe16(int offset, std::uint16_t value) {
  if (!InRange(offset, 2)) return;
  bytes_[offset] = static_cast<std::uint8_t>(value >> 8);
  bytes_[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

std::uint16_t ControllerImage::Le16(int offset) const {
  if (!InRange(offset, 2)) return 0;
  return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
}

void ControllerImage::SetLe16(int offset, std::uint16_t value) {
  if (!InRange(offset, 2)) return;
  bytes_[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

QString ControllerImage::Text(int offset, int width) const {
  if (!InRange(offset, width)) return QString();
  int n = 0;
  while (n < width && bytes_[offset + n] != 0) ++n;
  return FromCp1252(QByteArray(reinterpret_cast<const char *>(&bytes_[offset]), n));
}

void ControllerImage::SetText(int offset, int width, const QString &text, int maxChars) {
  if (!InRange(offset, width) || width <= 0) return;
  QByteArray enc = ToCp1252(text);
  int n = enc.size();
  if (n > maxChars) n = maxChars;
  // For example, width 8 and maxChars 10 with a ten-character text keep 7 bytes, which leaves room
  // for the terminator.
  if (n > width - 1) n = width - 1;
  if (n < 0) n = 0;
  // The whole field is zeroed first, so no tail of a longer earlier text survives.
  std::memset(&bytes_[offset], 0, width);
  std::memcpy(&bytes_[offset], enc.constData(), n);
}

void ControllerImage::Fill(int offset, int length, std::uint8_t value) {
  if (InRange(offset, length)) std::memset(&bytes_[offset], value, length);
}

void ControllerImage::CopyFrom(int destOffset, const ControllerImage &src, int srcOffset,
                               int length) {
  if (!InRange(destOffset, length) || !src.InRange(srcOffset, length)) return;
  // memmove allows the two spans to overlap when src is this same image.
  std::memmove(&bytes_[destOffset], &src.bytes_[srcOffset], length);
}

bool ControllerImage::BlockValid(int offset, int length) const {
  return InRange(offset, length) && length > 0 && BlockChecksum(&bytes_[offset], length) == 0;
}

void ControllerImage::SealBlock(int offset, int length) {
  if (!InRange(offset, length) || length <= 0) return;
  // The checksum byte is cleared first so that its old value does not enter the new sum.
  bytes_[offset + length - 1] = 0;
  bytes_[offset + length - 1] = BlockChecksum(&bytes_[offset], length);
}
