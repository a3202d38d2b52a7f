// The kt750 executable on image files, as a script would run it.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {
int RunKt750(const QStringList &args, QByteArray *out = nullptr) {
  QProcess p;
  p.start(KT750_CLI_PATH, args);
  if (!p.waitForFinished(30000)) return -1;
  if (out) *out = p.readAllStandardOutput();
  return p.exitCode();
}
}  // namespace

TEST(Kt750Executable, NewCheckAndOneCorruptedByte) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x.kt7");
  ASSERT_EQ(RunKt750({"new", path}), 0);
  ASSERT_EQ(RunKt750({"check", path}), 0);
  // Machine 5, program ZENO: record 0x0200 + 4 x 416, program at 358.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const qint64 offset = 0x0200 + 4 * 416 + 358 + 3;
  f.seek(offset);
  char b = 0;
  f.getChar(&b);
  f.seek(offset);
  f.putChar(static_cast<char>(b + 1));
  f.close();
  QByteArray out;
  EXPECT_EQ(RunKt750({"check", path}, &out), 1);
  EXPECT_EQ(out, "Machine 5, program ZENO: Checksum error\n");
}
