// The data log deletion handshake, driven without timers.
#include <gtest/gtest.h>

#include <vector>

#include "link/Commands.h"
#include "logs/DataLogDeletion.h"

namespace {
// Test double that records every effect. `running` models the supervision timer: StartTimeout sets
// it and StopTimeout clears it, so a test can tell whether the deletion left the timer armed.
struct RecordingEffects : DataLogDeletionEffects {
  void SendFrame(const QByteArray &payload) override { sent.push_back(payload); }
  void StartTimeout(int ms) override { timeouts.push_back(ms);
    running = true;
   }
  void StopTimeout() override { running = false; }
  void DeletionProgress(int position) override { progress.push_back(position); }
  void DeletionCompleted() override { ++completed; }
  void DeletionTimedOut() override { ++timedOut; }

  std::vector<QByteArray> sent;
  std::vector<int> timeouts;
  std::vector<int> progress;
  bool running = false;
  int completed = 0;
  int timedOut = 0;
};

// Reads bytes 2 and 3 of a sent command as a little-endian 16-bit key; bytes EF BE give 0xBEEF.
std::uint16_t KeyOf(const QByteArray &payload) {
  return std::uint16_t(std::uint8_t(payload[2]) | std::uint8_t(payload[3]) << 8);
}

// A three-byte progress reply whose second byte is the number of steps still left; char(left)
// keeps only the low byte.
QByteArray Progress(int left) { return QByteArray::fromRawData("\x0A", 1) + char(left) + char(0x00); }

// Hands the frame to HandleReplyFrame as a raw byte pointer plus a length, the form the deletion
// takes.
void Deliver(DataLogDeletion &d, const QByteArray &frame) {
  d.HandleReplyFrame(reinterpret_cast<const std::uint8_t *>(frame.constData()), int(frame.size()));
}

class Deletion : public ::testing::Test {
 protected:
  RecordingEffects fx;
  // The random source always returns 0x1234BEEF, so the first key is a known 0xBEEF.
  DataLogDeletion deletion{fx, [] { return 0x1234BEEFu; }};
};
}  // namespace

// Whole handshake: the first command with its key, the acknowledgement, the second command with
// the derived key, then 23 progress frames counting from 22 steps left down to 0.
TEST_F(Deletion, BothKeysThenTwentyThreeStepsComplete) {
  deletion.Start(false);
  ASSERT_EQ(fx.sent.size(), 1u);
  EXPECT_EQ(fx.sent[0].size(), 4);
  EXPECT_EQ(std::uint8_t(fx.sent[0][0]), Command::DeleteDataLog);
  EXPECT_EQ(KeyOf(fx.sent[0]), 0xBEEF);  // the low 16 bits of the random number
  // Without the modem the first command is supervised for 1000 ms.
  EXPECT_EQ(fx.timeouts, std::vector<int>{1000});
  EXPECT_EQ(deletion.state(), DataLogDeletion::WaitingForAck);

  // Progress before the second command is not the deletion's.
  Deliver(deletion, Progress(0));
  EXPECT_TRUE(fx.progress.empty());
  EXPECT_EQ(fx.completed, 0);

  deletion.HandleAck();
  ASSERT_EQ(fx.sent.size(), 2u);
  // The second key is the first one XOR 0xAA55, and the whole deletion is then supervised for
  // 25000 ms.
  EXPECT_EQ(KeyOf(fx.sent[1]), 0xBEEF ^ 0xAA55);
  EXPECT_EQ(fx.timeouts, (std::vector<int>{1000, 25000}));
  EXPECT_EQ(deletion.state(), DataLogDeletion::Deleting);
  // A controller that acknowledges the second command as well: the
  // supervision of the whole deletion keeps running, nothing more is sent.
  deletion.HandleAck();
  EXPECT_TRUE(fx.running);
  EXPECT_EQ(fx.sent.size(), 2u);
  EXPECT_EQ(fx.timeouts.size(), 2u);
  EXPECT_EQ(deletion.state(), DataLogDeletion::Deleting);

  const QByteArray other("\x0B\x00\x00", 3);
  Deliver(deletion, other);  // another command's frame
  // The position is 23 minus the steps left: 22 left gives 1 and 0 left gives 23. The 0-left frame
  // both reports 23 and completes the deletion, which stops the timer and returns to Idle.
  for (int left = 22; left >= 0; --left) {
    Deliver(deletion, Progress(left));
    if (left > 0) {
      EXPECT_TRUE(fx.running) << "progress frames do not stop the supervision";
    }
  }
  std::vector<int> expected;
  for (int p = 1; p <= 23; ++p) expected.push_back(p);
  EXPECT_EQ(fx.progress, expected);
  EXPECT_EQ(fx.completed, 1);
  EXPECT_FALSE(fx.running);
  EXPECT_EQ(deletion.state(), DataLogDeletion::Idle);
  EXPECT_EQ(fx.timeouts.size(), 2u) << "progress frames do not restart the supervision";

  // A late acknowledgement changes nothing.
  deletion.HandleAck();
  // Once Idle, the deletion sends no further command.
  EXPECT_EQ(fx.sent.size(), 2u);
  EXPECT_FALSE(fx.running);
}

// Over the modem the first command waits 5000 ms. A timeout in either step reports once and
// returns to Idle; acknowledgements and progress frames after that are ignored.
TEST_F(Deletion, TimeOutsInEitherStepAndOverTheModem) {
  deletion.Start(true);
  EXPECT_EQ(fx.timeouts, std::vector<int>{5000});
  deletion.Timeout();
  EXPECT_EQ(fx.timedOut, 1);
  EXPECT_EQ(deletion.state(), DataLogDeletion::Idle);
  deletion.HandleAck();  // too late: nothing is sent
  EXPECT_EQ(fx.sent.size(), 1u);

  deletion.Start(false);
  deletion.HandleAck();
  // Only 18 progress frames (22 down to 5 left), so the timeout arrives in the middle of the
  // deletion.
  for (int left = 22; left >= 5; --left) Deliver(deletion, Progress(left));
  deletion.Timeout();
  EXPECT_EQ(fx.timedOut, 2);
  EXPECT_EQ(fx.completed, 0);
  Deliver(deletion, Progress(0));  // after the time-out the local log stays
  EXPECT_EQ(fx.completed, 0);
}

// A one-byte frame is too short to report anything. 200 steps left clamps the position to 0
// instead of going negative. A null frame pointer is dropped without ending the deletion, so the
// 0-left frame after it still completes.
TEST_F(Deletion, OddProgressFrames) {
  deletion.Start(false);
  deletion.HandleAck();
  Deliver(deletion, QByteArray("\x0A", 1));  // too short
  EXPECT_TRUE(fx.progress.empty());
  Deliver(deletion, Progress(200));  // more steps than there are: position 0
  EXPECT_EQ(fx.progress.back(), 0);
  deletion.HandleReplyFrame(nullptr, 3);
  Deliver(deletion, Progress(0));
  EXPECT_EQ(fx.completed, 1);
}
