// Frame encoding, the receiver and the port users.
#include <gtest/gtest.h>

#include "LinkFakes.h"
#include "link/Commands.h"
#include "link/Frame.h"

namespace {
// One row: a payload and the hex of the full frame EncodeFrame must build from it, that is the
// start byte, the escaped payload, the escaped checksum and the end byte.
struct EncodeCase {
  QByteArray payload;
  const char *frame;
};

// The rows show the checksum rule: payload and checksum together sum to 0xFF. For
// Hex("0203061015") the bytes add to 0x30, so the checksum is 0xCF. A checksum that is itself a
// special byte, such as 0x10 after 0xef or 0x03 after 0xfc, gets a DLE like any data byte.
TEST(FrameEncoding, CommandsAndEscapedChecksums) {
  const EncodeCase cases[] = {
      {ReadClockPayload(), "0247b803"},
      {ClearErrorLogPayload(), "024bb403"},
      {ReadBlockPayload(128, 0), "021003800000" "7c03"},
      {Hex("ef"), "02ef101003"},
      {Hex("fc"), "02fc100303"},
      // Every special byte in the payload gets its DLE.
      {Hex("0203061015"), "0210021003100610101015cf03"},
      {Hex("fd"), "02fd100203"},
      {Hex("f9"), "02f9100603"},
      {Hex("ea"), "02ea101503"},
  };
  // The payload's hex goes into the failure message, so a failing row names itself.
  for (const EncodeCase &c : cases)
    EXPECT_EQ(EncodeFrame(c.payload).toHex(), QByteArray(c.frame)) << c.payload.toHex().constData();
}

TEST(FrameEncoding, PayloadLimitAndBuilders) {
  // A payload one byte over the limit gives an empty frame, not a shortened one.
  EXPECT_TRUE(EncodeFrame(QByteArray(kMaxFramePayload + 1, 'a')).isEmpty());
  // The worst case, every byte and the checksum escaped, fills 300 bytes.
  // 61 × 02 and 87 × 10 add up to 0xEA: the checksum is 0x15.
  const QByteArray worst = QByteArray(61, 0x02) + QByteArray(87, 0x10);
  // The 148 payload bytes (61 + 87), all escaped, take 296 bytes; the escaped checksum takes 2 and
  // the start and end bytes 1 each. That makes 300 = 2 × 148 + 4, which only holds if
  // kMaxFramePayload is 148.
  EXPECT_EQ(EncodeFrame(worst).size(), 2 * kMaxFramePayload + 4);
  EXPECT_EQ(SelectDebugOutputPayload(0x0204).toHex(), QByteArray("45000204"));
  EXPECT_EQ(DeleteDataLogPayload(0x1234).toHex(), QByteArray("0a003412"));
  EXPECT_EQ(ResetControllerPayload().toHex(), QByteArray("8052535400"));
  const std::uint8_t data[3] = {1, 2, 3};
  // A write payload holds the command, the length, the address with its low byte first (0x0FC0 as
  // c0 0f), and then the data.
  EXPECT_EQ(WriteBlockPayload(0x0FC0, data, 3).toHex(), QByteArray("0403c00f010203"));
}

// Five recording users sit in their slots behind one fake device, so a test can check which user a
// byte reached and which did not.
class ReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link.SetUser(PortUserBlockTransfer, &transfer);
    link.SetUser(PortUserIOTest, &ioTest);
    link.SetUser(PortUserDataLog, &dataLog);
    link.SetUser(PortUserLogWindow, &logWindow);
    link.SetUser(PortUserFileLog, &fileLog);
    // Every message the link reports goes into errors, so a test can require that there are none.
    link.showError = [this](const QString &t) { errors << t; };
  }
  FakeDevice device;
  SerialLink link{&device};
  RecordingUser transfer, ioTest, dataLog, logWindow, fileLog;
  QStringList errors;
};

struct RxCase {
  const char *name;
  const char *bytes;
  std::vector<QByteArray> frames;
  int acks;
  int naks;
  RxStateType state;
};

// Each row gets a fresh recording user and a purge first, so no receiver state or earlier frames
// carry over from the row before.
TEST_F(ReceiverTest, BytesToFramesAcksAndNaks) {
  const RxCase cases[] = {
      {"escaped data", "02100341bb03", {Hex("0341bb")}, 0, 0, RxIdle},
      {"one byte before ETX stays in the frame", "02050306", {}, 0, 0, RxInFrame},
      {"ETX with no bytes is ignored too", "020303", {}, 0, 0, RxInFrame},
      {"DLE skips the ACK", "1006", {}, 0, 0, RxIdle},
      {"ACK and NAK", "0615", {}, 1, 1, RxIdle},
      {"STX restarts a frame", "02414202434403", {Hex("4344")}, 0, 0, RxIdle},
      {"frame then ACK", "024142030 6", {Hex("4142")}, 1, 0, RxIdle},
      {"escaped STX inside", "02411002fc03", {Hex("4102fc")}, 0, 0, RxIdle},
  };
  for (const RxCase &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUser fresh;
    link.SetUser(PortUserBlockTransfer, &fresh);
    ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
    // The purge resets the receiver, which the rows ending in RxInFrame would otherwise leave
    // inside a frame.
    link.PurgePort();
    device.Arrive(Hex(QByteArray(c.bytes).replace(' ', "").constData()));
    EXPECT_EQ(fresh.frames, c.frames);
    EXPECT_EQ(fresh.acks, c.acks);
    EXPECT_EQ(fresh.naks, c.naks);
    EXPECT_EQ(link.RxState(), c.state);
  }
  EXPECT_TRUE(errors.isEmpty());
}

// An end byte after fewer than two bytes does not close the frame. Here the early 03 is dropped,
// the 06 after it is stored as frame data and not taken as an ACK, and the second 03 ends the
// frame 05 06.
TEST_F(ReceiverTest, AFrameAfterOneByteKeepsTheAckAsData) {
  ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
  device.Arrive(Hex("0205030603"));
  ASSERT_EQ(transfer.frames.size(), 1u);
  EXPECT_EQ(transfer.frames[0], Hex("0506"));
  EXPECT_EQ(transfer.acks, 0);
}

// The start byte is followed by 300 bytes. Only the first 256, bytes.mid(1, 256), are kept; the
// rest are read and dropped until the end byte closes the frame.
TEST_F(ReceiverTest, LongFrameIsCutAt256Bytes) {
  ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
  QByteArray bytes = Hex("02");
  for (int i = 0; i < 300; ++i) bytes.append(char(0x40 + i % 32));
  bytes.append(char(0x10));
  bytes.append(char(0x02));  // escaped byte beyond the cut is dropped too
  bytes.append(char(0x03));
  device.Arrive(bytes);
  ASSERT_EQ(transfer.frames.size(), 1u);
  EXPECT_EQ(transfer.frames[0].size(), 256);
  EXPECT_EQ(transfer.frames[0], bytes.mid(1, 256));
}

// Outside a frame, printable bytes reach every log user, while the CR and the 0x01 are dropped.
// The framed bytes 41 42 never appear in either log.
TEST_F(ReceiverTest, PrintableTextReachesBothLogsWithoutCr) {
  ASSERT_TRUE(link.ClaimPort(PortUserLogWindow));
  ASSERT_TRUE(link.ClaimPort(PortUserFileLog));
  device.Arrive(QByteArray("OK\r\n") + Hex("02414203") + QByteArray("x\x01y"));
  EXPECT_EQ(logWindow.log, QByteArray("OK\nxy"));
  EXPECT_EQ(fileLog.log, QByteArray("OK\nxy"));
  EXPECT_EQ(link.ActiveUser(), 0);  // log users never become active
}

// While only the data log holds the port, a NAK becomes the message and is not delivered. ACKs and
// frames are still delivered as usual.
TEST_F(ReceiverTest, NakOutsideABlockTransferIsACommunicationError) {
  ASSERT_TRUE(link.ClaimPort(PortUserDataLog));
  device.Arrive(Hex("15"));
  EXPECT_EQ(errors, QStringList{"Communication error."});
  EXPECT_EQ(dataLog.naks, 0);
  // ACK reaches the data log, frames too; the error log would get no frames.
  device.Arrive(Hex("06024142 03").replace(' ', ""));
  EXPECT_EQ(dataLog.acks, 1);
  EXPECT_EQ(dataLog.frames.size(), 1u);
}

// The active user is the latest claimant that is not a log user. Releasing it leaves no active
// user instead of falling back to the I/O test, yet the port stays open while any user still holds
// it.
TEST_F(ReceiverTest, ActiveUserFollowsClaimsAndAnyExchangeRelease) {
  ASSERT_TRUE(link.ClaimPort(PortUserIOTest));
  ASSERT_TRUE(link.ClaimPort(PortUserDataLog));
  EXPECT_EQ(link.ActiveUser(), PortUserDataLog);
  link.ReleasePort(PortUserDataLog);
  EXPECT_EQ(link.ActiveUser(), 0);  // the I/O test must claim again
  device.Arrive(Hex("02414203"));
  EXPECT_TRUE(ioTest.frames.empty());
  EXPECT_TRUE(device.open);

  ASSERT_TRUE(link.ClaimPort(PortUserIOTest));
  ASSERT_TRUE(link.ClaimPort(PortUserFileLog));
  EXPECT_EQ(link.ActiveUser(), PortUserIOTest);  // a log user leaves it unchanged
  link.ReleasePort(PortUserBlockTransfer);       // not a user: changes nothing
  EXPECT_EQ(link.ActiveUser(), PortUserIOTest);
  link.ReleasePort(PortUserIOTest);
  EXPECT_TRUE(device.open);  // the file log still listens
  link.ReleasePort(PortUserFileLog);
  EXPECT_FALSE(device.open);
  EXPECT_EQ(link.PortUsers(), 0);
}

// The device is opened on the first claim only. The transfer claim keeps the plain line settings
// that the file log claim set.
TEST_F(ReceiverTest, ClaimOpensOnceAndSetsTheLineControl) {
  ASSERT_TRUE(link.ClaimPort(PortUserFileLog));
  ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
  EXPECT_EQ(device.opens, 1);
  EXPECT_FALSE(device.flowControl);
  EXPECT_EQ(device.dtr, SerialDevice::DtrMode::Off);
  EXPECT_EQ(device.rts, SerialDevice::RtsMode::On);
  // A modem claim switches to hardware flow control, with DTR and RTS both in handshake mode.
  ASSERT_TRUE(link.ClaimPort(PortUserModem));
  EXPECT_TRUE(device.flowControl);
  EXPECT_EQ(device.dtr, SerialDevice::DtrMode::Handshake);
  EXPECT_EQ(device.rts, SerialDevice::RtsMode::Handshake);
  // The modem, when active, takes every byte.
  device.Arrive(Hex("0615"));
  EXPECT_EQ(transfer.acks + transfer.naks, 0);
}

// Both claims fail. The second passes an out parameter, which receives the device's reason for the
// failed open.
TEST_F(ReceiverTest, FailedOpenLeavesNoActiveUserAndReportsTheReason) {
  device.openError = "Permission denied";
  ASSERT_TRUE(link.ClaimPort(PortUserLogWindow) == false);
  QString error;
  EXPECT_FALSE(link.ClaimPort(PortUserBlockTransfer, &error));
  EXPECT_EQ(error, "Permission denied");
  EXPECT_EQ(link.ActiveUser(), 0);
  // Sending with the port closed does nothing.
  link.SendFrame(ReadClockPayload());
  EXPECT_TRUE(device.written.isEmpty());
}

// Only the fall of RLSD counts as carrier loss; its rise calls nothing.
TEST_F(ReceiverTest, PurgeResetsTheReceiverAndCarrierLossIsReported) {
  ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
  device.Arrive(Hex("024142"));
  EXPECT_EQ(link.RxState(), RxInFrame);
  link.PurgePort();
  EXPECT_EQ(link.RxState(), RxIdle);
  EXPECT_EQ(link.RxLength(), 0);
  int lost = 0;
  link.carrierLost = [&] { ++lost; };
  device.status.rlsd = true;
  device.RaiseCarrierChanged();
  device.status.rlsd = false;
  device.RaiseCarrierChanged();
  EXPECT_EQ(lost, 1);
}

// The handler releases the only user on the first ACK, which closes the port. The two ACKs left in
// that read are discarded, and a later claim sees only new bytes.
TEST_F(ReceiverTest, HandlerThatClosesThePortStopsTheReading) {
  struct Closer : RecordingUser {
    SerialLink *link = nullptr;
    void HandleAck() override {
      ++acks;
      link->ReleasePort(PortUserBlockTransfer);
    }
  } closer;
  closer.link = &link;
  link.SetUser(PortUserBlockTransfer, &closer);
  ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
  device.Arrive(Hex("060606"));
  EXPECT_EQ(closer.acks, 1);
  // The rest of what was read went with the close, also after a new claim.
  ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
  device.Arrive(Hex("06"));
  EXPECT_EQ(closer.acks, 2);
}

// The outer chunk holds the frames 11 12 and 13 14. Bytes that arrive while the first frame is
// being handled are processed only after the rest of the outer chunk, so 17 18 comes third and its
// two ACKs come last.
TEST_F(ReceiverTest, ReadsAChunkPerWakeUpInOrderAlsoWhenAHandlerReceivesAgain) {
  // A handler that waits in an event loop (a message box) receives the next
  // bytes inside its own call: they come after the rest of the chunk.
  struct Nesting : RecordingUser {
    FakeDevice *device = nullptr;
    void HandleReplyFrame(const std::uint8_t *bytes, int n) override {
      RecordingUser::HandleReplyFrame(bytes, n);
      if (frames.size() == 1) device->Arrive(Hex("021718030606"));
    }
  } user;
  user.device = &device;
  link.SetUser(PortUserBlockTransfer, &user);
  ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
  device.Arrive(Hex("0211120302131403"));
  ASSERT_EQ(user.frames.size(), 3u);
  EXPECT_EQ(user.frames[0].toHex(), QByteArray("1112"));
  EXPECT_EQ(user.frames[1].toHex(), QByteArray("1314"));
  EXPECT_EQ(user.frames[2].toHex(), QByteArray("1718"));
  EXPECT_EQ(user.acks, 2);
  // Not a read per byte: a chunk, and one more read that finds nothing, per
  // wake-up (two wake-ups here).
  EXPECT_LE(device.reads, 4);
  // The fake counts single-byte reads on their own, and none may happen.
  EXPECT_EQ(device.byteReads, 0);
}

// A purge inside the ACK handler drops the two further ACKs and the frame from the same chunk. The
// next arrival is handled normally.
TEST_F(ReceiverTest, PurgeByAHandlerDropsTheRestOfTheChunk) {
  struct Purger : RecordingUser {
    SerialLink *link = nullptr;
    void HandleAck() override {
      ++acks;
      link->PurgePort();
    }
  } purger;
  purger.link = &link;
  link.SetUser(PortUserBlockTransfer, &purger);
  ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
  device.Arrive(Hex("06060602010203"));
  EXPECT_EQ(purger.acks, 1);
  EXPECT_TRUE(purger.frames.empty());
  device.Arrive(Hex("06"));
  EXPECT_EQ(purger.acks, 2);
}
}  // namespace
