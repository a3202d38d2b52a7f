#include "tool/mainwindow/StartUp.h"

#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <system_error>

#ifdef KT750_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "tool/widgets/StartUpFonts.h"
#include "tool/widgets/VerticalTextImage.h"

bool SessionBusFindable() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo::exists(runtime + "/bus")) return true;
  return QFileInfo::exists("/usr/bin/dbus-launch") || !QStandardPaths::findExecutable("dbus-launch").isEmpty();
}

StartUpBeforeApplication::StartUpBeforeApplication() {
  // No bus to find: the bus library would fork this process to run a
  // dbus-launch that is not there (some milliseconds of the start on a
  // machine without a desktop session, such as a build server). An address
  // that cannot connect gives the same answer at once. Set while this
  // program has no other thread that could read the environment.
  if (!SessionBusFindable()) qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/no-session-bus");
#ifdef KT750_HAVE_FONTCONFIG
  // The font library keeps the first configuration loaded; one loaded by the
  // main thread meanwhile is dropped by the library, so the order does not
  // matter.
  try {
    fonts_ = std::thread([] { FcInit(); });
  } catch (const std::system_error &) {
    // No thread to spare: the main thread loads it when it first needs it.
  }
#endif
}

StartUpBeforeApplication::~StartUpBeforeApplication() { Wait(); }

void StartUpBeforeApplication::Wait() {
  if (fonts_.joinable()) fonts_.join();
}

// The fonts the trigger lock page measures its names in: the program
// editor's (the application's) and the vertical headings'.
StartUpAfterApplication::StartUpAfterApplication(StartUpBeforeApplication &before)
    : before_(before),
      names_(std::make_unique<LongestNameMeasure>(
          QList<QFont>{QApplication::font(), TVerticalTextImage::VerticalFont()})) {}

StartUpAfterApplication::~StartUpAfterApplication() {
  names_.reset();
  before_.Wait();
}
