// The kt750 executable's safety rules, watched from an independent listener:
// a pseudo-terminal opened by the test itself stands in for a controller and
// records every byte the command sends.
#include <gtest/gtest.h>

#include "E2eProcesses.h"
#include "support/RawPty.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {
using namespace e2e;
// A pseudo-terminal whose far end nobody answers on; Received() is what
// arrived so far.
class Listener {
 public:
  QString Device() const { return pty_.path; }
  QByteArray Received() {
    QByteArray all;
    char buf[512];
    ssize_t n;
    while ((n = read(pty_.master, buf, sizeof buf)) > 0) all.append(buf, int(n));
    return all;
  }

 private:
  RawPty pty_{O_NONBLOCK};
};

QString RandomImage(const QTemporaryDir &dir) {
  std::mt19937 random(11);
  QByteArray bytes(36864, 0);
  for (char &b : bytes) b = char(random());
  const QString path = dir.filePath("random.kt7");
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  return path;
}
}  // namespace

TEST(CliSafety, ADamagedImageSendsNoFrame) {
  QTemporaryDir dir;
  Listener controller;
  ASSERT_FALSE(controller.Device().isEmpty());
  const QString random = RandomImage(dir);
  Kt750Run r = Kt750({"write", "--port", controller.Device(), random, "--timeout", "100"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.startsWith("Unknown header information\n")) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("Completed with success."));
  EXPECT_TRUE(controller.Received().isEmpty());

  // --force writes it, after the same lines.
  r = Kt750({"write", "--port", "sim", random, "--force", "--timeout", "100"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.startsWith("Unknown header information\n"));
  EXPECT_TRUE(r.err.endsWith("Completed with success.\n"));
}

TEST(CliSafety, AnUnwritableOutputEndsTheReadBeforeItStarts) {
  QTemporaryDir dir;
  Listener controller;
  ASSERT_FALSE(controller.Device().isEmpty());
  const QString output = dir.filePath("nonexistent-dir/x.kt7");
  const Kt750Run r = Kt750({"read", "--port", controller.Device(), "-o", output});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.startsWith(output + ": ")) << r.err.toStdString();
  EXPECT_TRUE(controller.Received().isEmpty());
}
