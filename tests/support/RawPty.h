#pragma once
// A pseudo-terminal pair standing in for a controller's serial line: the
// program under test opens `path`, the test reads and writes `master`. The
// far end is held open and raw, so nothing is echoed or changed before (or
// between) the program's opens. Either descriptor is -1 when the system
// gave none.
#include <QString>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

struct RawPty {
  // masterFlags: added to the master's open flags (O_NONBLOCK).
  explicit RawPty(int masterFlags = 0) {
    master = posix_openpt(O_RDWR | O_NOCTTY | masterFlags);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    path = QString::fromLocal8Bit(ptsname(master));
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios t{};
    if (slave >= 0 && tcgetattr(slave, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(slave, TCSANOW, &t);
    }
  }
  ~RawPty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  RawPty(const RawPty &) = delete;
  RawPty &operator=(const RawPty &) = delete;

  int master = -1;
  int slave = -1;
  QString path;
};
