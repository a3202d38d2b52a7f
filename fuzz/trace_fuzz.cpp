// The serial trace's decoder on arbitrary bytes in both directions: frames
// split anywhere, escapes, stray ACK/NAK and text, written to /dev/null.
// The bytes must pass through unchanged, and every frame summary is safe.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <deque>

#include "FuzzDoubles.h"
#include "link/Frame.h"
#include "link/TracingDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > 0) FrameSummary(data + 1, int(size - 1), (data[0] & 1) != 0);
  MemoryLine loop;
  TracingDevice trace(&loop);
  qint64 now = 0;
  trace.clockNs = [&now] { return now += 1000; };
  if (!trace.StartTrace("/dev/null", true, nullptr)) return 0;
  trace.Open(nullptr);
  // Each chunk: a header byte (direction, length), then its bytes.
  std::size_t i = 0;
  std::deque<std::uint8_t> sent, received;
  while (i < size) {
    const std::uint8_t header = data[i++];
    const std::size_t n = std::min<std::size_t>(header >> 1, size - i);
    if (header & 1) {
      trace.Write(data + i, int(n));
      sent.insert(sent.end(), data + i, data + i + n);
    } else {
      loop.input.insert(loop.input.end(), data + i, data + i + n);
      while (trace.InputCount() > 0) received.push_back(trace.ReadByte());
    }
    i += n;
  }
  if (loop.written != sent) __builtin_trap();
  trace.Close();
  trace.StopTrace();
  return 0;
}
