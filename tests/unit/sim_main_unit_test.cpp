// The main-unit emulator, alone and behind the link with the transfer engine.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "LinkFakes.h"
#include "link/Commands.h"
#include "link/Frame.h"
#include "link/PortNames.h"
#include "logs/DataLog.h"
#include "logs/PeriodYears.h"
#include "sim/lib/MainUnit.h"

namespace {
// The emulator on a link: what the tool sends reaches the unit, what the unit
// answers reaches the receiver when time moves on.
class SimHarness : public ::testing::Test {
 public:
  // Registers a recording user for each of the system, data-log and I/O-test ports, and collects
  // the link's error texts in `errors`, so tests can count the commands the unit refused.
  void SetUp() override {
    link.SetUser(PortUserSystem, &user);
    link.SetUser(PortUserDataLog, &dataLog);
    link.SetUser(PortUserIOTest, &ioTest);
    link.showError = [this](const QString &t) { errors << t; };
  }
  // The fake device's written bytes are cleared first, so that only the frame just sent by the
  // link goes to the emulator; without the clear, earlier frames would be delivered to the unit
  // again.
  void Send(const QByteArray &payload) {
    device.written.clear();
    link.SendFrame(payload);
    unit.Receive(device.written);
  }
  // Moves the emulator's clock forward by `ms` and hands anything it produced to the fake device,
  // from where the link dispatches it to the port users. Replies therefore appear only after a
  // Run, never straight after a Send.
  void Run(qint64 ms) {
    unit.Advance(unit.Now() + ms);
    const QByteArray out = unit.TakeOutput();
    if (!out.isEmpty()) device.Arrive(out);
  }
  // Expects exactly one frame at `u`, checks its sum, and clears the list so the next call sees
  // only new frames. It returns the frame without its trailing checksum byte. With no frame, the
  // expectation fails and an empty array comes back.
  QByteArray OnlyFrame(RecordingUser &u) {
    EXPECT_EQ(u.frames.size(), 1u);
    if (u.frames.empty()) return {};
    const QByteArray f = u.frames.back();
    u.frames.clear();
    EXPECT_TRUE(FrameSumValid(reinterpret_cast<const std::uint8_t *>(f.constData()), int(f.size())));
    return f.left(f.size() - 1);  // without the checksum
  }

  MainUnit unit;
  FakeDevice device;
  // Built from `device`, which is declared just above; members are built in declaration order, so
  // these two lines must keep their order.
  SerialLink link{&device};
  RecordingUser user, dataLog, ioTest;
  QStringList errors;
};

TEST_F(SimHarness, DefaultMemoryIsACommissionedController) {
  const ControllerImage &m = unit.Memory;
  EXPECT_EQ(m.Byte(Region::kSoftwareMajor), 3);
  EXPECT_EQ(m.Byte(Region::kSoftwareMinor), 4);
  EXPECT_EQ(m.Byte(Region::kHardwareVersion), 2);
  EXPECT_FALSE(m.Text(Region::kSerialNumber, 8).isEmpty());
  EXPECT_EQ(m.Byte(Region::TriggerModuleOffset(1)), 1);
  EXPECT_GT(m.Byte(Region::kErrorLogRegion + 8), 0);
  int valid = 0;
  // All 24 data-log periods of the default memory must be valid.
  for (int p = 0; p < 24; ++p) {
    if (!DataLogPeriodValid(m, p)) continue;
    ++valid;
    EXPECT_LT(m.Byte(Region::DataLogPeriodOffset(p)), 4);  // year modulo 4 only
  }
  EXPECT_EQ(valid, 24);
  EXPECT_GT(m.Be16(Region::DataLogPeriodOffset(0) + 4 + 22), 0);  // washes with soap
}

TEST_F(SimHarness, ClockReadSetAndAcknowledgements) {
  ASSERT_TRUE(link.ClaimPort(PortUserSystem));
  // By the checks below, byte 3 packs the year modulo 4 (0xC0 gives 3) in its top two bits over
  // 0x31 in the low six, and byte 4 carries 0x12.
  const std::uint8_t clock[5] = {0x59, 0x59, 0x23, std::uint8_t(0xC0 | 0x31), 0x12};
  Send(SetClockPayload(clock));
  Run(1);
  EXPECT_EQ(user.acks, 1);
  Send(ReadClockPayload());
  Run(1);
  // The reply is the command byte followed by the five clock bytes, six bytes in all once the
  // checksum is stripped.
  const QByteArray r = OnlyFrame(user);
  ASSERT_EQ(r.size(), 6);
  EXPECT_EQ(std::uint8_t(r[0]), Command::ReadClock);
  EXPECT_EQ(std::uint8_t(r[4]) >> 6, 3);      // year modulo 4 kept
  EXPECT_EQ(std::uint8_t(r[5]) & 0x1F, 0x12);  // December 31 ...
  EXPECT_EQ(std::uint8_t(r[4]) & 0x3F, 0x31);
  // An impossible date is refused.
  const std::uint8_t bad[5] = {0x00, 0x00, 0x00, 0x32, 0x13};
  Send(SetClockPayload(bad));
  Run(1);
  // The refusal reaches the link's error callback as this single text.
  EXPECT_EQ(errors, QStringList{"Communication error."});
}

TEST_F(SimHarness, FlowCounterRisesWhilePumpRuns) {
  ASSERT_TRUE(link.ClaimPort(PortUserIOTest));
  std::uint8_t outputs[13] = {};
  outputs[1] = 0x41;  // byte 2 of SetOutputs: pump 1 and the by-pass
  Send(SetOutputsPayload(outputs));
  // The unit answers after kIoAnswerMs, so running exactly that long delivers the status reply to
  // the set-outputs command.
  Run(MainUnit::kIoAnswerMs);
  QByteArray s = OnlyFrame(ioTest);
  ASSERT_EQ(s.size(), 14);  // the long status form: 15 bytes with the checksum
  EXPECT_EQ(std::uint8_t(s[2]) & 0x1F, 0x01);
  // Together with the next answer delay, pump 1 has run for 3 s plus kIoAnswerMs when the status
  // is taken, which is the time used on the next lines.
  Run(3000 - MainUnit::kIoAnswerMs);
  Send(ReadStatusPayload());
  Run(MainUnit::kIoAnswerMs);
  s = OnlyFrame(ioTest);
  // 3 s of pump 1 less its start delay, at FlowMeterCount 102 pulses per 100 ml.
  const Plant::Pump &pump = unit.plant().pumps[0];
  // ml = (run time − startDelay) × 100 / secondsPer100ml; for instance a 0.5 s delay and 5 s per
  // 100 ml over 3 s give 2.5 × 20 = 50 ml.
  const double ml = (3.0 + MainUnit::kIoAnswerMs / 1000.0 - pump.startDelay) * 100 / pump.secondsPer100ml;
  // The flow counter is big-endian in bytes 10 and 11 of the status payload.
  const int counter = (std::uint8_t(s[10]) << 8) | std::uint8_t(s[11]);
  // At 10.2 pulses per ml, 50 ml would be 510 pulses; the tolerance of 1 absorbs the last partial
  // pulse.
  EXPECT_NEAR(counter, ml * 10.2, 1.0);
  Send(ResetFlowCounterPayload());
  std::uint8_t off[13] = {};
  Send(SetOutputsPayload(off));
  // After the reset and with every output off, no pulse can arrive, so the counter reads zero; the
  // two commands together must yield a single status frame.
  Run(1000);
  s = OnlyFrame(ioTest);
  EXPECT_EQ((std::uint8_t(s[10]) << 8) | std::uint8_t(s[11]), 0);

  Send(ReadTriggerInputsPayload(2));
  Send(ReadInputSignalPayload());
  Send(ReadTriggerLockPayload());
  Run(1);
  // Three requests queued before one Run come back in request order; the recorded frames still
  // carry their checksum byte.
  ASSERT_EQ(ioTest.frames.size(), 3u);
  EXPECT_EQ(ioTest.frames[0].size(), 6);
  EXPECT_EQ(ioTest.frames[1].size(), 11);
  EXPECT_EQ(std::uint8_t(ioTest.frames[2][0]), Command::ReadTriggerLock);
}

TEST_F(SimHarness, DataLogDeletionTakesTwoStepsAnd23ProgressFrames) {
  ASSERT_TRUE(link.ClaimPort(PortUserDataLog));
  // The first request is only acknowledged; nothing is deleted yet, as the next check shows.
  Send(DeleteDataLogPayload(0x1234));
  Run(1);
  EXPECT_EQ(dataLog.acks, 1);
  EXPECT_FALSE(DataLogPeriodEmpty(unit.Memory, 0));
  // The confirming request carries the same key XORed with kDeleteKeyMask.
  Send(DeleteDataLogPayload(0x1234 ^ Command::kDeleteKeyMask));
  // One progress frame arrives per kDeleteStepMs, so ten steps give ten frames.
  Run(MainUnit::kDeleteStepMs * 10);
  EXPECT_EQ(dataLog.frames.size(), 10u);  // progress comes over time
  Run(MainUnit::kDeleteStepMs * 20);
  ASSERT_EQ(dataLog.frames.size(), 23u);
  // Progress counts down from 0x16 (22) to 0x00, which is 23 frames.
  EXPECT_EQ(dataLog.frames.front().left(2), Hex("0a16"));
  EXPECT_EQ(dataLog.frames.back().left(2), Hex("0a00"));
  for (int p = 0; p < 24; ++p) EXPECT_TRUE(DataLogPeriodEmpty(unit.Memory, p));
}

TEST_F(SimHarness, DebugTextFollowsTheSelectionMask) {
  ASSERT_TRUE(link.ClaimPort(PortUserLogWindow));
  link.SetUser(PortUserLogWindow, &user);
  // Before any selection mask is sent, the unit emits no debug text.
  Run(1500);
  EXPECT_TRUE(user.log.isEmpty());
  Send(SelectDebugOutputPayload(0x0204));  // machine 3 and GSM
  Run(1000);
  EXPECT_TRUE(user.log.contains("M3: "));
  EXPECT_FALSE(user.log.contains("M1: "));
  EXPECT_TRUE(user.log.contains("GSM: SYN\n"));
  // Lines end in a plain newline.
  EXPECT_FALSE(user.log.contains('\r'));
}

TEST_F(SimHarness, RefusesWhatItCannotDoAndIgnoresDamagedFrames) {
  ASSERT_TRUE(link.ClaimPort(PortUserSystem));
  // A 128-byte read starting at 0x8FC0 would run past the end of memory, so the unit refuses it.
  Send(ReadBlockPayload(128, 0x8FC0));  // past the end of memory
  Run(1);
  EXPECT_EQ(errors.size(), 1);
  QByteArray damaged = EncodeFrame(ReadClockPayload());
  // Byte 1 is changed after encoding, so the checksum no longer matches; the frame goes straight
  // to the unit, because Send would encode it correctly.
  damaged[1] = char(0x48);
  device.written.clear();
  unit.Receive(damaged);
  Run(1);
  EXPECT_TRUE(user.frames.empty());
  // A damaged frame is dropped silently: no reply and no new error.
  EXPECT_EQ(errors.size(), 1);
  // With nakWrites the unit refuses the write, which shows up as a second error.
  unit.faults.nakWrites = true;
  const std::uint8_t data[2] = {1, 2};
  Send(WriteBlockPayload(0x40, data, 2));
  Run(1);
  EXPECT_EQ(errors.size(), 2);
  // Faults are reset first, so only `silent` is in force: the clock request gets no answer even
  // after a full second.
  unit.faults = SimFaults();
  unit.faults.silent = true;
  Send(ReadClockPayload());
  Run(1000);
  EXPECT_TRUE(user.frames.empty());
}

// The engine, the link and the emulator together, time driven by the test:
// a read over a line that drops and damages replies still brings back the
// controller's memory exactly.
class Loop : public RecordingEffects {
 public:
  // Forwards each frame the engine sends through the harness's Send, so it reaches the emulator;
  // the replies come back by way of the link to the Adapter.
  explicit Loop(SimHarness &h) : h_(h) {}
  void SendFrame(const std::uint8_t *payload, int n) override {
    RecordingEffects::SendFrame(payload, n);
    h_.Send(QByteArray(reinterpret_cast<const char *>(payload), n));
  }
  // A reference only: a Loop must not outlive the harness it was built with.
  SimHarness &h_;
};

class Adapter : public LinkUser {
 public:
  // Passes the link's reply, ACK and NAK callbacks straight on to the engine.
  explicit Adapter(BlockTransfer &e) : e_(e) {}
  void HandleReplyFrame(const std::uint8_t *b, int n) override { e_.HandleReplyFrame(b, n); }
  void HandleAck() override { e_.HandleAck(); }
  void HandleNak() override { e_.HandleNak(); }
  BlockTransfer &e_;
};

TEST_F(SimHarness, ReadAndVerifiedWriteOverAFaultyLine) {
  struct Case {
    double drop, corrupt, delay;
    std::uint32_t seed;
  };
  // Each case gives the drop, corrupt and delay rates and a seed; the first case is a clean line.
  const Case cases[] = {{0, 0, 0, 1}, {0.10, 0.05, 0, 2}, {0.05, 0.05, 0.05, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seed);
    unit.faults = SimFaults{c.drop, c.corrupt, c.delay, 300, false, false};
    // A fixed seed makes each case's pattern of faults repeat on every run.
    unit.Seed(c.seed);
    Loop fx(*this);
    BlockTransfer engine(fx);
    Adapter adapter(engine);
    link.SetUser(PortUserBlockTransfer, &adapter);
    ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
    engine.Start(TransferOperation::ReadAllData, nullptr, 0, false);
    // Runs in 10 ms steps for at most 600 simulated seconds. While the engine's timer runs, `ms %
    // 500 == 490` fires a timeout on the last step of each 500 ms window, at 490, 990, 1490 and so
    // on.
    for (int ms = 0; engine.Running() && ms < 600000; ms += 10) {
      Run(10);
      if (fx.timerRunning && ms % 500 == 490) engine.Timeout();
    }
    ASSERT_EQ(fx.completions, 1) << fx.failures.join("").toStdString();
    // The bytes the engine completed must equal the emulator's memory byte for byte.
    EXPECT_TRUE(std::equal(fx.completed.begin(), fx.completed.end(), unit.Memory.data()));
    // Released so that the next case can claim the port again.
    link.ReleasePort(PortUserBlockTransfer);
  }

  // A verified configuration write lands in the controller's memory.
  unit.faults = SimFaults();
  ControllerImage image = unit.Memory;
  // The image differs from the controller's memory only in the text at 0x0040, so success shows
  // that the write landed.
  image.SetText(0x0040, 20, "Written", 16);
  Loop fx(*this);
  BlockTransfer engine(fx);
  Adapter adapter(engine);
  link.SetUser(PortUserBlockTransfer, &adapter);
  ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
  engine.Start(TransferOperation::WriteConfiguration, &image, 0, false);
  for (int ms = 0; engine.Running() && ms < 10000; ms += 10) Run(10);
  EXPECT_EQ(fx.label, "Completed with success.");
  EXPECT_TRUE(unit.Memory == image);
}

TEST(PeriodYears, CompletedFromThePcYear) {
  struct Case {
    int pcYear, stored, expected;
  };
  // Each result is a two-digit year whose value modulo 4 equals the stored byte (23, 24, 25, 26,
  // 27 leave 3, 0, 1, 2, 3); the PC year decides which candidate is picked.
  const Case cases[] = {{2024, 3, 23}, {2024, 0, 24}, {2026, 1, 25}, {2026, 2, 26}, {2026, 3, 27}};
  for (const Case &c : cases) {
    ControllerImage image;
    ClearLocalDataLog(image);
    const int o = Region::DataLogPeriodOffset(5);
    image.SetByte(o, std::uint8_t(c.stored));
    // The bytes after the year are filled in so that slot 5 is not left in its cleared state; slot
    // 6, left untouched, must keep 0xFF.
    image.SetByte(o + 1, 6);
    image.SetByte(o + 2, 1);
    image.SetByte(o + 3, 0);
    FixPeriodYears(image, c.pcYear);
    EXPECT_EQ(image.Byte(o), c.expected) << c.pcYear << " " << c.stored;
    EXPECT_EQ(image.Byte(Region::DataLogPeriodOffset(6)), 0xFF);  // empty slots stay
  }
}

TEST(PortNames, ComNamesMapToDevices) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("KT750.ini");
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Ports]\nCOM2=/dev/ttyS0\nCOM3=\n");
  f.close();
  // A port missing from the file maps COMn to /dev/ttyUSB(n−1), as with COM1 here, COM3 (an empty
  // value) and COM8 (no file).
  EXPECT_EQ(ComPortDevice("COM1", ini), "/dev/ttyUSB0");
  EXPECT_EQ(ComPortDevice("COM2", ini), "/dev/ttyS0");
  EXPECT_EQ(ComPortDevice("COM3", ini), "/dev/ttyUSB2");  // empty key: the default
  EXPECT_EQ(ComPortDevice("COM8", dir.filePath("missing.ini")), "/dev/ttyUSB7");
  EXPECT_EQ(ComPortDevice("/dev/pts/4", ini), "/dev/pts/4");
  // COM9 comes back unchanged.
  EXPECT_EQ(ComPortDevice("COM9", ini), "COM9");
}
}  // namespace

namespace {
// Any bytes at all: the receiver, the engine behind it and the emulator stay
// within their buffers, and a transfer still ends (or goes on) in order.
TEST(UntrustedBytes, RandomLineNoiseIsHandledSafely) {
  // A fixed seed makes the noise, and any failure it causes, repeat.
  std::mt19937 random(4711);
  FakeDevice device;
  SerialLink link(&device);
  RecordingEffects fx;
  BlockTransfer engine(fx);
  Adapter adapter(engine);
  link.SetUser(PortUserBlockTransfer, &adapter);
  ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
  MainUnit unit;
  engine.Start(TransferOperation::ReadAllData, nullptr, 0, false);
  for (int round = 0; round < 2000; ++round) {
    QByteArray noise;
    const int n = int(random() % 300);
    for (int i = 0; i < n; ++i) {
      // Mostly the framing bytes and block replies, to reach every state.
      const std::uint32_t r = random();
      const std::uint8_t specials[] = {0x02, 0x03, 0x06, 0x10, 0x15};
      // About a quarter of the bytes come from the framing specials; the rest are random.
      noise.append(char(r % 4 == 0 ? specials[(r >> 8) % 5] : std::uint8_t(r >> 16)));
    }
    // Every third round wraps the noise as a well-formed frame starting 03, at most 131 payload
    // bytes, so it passes the checksum and reaches the payload parsing.
    if (round % 3 == 0) noise = EncodeFrame(Hex("03") + noise.left(130));
    device.Arrive(noise);
    // The same noise goes to the link's receiver and to the emulator separately; the emulator's
    // output is discarded.
    unit.Receive(noise);
    unit.Advance(unit.Now() + 50);
    unit.TakeOutput();
    // The engine is restarted whenever it stops, so the noise keeps reaching a running transfer.
    if (!engine.Running()) engine.Start(TransferOperation::ReadAllData, nullptr, 0, false);
    if (round % 7 == 0) engine.Timeout();
  }
  // Whatever arrived, the receive buffer never grows beyond its fixed size.
  EXPECT_LE(link.RxLength(), SerialLink::kRxBufferSize);
}
}  // namespace
