// The work of the start-up done off the main thread: the trigger lock page's
// name widths measured on a second thread (the same as measured on the main
// thread, and never taken for another font), and the message bus looked for
// only where the bus library could find one.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QTemporaryDir>

#include "tool/mainwindow/StartUp.h"
#include "tool/widgets/StartUpFonts.h"

namespace {
// Fonts no window of the tool uses, so that no other test has measured them
// in this process already.
QFont Font(const char *family, int pointSize, QFont::Weight weight = QFont::Normal, bool italic = false) {
  QFont f(family);
  f.setPointSize(pointSize);
  f.setWeight(weight);
  f.setItalic(italic);
  return f;
}
}  // namespace

TEST(StartUpFonts, TheMeasuringThreadGivesTheWidthsOfTheMainThread) {
  const QList<QFont> fonts = {Font("DejaVu Sans", 11), Font("Liberation Sans", 23, QFont::Bold),
                              Font("Liberation Serif", 13, QFont::Normal, true)};
  const LongestNameMeasure measure(fonts);
  for (const QFont &f : fonts) {
    SCOPED_TRACE(f.toString().toStdString());
    EXPECT_EQ(LongestNameWidth(f), MeasureLongestNameWidth(f));
  }
}

TEST(StartUpFonts, FontsThatDifferInSizeWeightOrStyleAreMeasuredApart) {
  const QFont base = Font("Liberation Sans", 9);
  QFont pixels = base;
  pixels.setPixelSize(40);
  struct Case {
    QFont font;
    bool wider;  // a font of another size is wider; weight and style may not be
  };
  const Case others[] = {{Font("Liberation Sans", 31), true},
                         {pixels, true},
                         {Font("Liberation Sans", 9, QFont::Black), false},
                         {Font("Liberation Sans", 9, QFont::Normal, true), false}};
  const int baseWidth = LongestNameWidth(base);
  EXPECT_EQ(baseWidth, MeasureLongestNameWidth(base));
  for (const Case &c : others) {
    SCOPED_TRACE(c.font.toString().toStdString());
    const int width = LongestNameWidth(c.font);
    EXPECT_EQ(width, MeasureLongestNameWidth(c.font));
    if (c.wider) {
      EXPECT_GT(width, baseWidth);
    }
  }
  EXPECT_EQ(LongestNameWidth(base), baseWidth);  // remembered, not replaced
}

namespace {
// Sets (or, with nullptr, removes) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value) qputenv(name, value);
    else qunsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) qputenv(name_, old_);
    else qunsetenv(name_);
  }

 private:
  const char *name_;
  bool had_;
  QByteArray old_;
};
}  // namespace

TEST(StartUp, TheMessageBusIsFindableWhereTheBusLibraryWouldFindIt) {
  QTemporaryDir runtime, emptyPath;
  QFile socket(runtime.filePath("bus"));  // stands in for the bus socket
  ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
  socket.close();
  QTemporaryDir noBusRuntime, launcherPath;
  QFile launcher(launcherPath.filePath("dbus-launch"));  // a program that could start one
  ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
  launcher.close();
  launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  struct Case {
    const char *name;
    const char *address;
    QString runtimeDir;
    bool findable;
    QString path;
  };
  const Case cases[] = {
      {"an address", "unix:path=/run/user/1000/bus", noBusRuntime.path(), true, emptyPath.path()},
      {"the runtime directory's socket", nullptr, runtime.path(), true, emptyPath.path()},
      {"an empty address and the socket", "", runtime.path(), true, emptyPath.path()},
      {"dbus-launch on the PATH", nullptr, noBusRuntime.path(), true, launcherPath.path()},
      {"none of them", nullptr, noBusRuntime.path(), false, emptyPath.path()},
      {"none of them, no runtime directory", nullptr, QString(), false, emptyPath.path()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.findable && QFileInfo::exists("/usr/bin/dbus-launch")) {
      GTEST_SKIP() << "dbus-launch is installed here: a bus can always be started";
    }
    const QByteArray pathValue = c.path.toLocal8Bit();
    const ScopedEnv path("PATH", pathValue.constData());
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
    const QByteArray dir = c.runtimeDir.toLocal8Bit();
    const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir.isEmpty() ? nullptr : dir.constData());
    EXPECT_EQ(SessionBusFindable(), c.findable);
  }
}
