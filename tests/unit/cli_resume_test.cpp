// The kept blocks of a broken read: what a file holds, and files that are
// not a kept read (cut short, damaged, tampered with, another's, from
// another connection or too old) are never used.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "cli/CliResume.h"
#include "link/KeptRead.h"
#include "image/ControllerImage.h"

namespace {
// A fixed clock value, so ages are measured against a known time and not the real clock.
constexpr qint64 kNow = 1800000000;

// 280 blocks of 128 bytes, 35840 bytes, are filled with i * 7 truncated to a byte. The rest of the
// image stays zero, and the read was saved 60 seconds before kNow.
KeptRead Sample() {
  KeptRead kept;
  kept.position = 280 * 128;
  kept.connection = "/dev/ttyUSB0";
  kept.savedAt = kNow - 60;
  kept.buffer.assign(Region::kImageSize, 0);
  for (int i = 0; i < kept.position; ++i) kept.buffer[i] = std::uint8_t(i * 7);
  return kept;
}

int Mode(const QString &path) {
  struct stat st {};
  // lstat reports a link itself rather than its target. The result is the permission bits, or -1
  // when nothing is at the path.
  return lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

class CacheDir : public ::testing::Test {
 protected:
  // Points the user cache at the temporary folder, so kept files land there and are removed with
  // it.
  void SetUp() override { qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8()); }
  void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }
  QTemporaryDir dir;
};
}  // namespace

TEST(KeptRead, RoundTripAndDamagedFilesRefused) {
  const KeptRead kept = Sample();
  const QByteArray bytes = EncodeKeptRead(kept);
  KeptRead back;
  ASSERT_TRUE(DecodeKeptRead(bytes, back));
  EXPECT_EQ(back.position, kept.position);
  EXPECT_EQ(back.connection, kept.connection);
  EXPECT_EQ(back.savedAt, kept.savedAt);
  EXPECT_EQ(back.buffer, kept.buffer);

  // Each variant is resealed or not: a position or a byte changed without
  // the sum is refused for the sum, one with a fitting sum for its value.
  const int position = 16, buffer = 8 + 8 + 4 + 2 + 12;
  // Re-encoding reseals the file, so the sum fits and only the position value can cause the
  // refusal.
  const auto withPosition = [&](std::uint32_t p) {
    KeptRead k = kept;
    k.position = int(p);
    return EncodeKeptRead(k);
  };
  // Flips the low bit without resealing, so the stored sum no longer matches.
  const auto flipped = [&](int at) {
    QByteArray b = bytes;
    b[at] = char(b[at] ^ 0x01);
    return b;
  };
  const struct {
    const char *what;
    QByteArray bytes;
  } refused[] = {
      {"empty", QByteArray()},
      {"cut short", bytes.left(bytes.size() - 1)},
      {"one byte more", bytes + 'x'},
      {"another file", QByteArray(bytes.size(), 'K')},
      {"one flipped byte in the blocks", flipped(buffer + 0x1000)},
      {"a flipped byte in the sum", flipped(int(bytes.size()) - 1)},
      {"position changed to 0x8F80", [&] {
         // The position is written low byte first, 0x80 then 0x8F, giving 0x8F80 as the label
         // says. The sum is left unchanged.
         QByteArray b = bytes;
         b[position] = char(0x80);
         b[position + 1] = char(0x8F);
         return b;
       }()},
      {"position 0, resealed", withPosition(0)},
      {"position past the image, resealed", withPosition(0x9001)},
      {"huge position, resealed", withPosition(0xFFFFFFFF)},
      {"connection longer than the file", bytes.left(20) + QByteArray("\xFF\x0F", 2) + bytes.mid(22)},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.what);
    KeptRead none;
    // Every variant must fail to decode, whatever part of it was changed.
    EXPECT_FALSE(DecodeKeptRead(r.bytes, none));
  }
}

TEST(KeptRead, UsedOnlyOverTheSameConnectionWithinAnHour) {
  const KeptRead kept = Sample();
  // An empty string means the kept read may be used.
  EXPECT_EQ(KeptReadRefusal(kept, "/dev/ttyUSB0", kNow), "");
  // A read exactly kKeptReadLifeSeconds old is still accepted. One second more is refused, so the
  // limit is inclusive.
  EXPECT_EQ(KeptReadRefusal(kept, "/dev/ttyUSB0", kept.savedAt + kKeptReadLifeSeconds), "");
  const struct {
    const char *what;
    QString connection;
    qint64 now;
    const char *says;
  } refused[] = {
      {"another device", "/dev/ttyUSB1", kNow, "it was read over /dev/ttyUSB0, not over /dev/ttyUSB1"},
      {"over a modem", KeptReadConnection("/dev/ttyUSB0", "5551234"), kNow, "not over /dev/ttyUSB0 modem 5551234"},
      {"an hour and a second old", "/dev/ttyUSB0", kept.savedAt + kKeptReadLifeSeconds + 1, "not from the last hour"},
      {"from the future", "/dev/ttyUSB0", kept.savedAt - 3600, "not from the last hour"},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.what);
    EXPECT_TRUE(KeptReadRefusal(kept, r.connection, r.now).contains(r.says))
        << KeptReadRefusal(kept, r.connection, r.now).toStdString();
  }
  // A blank modem number leaves the connection as the bare device name.
  EXPECT_EQ(KeptReadConnection("sim", " "), "sim");
}

TEST_F(CacheDir, KeptPerOutputFilePrivatelyAndDropped) {
  const QString a = dir.filePath("a.kt7"), b = dir.filePath("b.kt7");
  EXPECT_TRUE(KeptReadPath(a).startsWith(dir.filePath("cache"))) << KeptReadPath(a).toStdString();
  EXPECT_NE(KeptReadPath(a), KeptReadPath(b));
  KeptRead kept = Sample();
  // Only one 128-byte block is marked as read, so the saved read is incomplete.
  kept.position = 128;
  kept.connection = "sim";
  QString error;
  ASSERT_TRUE(SaveKeptRead(a, kept, &error)) << error.toStdString();
  // The kept file is readable only by its owner, and so is its folder.
  EXPECT_EQ(Mode(KeptReadPath(a)), 0600);
  EXPECT_EQ(Mode(QFileInfo(KeptReadPath(a)).path()), 0700);
  KeptRead back;
  QString why;
  EXPECT_TRUE(LoadKeptRead(a, "sim", kNow, back, &why)) << why.toStdString();
  EXPECT_EQ(back.position, 128);
  EXPECT_FALSE(LoadKeptRead(a, "/dev/ttyS0", kNow, back, &why));
  // The refusal names the output file and the connection the read was made over.
  EXPECT_TRUE(why.startsWith("The kept read of " + a + " cannot be used: it was read over sim")) << why.toStdString();
  EXPECT_FALSE(LoadKeptRead(b, "sim", kNow, back, &why));
  // Kept reads are stored per output file, so b finds nothing although a has one.
  EXPECT_EQ(why, "No broken read of " + b + " is kept");
  DropKeptRead(a);
  EXPECT_FALSE(LoadKeptRead(a, "sim", kNow, back, &why));

  // A complete read is found for any output file until it is dropped.
  kept.position = Region::kImageSize;
  ASSERT_TRUE(SaveCompleteRead(kept, &error)) << error.toStdString();
  ASSERT_TRUE(LoadKeptRead(b, "sim", kNow, back, &why)) << why.toStdString();
  EXPECT_TRUE(back.Complete());
  DropCompleteRead();
  EXPECT_FALSE(LoadKeptRead(b, "sim", kNow, back, &why));
}

// Kept files are never written or read through a link planted in the
// folder, and a folder left open to others is closed again.
TEST_F(CacheDir, NeverThroughALinkAndTheFolderStaysPrivate) {
  const QString out = dir.filePath("plant.kt7");
  const QString kept = KeptReadPath(out), victim = dir.filePath("victim");
  // The folder is created in advance and opened to everyone, and a link to victim is put where the
  // kept file goes.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).path()));
  ASSERT_EQ(chmod(QFile::encodeName(QFileInfo(kept).path()).constData(), 0777), 0);
  QFile v(victim);
  ASSERT_TRUE(v.open(QIODevice::WriteOnly));
  v.write("precious");
  v.close();
  ASSERT_TRUE(QFile::link(victim, kept));
  KeptRead back;
  QString why;
  // Loading through the planted link is refused with a reason, not read from the victim.
  EXPECT_FALSE(LoadKeptRead(out, "sim", kNow, back, &why));
  EXPECT_TRUE(why.contains("cannot be used")) << why.toStdString();
  KeptRead k = Sample();
  k.connection = "sim";
  QString error;
  // Saving succeeds, replaces the link with a regular file, sets the folder back to 0700, and
  // leaves the victim's contents untouched.
  ASSERT_TRUE(SaveKeptRead(out, k, &error)) << error.toStdString();
  EXPECT_FALSE(QFileInfo(kept).isSymLink());
  EXPECT_EQ(Mode(QFileInfo(kept).path()), 0700);
  QFile check(victim);
  ASSERT_TRUE(check.open(QIODevice::ReadOnly));
  EXPECT_EQ(check.readAll(), "precious");
}
