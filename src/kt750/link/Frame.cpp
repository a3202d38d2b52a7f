/*
 * Wraps payloads in escaped STX…ETX frames carrying the block checksum, and checks the sum of
 * received frames.
 */
#include "link/Frame.h"

#include "image/ControllerImage.h"

bool NeedsEscape(std::uint8_t b) {
  return b == LinkByte::STX || b == LinkByte::ETX || b == LinkByte::ACK || b == LinkByte::DLE ||
         b == LinkByte::NAK;
}

QByteArray EncodeFrame(const std::uint8_t *payload, int n) {
  QByteArray frame;
  // A negative or oversized length, or null bytes for a non-empty payload, give an empty frame.
  if (n < 0 || n > kMaxFramePayload || (n > 0 && !payload)) return frame;
  // Worst case every byte is escaped: STX, 2n payload bytes, an escaped checksum pair and ETX make
  // 2n + 4.
  frame.reserve(2 * n + 4);
  frame.append(char(LinkByte::STX));
  for (int i = 0; i < n; ++i) {
    const std::uint8_t c = payload[i];
    if (NeedsEscape(c)) frame.append(char(LinkByte::DLE));
    frame.append(char(c));
  }
  // Frames carry the same checksum as the image's blocks.
  const std::uint8_t k = n > 0 ? BlockChecksum(payload, static_cast<std::size_t>(n)) : 0xFF;
  if (NeedsEscape(k)) frame.append(char(LinkByte::DLE));
  frame.append(char(k));
  frame.append(char(LinkByte::ETX));
  return frame;
}

bool FrameSumValid(const std::uint8_t *bytes, int n) {
  if (n <= 0 || !bytes) return false;
  return BlockChecksum(bytes, static_cast<std::size_t>(n)) == 0;
}
