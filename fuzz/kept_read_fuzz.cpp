// The kept-read file on arbitrary bytes: a file that decodes encodes back
// to itself, and the transfer engine resumed from it stays inside its
// buffer and completes only with every block read from the controller.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzDoubles.h"
#include "image/ControllerImage.h"
#include "link/BlockTransfer.h"
#include "link/Commands.h"
#include "link/Frame.h"
#include "link/KeptRead.h"

namespace {
void Resume(const KeptRead &kept) {
  // A controller whose memory is all 0xA5, answering each request at once.
  CheckingEffects fx;
  BlockTransfer engine(fx);
  engine.StartResumed(TransferOperation::ReadAllData, kept.buffer, kept.position, false);
  for (int i = 0; i < 400 && engine.Running(); ++i) {
    if (fx.last.size() != 4 || fx.last[0] != Command::ReadBlock) __builtin_trap();
    const int length = fx.last[1], address = fx.last[2] | (fx.last[3] << 8);
    if (address + length > Region::kImageSize) __builtin_trap();
    std::vector<std::uint8_t> reply(fx.last.begin(), fx.last.end());
    reply.insert(reply.end(), std::size_t(length), 0xA5);
    reply.push_back(BlockChecksum(reply.data(), int(reply.size())));
    engine.HandleReplyFrame(reply.data(), int(reply.size()));
  }
  if (engine.Running()) __builtin_trap();
  // The configuration always comes from the controller.
  if (fx.completed.size() != std::size_t(Region::kImageSize)) __builtin_trap();
  for (int a = 0; a < 0x1280; ++a)
    if (fx.completed[std::size_t(a)] != 0xA5) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  KeptRead kept;
  if (DecodeKeptRead(bytes, kept)) {
    if (EncodeKeptRead(kept) != bytes) __builtin_trap();
    if (kept.buffer.size() != std::size_t(Region::kImageSize)) __builtin_trap();
    KeptReadRefusal(kept, "sim", 1800000000);
    if (!kept.Complete()) Resume(kept);
  }
  // The input as the buffer and position of a sealed file, so that the
  // engine sees every position, not only those a forged sum lets through.
  if (size >= 4) {
    KeptRead made;
    made.position = int((data[0] | (data[1] << 8)) % (Region::kImageSize + 1));
    made.buffer.assign(std::size_t(Region::kImageSize), 0);
    for (std::size_t i = 4; i < size && i - 4 < made.buffer.size(); ++i) made.buffer[i - 4] = data[i];
    made.connection = QString::fromLatin1(reinterpret_cast<const char *>(data + 2), 2);
    KeptRead back;
    if (DecodeKeptRead(EncodeKeptRead(made), back) != (made.position > 0)) __builtin_trap();
    if (made.position > 0 && !made.Complete()) Resume(made);
  }
  return 0;
}
