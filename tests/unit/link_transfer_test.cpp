// The block transfer engine, driven event by event without timers or a port.
#include <gtest/gtest.h>

#include <functional>

#include "LinkFakes.h"
#include "check/ImageCheck.h"
#include "link/Commands.h"
#include "link/Frame.h"

namespace {
// The reply frame (payload and checksum) a controller gives to a read.
QByteArray ReplyTo(const QByteArray &request, const ControllerImage &memory) {
  // A request is laid out as command, length, address low byte, address high byte. Casting to
  // uint8_t keeps a length of 0x80 at 128 instead of a negative value.
  const int length = std::uint8_t(request[1]);
  const int address = std::uint8_t(request[2]) | (std::uint8_t(request[3]) << 8);
  // The reply echoes those four bytes, appends length bytes of memory from the address, and ends
  // with BlockChecksum over all of them. It has no start, end or escape bytes, which is the form
  // HandleReplyFrame receives.
  QByteArray r = request.left(4);
  r.append(reinterpret_cast<const char *>(memory.data()) + address, length);
  r.append(char(BlockChecksum(reinterpret_cast<const std::uint8_t *>(r.constData()), r.size())));
  return r;
}

// Same little-endian reading as ReplyTo: bytes 00 02 give 0x0200.
int Address(const QByteArray &request) {
  return std::uint8_t(request[2]) | (std::uint8_t(request[3]) << 8);
}
int Length(const QByteArray &request) { return std::uint8_t(request[1]); }

class TransferTest : public ::testing::Test {
 public:
  void SetUp() override {
    ResetImage(image);
    // The pattern i*7 + (i >> 8) differs from block to block, so data copied from the wrong
    // address would not compare equal.
    for (int i = 0; i < ControllerImage::kSize; ++i) memory.data()[i] = std::uint8_t(i * 7 + (i >> 8));
  }
  void Deliver(const QByteArray &frame) {
    engine.HandleReplyFrame(reinterpret_cast<const std::uint8_t *>(frame.constData()), int(frame.size()));
  }
  // Answers the last request from `memory`.
  void Answer() { Deliver(ReplyTo(fx.sent.back(), memory)); }
  // Answers every request until the engine stops asking; returns the count.
  int AnswerAll() {
    int n = 0;
    // The loop stops when the engine ends, or when its last send is not a read, such as the
    // EndTransfer after a verify pass, which waits for an ACK and not for a reply.
    while (engine.Running() && fx.sent.back()[0] == char(Command::ReadBlock)) {
      Answer();
      ++n;
    }
    return n;
  }

  ControllerImage image;
  ControllerImage memory;
  RecordingEffects fx;
  BlockTransfer engine{fx};
};

// The configuration spans 0x0040 to 0x1280. It goes as 31 blocks of 128 up to 0x0FC0, then one
// block of 64 so that no block crosses 0x1000, then five blocks from 0x1000 to 0x1200. That is 37
// blocks and 0x1240 bytes.
TEST_F(TransferTest, WriteConfigurationSends37BlocksThenVerifiesThenEnds) {
  engine.Start(TransferOperation::WriteConfiguration, &image, 0, false);
  EXPECT_EQ(fx.purges, 1);
  EXPECT_EQ(fx.caption, "Writing Configuration...");
  EXPECT_TRUE(fx.verifyChecked);
  EXPECT_FALSE(fx.verifyEnabled);  // only the maker may switch it off
  // The progress maximum is doubled because verify is forced on, so the read-back counts as much
  // as the writes.
  EXPECT_EQ(fx.maximum, 2 * 0x1240);
  while (fx.sent.back()[0] == char(Command::WriteBlock)) engine.HandleAck();
  ASSERT_EQ(fx.sent.size(), 38u);  // 37 writes, then the first read-back
  std::vector<std::pair<int, int>> blocks;
  for (int i = 0; i < 37; ++i) {
    const QByteArray &w = fx.sent[i];
    blocks.push_back({Address(w), Length(w)});
    EXPECT_EQ(w.size(), 4 + Length(w));
    EXPECT_EQ(w.mid(4), QByteArray(reinterpret_cast<const char *>(image.data()) + Address(w), Length(w)));
  }
  EXPECT_EQ(blocks[0], std::make_pair(0x0040, 128));
  EXPECT_EQ(blocks[30], std::make_pair(0x0F40, 128));
  EXPECT_EQ(blocks[31], std::make_pair(0x0FC0, 64));
  EXPECT_EQ(blocks[32], std::make_pair(0x1000, 128));
  EXPECT_EQ(blocks[36], std::make_pair(0x1200, 128));
  EXPECT_EQ(fx.caption, "Verify transfer...");
  // The writes make up 0x1240 of the 2 × 0x1240 of progress.
  EXPECT_EQ(fx.label, "50 %");

  memory = image;  // the controller now holds what was written
  EXPECT_EQ(AnswerAll(), 37);
  EXPECT_EQ(fx.sent.back(), EndTransferPayload());
  EXPECT_TRUE(fx.timerRunning);  // the end is guarded by the timeout too
  EXPECT_EQ(fx.label, "100 %");
  EXPECT_EQ(fx.finished, 0);  // not complete before the ACK to EndTransfer
  EXPECT_TRUE(fx.log.last().endsWith("> Completed with success.\n"));
  engine.HandleAck();
  EXPECT_EQ(fx.label, "Completed with success.");
  EXPECT_EQ(fx.finished, 1);
  EXPECT_FALSE(engine.Running());
  // A write hands no data back, so nothing reaches the completion callback.
  EXPECT_EQ(fx.completions, 0);
}

// Both operations let the user switch verify off. With it off, the last write's ACK is followed
// directly by EndTransfer.
TEST_F(TransferTest, WriteRangesAndBlockLengths) {
  struct Case {
    TransferOperation op;
    int blocks;
    int first;
    int last;
  };
  // SystemSetup: 32 × 128 bytes from 0x0000 end at 0x1000. MachineData: (0x0E80 − 0x0200) / 0x80 +
  // 1 = 26 blocks, ending at 0x0F00.
  const Case cases[] = {
      {TransferOperation::WriteSystemSetup, 32, 0x0000, 0x0F80},  // ends exactly at 0x1000
      {TransferOperation::WriteMachineData, 26, 0x0200, 0x0E80},
  };
  for (const Case &c : cases) {
    RecordingEffects f;
    BlockTransfer e{f};
    e.Start(c.op, &image, 4, false);
    EXPECT_TRUE(f.verifyEnabled);
    e.SetVerifyChecked(false);
    while (f.sent.back()[0] == char(Command::WriteBlock)) e.HandleAck();
    EXPECT_EQ(int(f.sent.size()), c.blocks + 1);
    EXPECT_EQ(Address(f.sent.front()), c.first);
    EXPECT_EQ(Address(f.sent[c.blocks - 1]), c.last);
    EXPECT_EQ(f.sent.back(), EndTransferPayload());  // no verify pass
    EXPECT_EQ(f.label, "100 %");
  }
}

// Each answered request moves on to the next block. After 288 answers the whole buffer, equal to
// memory, is handed over exactly once.
TEST_F(TransferTest, ReadAllSends288RequestsAndHandsOverTheBuffer) {
  engine.Start(TransferOperation::ReadAllData, nullptr, 0, false);
  EXPECT_EQ(fx.purges, 0);
  EXPECT_FALSE(fx.verifyChecked);
  EXPECT_TRUE(fx.verifyEnabled);
  // On a direct line a reply must come within 500 ms.
  EXPECT_EQ(fx.timeoutMs, 500);
  EXPECT_EQ(AnswerAll(), 288);
  EXPECT_EQ(fx.sent.size(), 288u);
  EXPECT_EQ(fx.label, "Completed with success.");
  EXPECT_EQ(fx.retransmits, 0);
  ASSERT_EQ(fx.completions, 1);
  EXPECT_EQ(fx.completedOp, TransferOperation::ReadAllData);
  EXPECT_TRUE(std::equal(fx.completed.begin(), fx.completed.end(), memory.data()));
  EXPECT_EQ(fx.log.first(), " 0.0 ( 0.0)> Reading Configuration and Data log...\n");
}

TEST_F(TransferTest, OldReplyIsLoggedAndLeavesTheTimeoutRunning) {
  // The last argument marks the link as a modem link, which raises the reply timeout to 8000 ms.
  engine.Start(TransferOperation::ReadAllData, nullptr, 0, true);
  EXPECT_EQ(fx.timeoutMs, 8000);  // over the modem
  Answer();
  const QByteArray second = ReplyTo(fx.sent.back(), memory);
  Deliver(second);
  ASSERT_EQ(Address(fx.sent.back()), 0x100);
  const std::size_t sends = fx.sent.size();
  // While 0x0100 is expected, a reply for the block before it is only logged, with the received
  // value first and the expected one second. It neither resends nor restarts the wait.
  Deliver(second);  // the reply for 0x0080 again
  EXPECT_EQ(fx.log.last(), " 0.0 ( 0.0)> Ignore old, address=80 100, Len=80 80\n");
  EXPECT_EQ(fx.sent.size(), sends);
  EXPECT_TRUE(fx.timerRunning);
  // This three-byte frame sums to 0xFF but is too short for a reply. Its bytes show up as Len FF
  // and address FD in the log line.
  Deliver(Hex("03ff") + QByteArray(1, char(0xFF - 0x03 - 0xFF)));  // too short
  EXPECT_TRUE(fx.log.last().contains("To short, address=FD 100, Len=FF 80"));
  EXPECT_TRUE(fx.timerRunning);
  // The outstanding request is repeated when its time is up.
  engine.Timeout();
  EXPECT_EQ(fx.sent.size(), sends + 1);
  EXPECT_EQ(fx.sent.back(), fx.sent[sends - 1]);
}

// Each fault hits the second request, the one for 0x0080, so the third send must repeat it with
// one retransmit counted. The remaining 287 answers must still complete the read.
TEST_F(TransferTest, FaultyRepliesAreRetriedAndCounted) {
  struct Case {
    const char *name;
    std::function<void(TransferTest &)> fault;
    const char *logged;
  };
  const Case cases[] = {
      {"bad checksum",
       [](TransferTest &t) {
         QByteArray r = ReplyTo(t.fx.sent.back(), t.memory);
         // Changing one data byte breaks only the checksum.
         r[10] = char(r[10] + 1);
         t.Deliver(r);
       },
       "Checksum error, address=80 80, Len=80 80\n"},
      {"wrong address",
       [](TransferTest &t) {
         QByteArray req = t.fx.sent.back();
         // This reply is well formed, but for 0x0200 instead of the 0x0080 that was asked for.
         req[2] = char(0x00);
         req[3] = char(0x02);
         t.Deliver(ReplyTo(req, t.memory));
       },
       "Communication error, address=200 80, Len=80 80\n"},
      {"wrong length byte",
       [](TransferTest &t) {
         QByteArray r = ReplyTo(t.fx.sent.back(), t.memory);
         // The length drops by one and the checksum rises by one, so the byte sum stays 0xFF and
         // only the length mismatch can be detected.
         r[1] = char(0x7F);
         r[r.size() - 1] = char(r[r.size() - 1] + 1);
         t.Deliver(r);
       },
       "Communication error, address=80 80, Len=7F 80\n"},
      {"more data than asked for",
       [](TransferTest &t) {
         QByteArray req = t.fx.sent.back();
         // ReplyTo is asked for 0x90 bytes, so both the echoed length and the data exceed the 0x80
         // requested.
         req[1] = char(0x90);
         t.Deliver(ReplyTo(req, t.memory));
       },
       "Communication error, address=80 80, Len=90 80\n"},
      {"no data", [](TransferTest &t) { t.Deliver(Hex("0300800000") + QByteArray(1, char(0x7C))); },
       "Communication error, address=80 80, Len=0 80\n"},
      {"timeout", [](TransferTest &t) { t.engine.Timeout(); }, "Timeout, address=80, Len=80\n"},
      {"unexpected ACK", [](TransferTest &t) { t.engine.HandleAck(); }, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Only the effects are replaced and the engine is reused, so each Start must begin a fresh
    // transfer.
    fx = RecordingEffects();
    engine.Start(TransferOperation::ReadAllData, nullptr, 0, false);
    Answer();
    const QByteArray request = fx.sent.back();
    c.fault(*this);
    // The three sends are the first request, the second one, and the repeat of the second.
    ASSERT_EQ(fx.sent.size(), 3u);
    EXPECT_EQ(fx.sent.back(), request);
    EXPECT_EQ(fx.retransmits, 1);
    EXPECT_TRUE(fx.timerRunning);
    if (c.logged) {
      EXPECT_TRUE(fx.log.last().endsWith(c.logged)) << fx.log.last().toStdString();
    }
    // 288 blocks minus the one answered before the fault.
    EXPECT_EQ(AnswerAll(), 287);
    EXPECT_EQ(fx.label, "Completed with success.");
    EXPECT_TRUE(std::equal(fx.completed.begin(), fx.completed.end(), memory.data()));
  }
}

// Start sends once and four timeouts resend, which makes five sends. The fifth timeout fails the
// transfer instead of sending a sixth time.
TEST_F(TransferTest, FifthFailedSendEndsWithTheTimeoutText) {
  engine.Start(TransferOperation::ReadErrorLog, nullptr, 0, false);
  for (int i = 0; i < 4; ++i) engine.Timeout();
  EXPECT_EQ(fx.sent.size(), 5u);
  EXPECT_TRUE(fx.failures.isEmpty());
  engine.Timeout();
  EXPECT_EQ(fx.sent.size(), 5u);  // at most five sends of one block
  EXPECT_EQ(fx.failures, QStringList{TransferText::kTimeout});
  EXPECT_FALSE(engine.Running());
  // Nothing after the end: no late send, no timeout started.
  Deliver(ReplyTo(fx.sent.back(), memory));
  engine.HandleNak();
  EXPECT_EQ(fx.sent.size(), 5u);
  EXPECT_FALSE(fx.timerRunning);
  EXPECT_EQ(fx.completions, 0);
}

// A write that misses its ACK fails at once with no resend. The two sends are the first write and
// the one sent after its ACK.
TEST_F(TransferTest, TimeoutOfAWriteOrOfTheEndFails) {
  engine.Start(TransferOperation::WriteConfiguration, &image, 0, false);
  engine.HandleAck();
  engine.Timeout();
  EXPECT_EQ(fx.failures, QStringList{TransferText::kTimeout});
  EXPECT_EQ(fx.sent.size(), 2u);

  // After a verified write the last request was a read, yet a missing ACK
  // to EndTransfer ends the operation instead of repeating that read.
  RecordingEffects f;
  BlockTransfer e{f};
  e.Start(TransferOperation::WriteMachineData, &image, 0, false);
  while (f.sent.back()[0] == char(Command::WriteBlock)) e.HandleAck();
  while (e.Running() && f.sent.back()[0] == char(Command::ReadBlock)) {
    const QByteArray r = ReplyTo(f.sent.back(), image);
    e.HandleReplyFrame(reinterpret_cast<const std::uint8_t *>(r.constData()), int(r.size()));
  }
  ASSERT_EQ(f.sent.back(), EndTransferPayload());
  const std::size_t sends = f.sent.size();
  e.Timeout();
  EXPECT_EQ(f.failures, QStringList{TransferText::kTimeout});
  EXPECT_EQ(f.sent.size(), sends);
}

// A NAK to a write ends the operation with "Data error!", marks it finished and stops the timer.
TEST_F(TransferTest, NakEndsWithDataError) {
  engine.Start(TransferOperation::WriteConfiguration, &image, 0, false);
  engine.HandleAck();
  engine.HandleNak();
  EXPECT_EQ(fx.label, "Data error!");
  EXPECT_EQ(fx.finished, 1);
  EXPECT_FALSE(fx.timerRunning);
  engine.HandleAck();  // a late ACK changes nothing
  EXPECT_EQ(fx.sent.size(), 2u);
  EXPECT_EQ(fx.label, "Data error!");
}

// The error log is 768 bytes, read as six blocks, and verify doubles the maximum. After the read
// pass, the verify pass starts again at 0x1300.
TEST_F(TransferTest, VerifyMismatchNamesTheAddressAndEndsTheOperation) {
  engine.Start(TransferOperation::ReadErrorLog, nullptr, 0, false);
  engine.SetVerifyChecked(true);
  EXPECT_EQ(fx.maximum, 2 * 768);
  for (int i = 0; i < 6; ++i) Answer();  // the read pass
  EXPECT_EQ(fx.caption, "Verify data transfer...");
  EXPECT_FALSE(fx.verifyEnabled);
  EXPECT_EQ(fx.label, "50 %");
  Answer();  // 0x1300 matches
  // 0x1380 + 72 = 0x13C8, which the label shows in decimal as 5064.
  memory.SetByte(0x1380 + 72, memory.Byte(0x1380 + 72) ^ 1);
  const QByteArray request = fx.sent.back();
  Answer();
  // The label text is expected exactly as shown, misspelling included.
  EXPECT_EQ(fx.label, "Verify error at addrss: 5064");
  EXPECT_EQ(fx.finished, 1);
  EXPECT_EQ(fx.completions, 0);
  EXPECT_FALSE(engine.Running());
  Deliver(ReplyTo(request, memory));  // the same reply again is not compared again
  EXPECT_EQ(fx.label, "Verify error at addrss: 5064");
}

// The read takes six reads and six verify reads.
TEST_F(TransferTest, VerifiedErrorLogReadCompletesAfterBothPasses) {
  engine.Start(TransferOperation::ReadErrorLog, nullptr, 0, false);
  engine.SetVerifyChecked(true);
  EXPECT_EQ(AnswerAll(), 12);
  EXPECT_EQ(fx.label, "Completed with success.");
  EXPECT_EQ(fx.completions, 1);
  EXPECT_EQ(fx.completedOp, TransferOperation::ReadErrorLog);
  engine.SetVerifyChecked(false);
  // Changing the verify box after the end still resets the progress maximum to the single pass.
  EXPECT_EQ(fx.maximum, 768);
}

// The first request plus 100 answered ones make 101 sends. After Cancel, neither a reply nor a
// timeout sends anything more.
TEST_F(TransferTest, CancelStopsEverythingAndHandsNothingOver) {
  engine.Start(TransferOperation::ReadAllData, nullptr, 0, false);
  for (int i = 0; i < 100; ++i) Answer();
  engine.Cancel();
  EXPECT_FALSE(fx.timerRunning);
  Answer();
  engine.Timeout();
  EXPECT_EQ(fx.sent.size(), 101u);
  EXPECT_EQ(fx.completions, 0);
}

// Each Tick adds 0.1 s. The first number in a log line is the current time and the one in brackets
// is the time of the send that timed out, so the resend at 0.7 appears as (0.7) at 1.2.
TEST_F(TransferTest, LogLinesCarryTheTickAndSendTick) {
  engine.Start(TransferOperation::ReadAllData, nullptr, 0, false);
  for (int i = 0; i < 7; ++i) engine.Tick();
  engine.Timeout();  // resent at 0.7 s
  for (int i = 0; i < 5; ++i) engine.Tick();
  engine.Timeout();
  EXPECT_EQ(fx.log[1], " 0.7 ( 0.0)> Timeout, address=0, Len=80\n");
  EXPECT_EQ(fx.log[2], " 1.2 ( 0.7)> Timeout, address=0, Len=80\n");
}

// A read reply is ignored while the write to 0x0040 waits for its ACK. The ACK then moves on to
// the block at 0x00C0.
TEST_F(TransferTest, BlockDataWhileWritingIsIgnoredAndTheWriteStaysGuarded) {
  engine.Start(TransferOperation::WriteConfiguration, &image, 0, false);
  Deliver(ReplyTo(ReadBlockPayload(128, 0x40), memory));
  EXPECT_TRUE(fx.timerRunning);
  EXPECT_EQ(fx.sent.size(), 1u);
  engine.HandleAck();
  EXPECT_EQ(Address(fx.sent.back()), 0xC0);
}
}  // namespace
