// The image compare on two images made from arbitrary bytes: every field
// reader and summary stays inside the images, every difference lies in the
// compared range, and an image compared with itself shows nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compare/ImageCompare.h"
#include "check/ImageCheck.h"

namespace {
// Lays runs of (offset high, offset low, length, bytes...) over the image.
std::size_t Overlay(ControllerImage &image, const std::uint8_t *data, std::size_t size, std::size_t runs) {
  std::size_t i = 0;
  for (std::size_t r = 0; r < runs && i + 3 <= size; ++r) {
    const int offset = ((data[i] << 8) | data[i + 1]) % Region::kImageSize;
    std::size_t length = data[i + 2];
    i += 3;
    length = std::min({length, size - i, std::size_t(Region::kImageSize - offset)});
    std::memcpy(image.data() + offset, data + i, length);
    i += length;
  }
  return i;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 5) return 0;
  // Header: the number of runs for the first image, and the range.
  const std::size_t runsMine = data[0] % 8;
  const int start = ((data[1] << 8) | data[2]) % (Region::kImageSize + 1);
  const int end = data[3] & 1 ? Region::kImageSize : ((data[3] << 8) | data[4]) % (Region::kImageSize + 1);
  data += 5;
  size -= 5;
  ControllerImage mine, other;
  ResetImage(mine);
  const std::size_t used = Overlay(mine, data, size, runsMine);
  other = mine;
  Overlay(other, data + used, size - used, 64);
  const std::vector<ImageDifference> differences = CompareImages(mine, other, start, end);
  for (const ImageDifference &d : differences) {
    if (d.address < start || d.address + d.length > end || d.length <= 0) __builtin_trap();
    if (DifferenceLine(d).contains('\n')) __builtin_trap();
  }
  if (!CompareImages(other, other, start, end).empty()) __builtin_trap();
  const bool same = start >= end || std::memcmp(mine.data() + start, other.data() + start, end - start) == 0;
  if (same != differences.empty()) __builtin_trap();
  return 0;
}
