// The block transfer engine's changed-blocks write and the resume of a
// broken read, driven event by event against a controller's memory.
#include <gtest/gtest.h>

#include "LinkFakes.h"
#include "check/ImageCheck.h"
#include "link/Commands.h"
#include "support/PlantImage.h"

namespace {
int Address(const QByteArray &request) { return std::uint8_t(request[2]) | (std::uint8_t(request[3]) << 8); }
int Length(const QByteArray &request) { return std::uint8_t(request[1]); }
int FirstDifference(const ControllerImage &a, const ControllerImage &b) {
  for (int i = 0; i < Region::kImageSize; ++i)
    if (a.Byte(i) != b.Byte(i)) return i;
  return -1;
}

class Controller : public ::testing::Test {
 public:
  void Deliver(const QByteArray &frame) {
    engine.HandleReplyFrame(reinterpret_cast<const std::uint8_t *>(frame.constData()), int(frame.size()));
  }
  QByteArray Last() const { return fx.sent.back(); }
  // Answers the last frame as a controller holding `memory` would: a read
  // with its block, a write by storing it and ACK, the end by ACK.
  void Answer() {
    const QByteArray r = Last();
    if (r[0] == char(Command::ReadBlock)) {
      QByteArray reply = r.left(4);
      const int length = replyLength > 0 ? std::min(replyLength, Length(r)) : Length(r);
      reply[1] = char(length);
      const int address = Address(r) + replyShift;
      reply[2] = char(address & 0xFF);
      reply[3] = char(address >> 8);
      reply.append(reinterpret_cast<const char *>(memory.data()) + address, length);
      reply.append(char(BlockChecksum(reinterpret_cast<const std::uint8_t *>(reply.constData()), reply.size())));
      Deliver(reply);
    } else if (r[0] == char(Command::WriteBlock)) {
      const std::uint8_t kept = unstored >= 0 ? memory.data()[unstored] : 0;
      std::copy(r.begin() + 4, r.end(), memory.data() + Address(r));
      if (unstored >= 0) memory.data()[unstored] = kept;
      engine.HandleAck();
    } else {
      engine.HandleAck();
    }
  }
  // Answers until the engine stops; the frames sent from `first` on.
  std::vector<QByteArray> AnswerAll(std::size_t first) {
    while (engine.Running()) Answer();
    return {fx.sent.begin() + first, fx.sent.end()};
  }
  static int Count(const std::vector<QByteArray> &frames, std::uint8_t command) {
    return int(std::count_if(frames.begin(), frames.end(), [command](const QByteArray &f) { return f[0] == char(command); }));
  }

  ControllerImage memory = PlantImage();
  // A misbehaving controller: reads answered with at most replyLength bytes
  // (0: as asked) or for an address replyShift bytes on; the byte at
  // `unstored` is never written.
  int replyLength = 0;
  int replyShift = 0;
  int unstored = -1;
  RecordingEffects fx;
  BlockTransfer engine{fx};
};
}  // namespace

TEST_F(Controller, ChangedOnlyWritesAndVerifiesTheOneBlockThatDiffers) {
  ControllerImage image = memory;
  SetPlantStep(image, 5, 2, 3, 77);  // one step of machine 5's program White, resealed
  engine.SetChangedOnly(true);
  engine.Start(TransferOperation::WriteConfiguration, &image, 0, false);
  EXPECT_EQ(fx.caption, "Reading the controller's blocks...");
  const std::vector<QByteArray> frames = AnswerAll(0);
  EXPECT_EQ(Count(frames, Command::ReadBlock), 37 + 1);  // the range, then the written block's verify
  ASSERT_EQ(Count(frames, Command::WriteBlock), 1);
  const QByteArray write = *std::find_if(frames.begin(), frames.end(),
                                         [](const QByteArray &f) { return f[0] == char(Command::WriteBlock); });
  const int step = Region::MachineOffset(5) + 208 + 50 + 12;
  EXPECT_LE(Address(write), step);
  EXPECT_GT(Address(write) + Length(write), step);
  EXPECT_EQ(frames.back(), EndTransferPayload());
  EXPECT_EQ(fx.label, "Completed with success.");
  EXPECT_EQ(engine.ChangedBlockCount(), 1);
  EXPECT_EQ(engine.RangeBlockCount(), 37);
  EXPECT_TRUE(fx.log.join("").contains("Changed blocks: 1 of 37\n"));
  EXPECT_EQ(fx.caption, "Verify transfer...");
  EXPECT_EQ(fx.maximum, 0x1240 + 2 * Length(write));
  EXPECT_EQ(fx.position, fx.maximum);
  EXPECT_EQ(memory, image);
}

TEST_F(Controller, ChangedOnlyWritesNothingToAControllerThatHoldsTheImage) {
  const ControllerImage image = memory;
  engine.SetChangedOnly(true);
  engine.Start(TransferOperation::WriteMachineData, &image, 0, false);
  const std::vector<QByteArray> frames = AnswerAll(0);
  EXPECT_EQ(Count(frames, Command::WriteBlock), 0);
  // Every write ends the transfer, also one that had nothing to write.
  EXPECT_EQ(frames.back(), EndTransferPayload());
  EXPECT_EQ(engine.ChangedBlockCount(), 0);
  EXPECT_EQ(fx.label, "Completed with success.");
  EXPECT_EQ(fx.finished, 1);
}

TEST_F(Controller, ChangedOnlyWithoutVerifyEndsAfterTheWrites) {
  ControllerImage image = memory;
  SetPlantStep(image, 1, 1, 1, 9);
  SetPlantStep(image, 8, 4, 8, 9);
  engine.SetChangedOnly(true);
  engine.Start(TransferOperation::WriteConfiguration, &image, 4, false);
  engine.SetVerifyChecked(false);
  const std::vector<QByteArray> frames = AnswerAll(0);
  EXPECT_EQ(Count(frames, Command::WriteBlock), 2);
  EXPECT_EQ(Count(frames, Command::ReadBlock), 37);
  EXPECT_EQ(frames.back(), EndTransferPayload());
  EXPECT_EQ(memory, image);
}

TEST_F(Controller, BrokenReadResumesAtTheFailedBlockOfTheSameController) {
  engine.Start(TransferOperation::ReadAllData, nullptr, 0, false);
  for (int block = 0; block < 280; ++block) Answer();
  ASSERT_EQ(Address(Last()), 280 * 128);
  for (int send = 0; send < 5; ++send) engine.Timeout();  // five sends of block 281 unanswered
  ASSERT_EQ(fx.failures.size(), 1);
  EXPECT_EQ(fx.completions, 0);  // nothing reaches the image
  ASSERT_TRUE(engine.CanResume());
  EXPECT_EQ(engine.ResumePosition(), 280 * 128);

  const std::size_t before = fx.sent.size();
  engine.Resume(false);
  EXPECT_EQ(Address(Last()), 0);  // the configuration again, to be sure of it
  const std::vector<QByteArray> frames = AnswerAll(before);
  EXPECT_EQ(Count(frames, Command::ReadBlock), 37 + 8);
  EXPECT_EQ(Address(frames[36]), 0x1200);
  EXPECT_EQ(Address(frames[37]), 280 * 128);
  ASSERT_EQ(fx.completions, 1);
  EXPECT_TRUE(std::equal(fx.completed.begin(), fx.completed.end(), memory.data()));
  EXPECT_EQ(fx.position, 0x9000);
  EXPECT_FALSE(engine.CanResume());
}

TEST_F(Controller, ResumeWithAnotherControllerReadsEverythingAgain) {
  engine.Start(TransferOperation::ReadAllData, nullptr, 0, false);
  for (int block = 0; block < 100; ++block) Answer();
  engine.ConnectionLost();
  ASSERT_TRUE(engine.CanResume());
  memory.SetText(Region::kSerialNumber, Region::kSerialNumberWidth, "K750999", 7);
  const std::size_t before = fx.sent.size();
  engine.Resume(false);
  const std::vector<QByteArray> frames = AnswerAll(before);
  EXPECT_EQ(Count(frames, Command::ReadBlock), 288);
  EXPECT_TRUE(fx.log.join("").contains("The controller's configuration differs from the kept read: reading all again\n"));
  ASSERT_EQ(fx.completions, 1);
  EXPECT_TRUE(std::equal(fx.completed.begin(), fx.completed.end(), memory.data()));
}

TEST_F(Controller, KeptBlocksOfAnotherRunResumeOnlyWhenTheyFit) {
  std::vector<std::uint8_t> kept(memory.data(), memory.data() + Region::kImageSize);
  std::fill(kept.begin() + 0x4000, kept.end(), 0);  // not received yet
  engine.StartResumed(TransferOperation::ReadAllData, kept, 0x4000, false);
  const std::vector<QByteArray> frames = AnswerAll(0);
  EXPECT_EQ(Count(frames, Command::ReadBlock), 37 + (0x9000 - 0x4000) / 128);
  EXPECT_TRUE(std::equal(fx.completed.begin(), fx.completed.end(), memory.data()));

  // A position outside the range, a short buffer or a write start afresh.
  for (const auto &[size, position] : {std::pair<int, int>{Region::kImageSize, 0x9000}, {100, 0x4000}}) {
    fx.sent.clear();
    engine.StartResumed(TransferOperation::ReadAllData, std::vector<std::uint8_t>(size, 0), position, false);
    EXPECT_EQ(Address(Last()), 0);
    engine.HandleReplyFrame(nullptr, 0);
    Answer();
    EXPECT_EQ(Address(Last()), 128);  // no jump: reading on from the start
    engine.Cancel();
  }
  EXPECT_EQ(BlockTransfer::BlocksBefore(TransferOperation::ReadAllData, 280 * 128), 280);
  EXPECT_EQ(BlockTransfer::BlocksBefore(TransferOperation::WriteConfiguration, 0x1000), 32);
}

TEST_F(Controller, AFailedWriteOrAReadWithoutABlockDoesNotOfferToResume) {
  const ControllerImage image = memory;
  engine.Start(TransferOperation::WriteConfiguration, &image, 0, false);
  engine.Timeout();
  EXPECT_EQ(fx.failures.size(), 1);
  EXPECT_FALSE(engine.CanResume());
  engine.Start(TransferOperation::ReadAllData, nullptr, 0, false);
  for (int send = 0; send < 5; ++send) engine.Timeout();
  EXPECT_EQ(fx.failures.size(), 2);
  EXPECT_FALSE(engine.CanResume());
}

// A reply of other than the block asked for is a failed read wherever a
// block is read: the request is repeated, and after five sends the
// operation fails; nothing is reported as done.
TEST_F(Controller, RepliesOfAnotherLengthOrAddressFailEveryRead) {
  ControllerImage image = memory;
  SetPlantStep(image, 5, 2, 3, 77);
  const int step = FirstDifference(image, memory);
  const struct {
    const char *what;
    TransferOperation op;
    bool changedOnly;
    int length, shift;
  } cases[] = {
      {"read all, 8 of 128 bytes", TransferOperation::ReadAllData, false, 8, 0},
      {"read all, the next address", TransferOperation::ReadAllData, false, 0, 128},
      {"configuration read, 8 bytes", TransferOperation::ReadConfiguration, false, 8, 0},
      {"changed-only, 8 bytes", TransferOperation::WriteConfiguration, true, 8, 0},
      {"verify of a write, 8 bytes", TransferOperation::WriteConfiguration, false, 8, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fx = RecordingEffects();
    replyLength = c.length;
    replyShift = c.shift;
    unstored = step;  // the controller does not keep the changed byte
    engine.SetChangedOnly(c.changedOnly);
    engine.Start(c.op, &image, 0, false);
    for (int i = 0; i < 2000 && engine.Running(); ++i) {
      const std::size_t sent = fx.sent.size();
      Answer();
      if (engine.Running() && fx.sent.size() == sent) engine.Timeout();
    }
    EXPECT_FALSE(engine.Running());
    ASSERT_EQ(fx.failures.size(), 1);
    EXPECT_TRUE(fx.failures[0].startsWith("Timeout: No response from MainUnit."));
    EXPECT_NE(fx.label, "Completed with success.");
    EXPECT_EQ(fx.completions, 0);
    EXPECT_TRUE(fx.log.join("").contains("Communication error"));
  }
}

// A byte the controller does not store is found by every verify, the
// changed-blocks write included.
TEST_F(Controller, AByteNotStoredFailsTheVerifyOfEveryWrite) {
  ControllerImage image = memory;
  SetPlantStep(image, 5, 2, 3, 77);
  const int step = FirstDifference(image, memory);
  ASSERT_GT(step, 0);
  for (const bool changedOnly : {false, true}) {
    SCOPED_TRACE(changedOnly ? "changed only" : "whole range");
    fx = RecordingEffects();
    memory = PlantImage();
    unstored = step;
    engine.SetChangedOnly(changedOnly);
    engine.Start(TransferOperation::WriteConfiguration, &image, 0, false);
    AnswerAll(0);
    EXPECT_EQ(fx.label, QString::asprintf("Verify error at addrss: %i", step));
  }
}

// The controller's configuration changes between the broken read and its
// resume (a pump calibrated, a flush time set): the resumed read holds the
// new values wherever they are, never the kept old ones.
TEST_F(Controller, ResumeReadsTheConfigurationAfresh) {
  for (const int address : {0x0100, 0x0FC0, 0x1270}) {
    SCOPED_TRACE(address);
    fx = RecordingEffects();
    memory = PlantImage();
    engine.Start(TransferOperation::ReadAllData, nullptr, 0, false);
    for (int block = 0; block < 200; ++block) Answer();
    engine.ConnectionLost();
    ASSERT_TRUE(engine.CanResume());
    memory.data()[address] ^= 0x5A;
    engine.Resume(false);
    AnswerAll(0);
    ASSERT_EQ(fx.completions, 1);
    EXPECT_TRUE(std::equal(fx.completed.begin(), fx.completed.end(), memory.data()));
    EXPECT_TRUE(fx.log.join("").contains("differs from the kept read"));
  }
}

// A resume that breaks while the configuration is read again keeps the
// earlier kept point: a later resume still goes on from there.
TEST_F(Controller, AResumeBrokenWhileCheckingKeepsThePoint) {
  engine.Start(TransferOperation::ReadAllData, nullptr, 0, false);
  for (int block = 0; block < 200; ++block) Answer();
  engine.ConnectionLost();
  const int point = engine.ResumePosition();
  engine.Resume(false);
  for (int block = 0; block < 10; ++block) Answer();
  engine.ConnectionLost();
  ASSERT_TRUE(engine.CanResume());
  EXPECT_EQ(engine.ResumePosition(), point);
  engine.Resume(false);
  AnswerAll(0);
  ASSERT_EQ(fx.completions, 1);
  EXPECT_TRUE(std::equal(fx.completed.begin(), fx.completed.end(), memory.data()));
}
