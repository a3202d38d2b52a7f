// The serial trace: every byte in both directions, time-stamped, with the
// frames decoded; the link works through it as through the device itself.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "LinkFakes.h"
#include "link/Commands.h"
#include "link/Frame.h"
#include "link/TracingDevice.h"

namespace {
// Appends the block checksum as the last byte, which gives the payload-plus-checksum form that
// FrameSummary and the link's user work with.
QByteArray WithChecksum(QByteArray payload) {
  payload.append(char(BlockChecksum(reinterpret_cast<const std::uint8_t *>(payload.constData()), payload.size())));
  return payload;
}

QString Summary(const QByteArray &payload, bool toController) {
  const QByteArray bytes = WithChecksum(payload);
  return FrameSummary(reinterpret_cast<const std::uint8_t *>(bytes.constData()), int(bytes.size()), toController);
}

// Returns an empty list if the file cannot be opened; empty lines are dropped.
QStringList ReadLines(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
}  // namespace

// Block commands are summarised with the hex address and byte count, replies are marked as such,
// and an unnamed code falls back to its hex value.
TEST(Trace, FrameSummaries) {
  const std::uint8_t data[2] = {1, 2};
  const struct {
    QByteArray payload;
    bool toController;
    const char *summary;
  } cases[] = {
      {ReadBlockPayload(128, 0), true, "ReadBlock 0x0000 128"},
      {ReadBlockPayload(64, 0x0FC0), true, "ReadBlock 0x0FC0 64"},
      {QByteArray::fromHex("03020001") + QByteArray("\x01\x02", 2), false, "ReadBlock reply 0x0100 2"},
      {WriteBlockPayload(0x0040, data, 2), true, "WriteBlock 0x0040 2"},
      {EndTransferPayload(), true, "EndTransfer"},
      {ReadClockPayload(), true, "ReadClock"},
      {QByteArray::fromHex("475959230112"), false, "ReadClock reply"},
      {ResetMachinePayload(3), true, "ResetMachine 3"},
      {SelectDebugOutputPayload(0x0301), true, "SelectDebugOutput 0x0301"},
      {QByteArray::fromHex("7E01"), true, "Command 0x7E"},
      {QByteArray::fromHex("7E01"), false, "Reply 0x7E"},
  };
  for (const auto &c : cases) EXPECT_EQ(Summary(c.payload, c.toController), c.summary);
  // The final byte is not the checksum, so the command is still decoded but gets the error note.
  const QByteArray damaged = QByteArray::fromHex("0380000000");
  EXPECT_EQ(FrameSummary(reinterpret_cast<const std::uint8_t *>(damaged.constData()), 5, true),
            "ReadBlock 0x0000 128 (checksum error)");
  EXPECT_EQ(FrameSummary(nullptr, 0, false), "(empty frame)");
}

// The trace sits between the link and the fake device, so this checks both that traffic passes
// through unchanged and that every byte is logged.
TEST(Trace, EveryByteBothWaysWithStampsAndSummaries) {
  QTemporaryDir dir;
  const QString path = dir.filePath("trace.txt");
  FakeDevice fake;
  fake.name = "/dev/ttyUSB0";
  TracingDevice trace(&fake);
  qint64 now = 0;
  // Each clock reading adds 1500 ns, so the stamps rise between lines.
  trace.clockNs = [&now] { return now += 1500; };  // 1.5 µs per reading
  SerialLink link(&trace);
  RecordingUser user;
  link.SetUser(PortUserBlockTransfer, &user);
  link.claimWait = nullptr;

  QString error;
  ASSERT_TRUE(trace.StartTrace(path, false, &error)) << error.toStdString();
  ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
  link.SendFrame(ReadBlockPayload(128, 0));
  const QByteArray reply = WithChecksum(QByteArray::fromHex("03020000") + QByteArray("\x03\x10", 2));
  // One arrival carries an ACK, an encoded reply and plain text, and the trace must log them as
  // three separate received entries.
  fake.Arrive(QByteArray(1, char(LinkByte::ACK)) + EncodeFrame(reply.left(reply.size() - 1)) + "Pump 1 on\n");
  link.ReleasePort(PortUserBlockTransfer);
  trace.StopTrace();

  // The link saw everything as without the trace.
  EXPECT_EQ(fake.written, EncodeFrame(ReadBlockPayload(128, 0)));
  EXPECT_EQ(user.acks, 1);
  ASSERT_EQ(user.frames.size(), 1u);
  EXPECT_EQ(user.frames[0], reply);

  const QStringList lines = ReadLines(path);
  QStringList traffic;
  double last = -1;
  for (const QString &line : lines) {
    if (line.startsWith('#')) continue;
    // A line holds a stamp in seconds with six decimals, then '>' for sent, '<' for received or
    // '#' for a note, then the rest; notes are left out of the traffic list.
    const QRegularExpressionMatch m = QRegularExpression("^(\\d+\\.\\d{6}) ([<>#]) (.*)$").match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    const double t = m.captured(1).toDouble();
    EXPECT_GE(t, last) << line.toStdString();
    last = t;
    if (m.captured(2) != "#") traffic << m.captured(2) + " " + m.captured(3);
  }
  const QString replyHex = QString::fromLatin1(EncodeFrame(reply.left(reply.size() - 1)).toHex(' ')).toUpper();
  EXPECT_EQ(traffic.join("\n").toStdString(),
            QStringList({"> 02 10 03 80 00 00 7C 03  | ReadBlock 0x0000 128", "< 06  | ACK",
                         "< " + replyHex + "  | ReadBlock reply 0x0000 2",
                         "< 50 75 6D 70 20 31 20 6F 6E 0A  | text \"Pump 1 on\\n\""})
                .join("\n")
                .toStdString());
  // The open note carries the device name set on the fake.
  EXPECT_TRUE(lines.join("\n").contains("# open /dev/ttyUSB0")) << lines.join("\n").toStdString();
  EXPECT_TRUE(lines.join("\n").contains("# close"));
}

// A trace holds modem numbers and PINs: a new file is made 0600. A FIFO or
// a directory is refused at once (open() on a FIFO would wait for ever);
// /dev/null is taken.
TEST(Trace, PrivateFilesOnlyAndNoFifo) {
  QTemporaryDir dir;
  FakeDevice fake;
  TracingDevice trace(&fake);
  QString error;
  const QString path = dir.filePath("trace.txt");
  ASSERT_TRUE(trace.StartTrace(path, false, &error)) << error.toStdString();
  EXPECT_EQ(trace.TraceFile(), path);
  trace.StopTrace();
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString &refused : {fifo, dir.path()}) {
    EXPECT_FALSE(trace.StartTrace(refused, true, &error));
    // The error gives the path as passed, followed by the reason.
    EXPECT_EQ(error, refused + ": Not a regular file");
  }
  EXPECT_TRUE(trace.StartTrace("/dev/null", false, &error)) << error.toStdString();
  trace.StopTrace();
}

// A failed start leaves tracing off, and the link still writes through the TracingDevice to the
// fake as if there were no trace.
TEST(Trace, UnwritableFileIsRefusedAndTheLinkGoesOn) {
  FakeDevice fake;
  TracingDevice trace(&fake);
  QString error;
  EXPECT_FALSE(trace.StartTrace("/nonexistent-dir/trace.txt", false, &error));
  // Only the path prefix is checked, because the reason after it comes from the system.
  EXPECT_TRUE(error.startsWith("/nonexistent-dir/trace.txt: ")) << error.toStdString();
  EXPECT_FALSE(trace.Tracing());
  SerialLink link(&trace);
  link.claimWait = nullptr;
  ASSERT_TRUE(link.ClaimPort(PortUserBlockTransfer));
  link.SendFrame(EndTransferPayload());
  EXPECT_EQ(fake.written, EncodeFrame(EndTransferPayload()));
}
