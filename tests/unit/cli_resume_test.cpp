// The kept blocks of a broken read: what a file holds, and files that are
// not a kept read (cut short, damaged, another's) are never used.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "cli/CliResume.h"
#include "image/ControllerImage.h"

TEST(KeptRead, RoundTripAndDamagedFilesRefused) {
  KeptRead kept;
  kept.position = 280 * 128;
  kept.device = "/dev/ttyUSB0";
  kept.buffer.assign(Region::kImageSize, 0);
  for (int i = 0; i < kept.position; ++i) kept.buffer[i] = std::uint8_t(i * 7);
  const QByteArray bytes = EncodeKeptRead(kept);
  KeptRead back;
  ASSERT_TRUE(DecodeKeptRead(bytes, back));
  EXPECT_EQ(back.position, kept.position);
  EXPECT_EQ(back.device, kept.device);
  EXPECT_EQ(back.buffer, kept.buffer);

  const auto withPosition = [&](std::uint32_t position) {
    QByteArray b = bytes;
    for (int i = 0; i < 4; ++i) b[8 + i] = char((position >> (8 * i)) & 0xFF);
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
      {"position 0", withPosition(0)},
      {"position past the image", withPosition(0x9000)},
      {"huge position", withPosition(0xFFFFFFFF)},
      {"device name longer than the file", bytes.left(12) + QByteArray("\xFF\xFF", 2) + bytes.mid(14)},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.what);
    KeptRead none;
    EXPECT_FALSE(DecodeKeptRead(r.bytes, none));
  }
}

TEST(KeptRead, KeptPerOutputFileInTheCacheAndDropped) {
  QTemporaryDir dir;
  qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
  const QString a = dir.filePath("a.kt7"), b = dir.filePath("b.kt7");
  EXPECT_TRUE(KeptReadPath(a).startsWith(dir.filePath("cache"))) << KeptReadPath(a).toStdString();
  EXPECT_NE(KeptReadPath(a), KeptReadPath(b));
  KeptRead kept{128, std::vector<std::uint8_t>(Region::kImageSize, 1), "sim"};
  QString error;
  ASSERT_TRUE(SaveKeptRead(a, kept, &error)) << error.toStdString();
  KeptRead back;
  QString why;
  EXPECT_TRUE(LoadKeptRead(a, back, &why));
  EXPECT_EQ(back.position, 128);
  EXPECT_FALSE(LoadKeptRead(b, back, &why));
  EXPECT_EQ(why, "No broken read of " + b + " is kept");
  DropKeptRead(a);
  EXPECT_FALSE(LoadKeptRead(a, back, &why));
  qunsetenv("XDG_CACHE_HOME");
}
