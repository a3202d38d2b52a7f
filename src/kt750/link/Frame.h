#pragma once
// Frames on the serial line: STX, the payload with DLE before each special
// byte, the checksum (escaped the same way), ETX.
#include <QByteArray>
#include <cstdint>

namespace LinkByte {
constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t ETX = 0x03;
constexpr std::uint8_t ACK = 0x06;
constexpr std::uint8_t DLE = 0x10;
constexpr std::uint8_t NAK = 0x15;
constexpr std::uint8_t LF = 0x0A;
}  // namespace LinkByte

// The longest payload a frame buffer of 300 bytes can hold.
constexpr int kMaxFramePayload = 148;

// True for the five bytes that are sent with a DLE before them.
bool NeedsEscape(std::uint8_t b);
// The encoded frame of an n-byte payload (n at most kMaxFramePayload; a
// longer payload gives an empty frame).
QByteArray EncodeFrame(const std::uint8_t *payload, int n);
inline QByteArray EncodeFrame(const QByteArray &payload) {
  return EncodeFrame(reinterpret_cast<const std::uint8_t *>(payload.constData()), int(payload.size()));
}
// A received frame (payload and checksum byte) is valid when its bytes add up
// to 0xFF modulo 256.
bool FrameSumValid(const std::uint8_t *bytes, int n);
