#pragma once
// Work of the tool's start that needs no window but would keep the main
// thread waiting:
//  - the font library's configuration (its configuration files parsed, its
//    font caches read), which the first text measured waits for: loaded on a
//    thread of its own while the window system connects;
//  - the widths the trigger lock page is laid out with: measured on another
//    while the main window is built;
//  - the desktop's message bus, which the window system's accessibility
//    bridge connects to with the first text control: where the bus library
//    has no way to find one, it is told so up front instead of starting a
//    child process to find out.
// It only saves time: without it (the form tests) the main thread does the
// same work when it first needs it, with the same results.
#include <memory>
#include <thread>

class LongestNameMeasure;

// Before the QApplication exists, while the program has no other thread.
class StartUpBeforeApplication {
 public:
  StartUpBeforeApplication();
  ~StartUpBeforeApplication();  // waits for its thread
  // Waits for its thread: the application's font database unloads the font
  // configuration when the application ends, so it must be loaded by then.
  void Wait();
  StartUpBeforeApplication(const StartUpBeforeApplication &) = delete;
  StartUpBeforeApplication &operator=(const StartUpBeforeApplication &) = delete;

 private:
  std::thread fonts_;
};

// Once the QApplication exists; must end before it does (declare it after
// the application). Its end waits for its own thread and for `before`'s.
class StartUpAfterApplication {
 public:
  explicit StartUpAfterApplication(StartUpBeforeApplication &before);
  ~StartUpAfterApplication();
  StartUpAfterApplication(const StartUpAfterApplication &) = delete;
  StartUpAfterApplication &operator=(const StartUpAfterApplication &) = delete;

 private:
  StartUpBeforeApplication &before_;
  std::unique_ptr<LongestNameMeasure> names_;
};

// True when the message bus library could find a session bus: an address in
// the environment, the "bus" socket in the user's runtime directory, or
// dbus-launch to start one (where it looks for it: its own folder, then the
// PATH).
bool SessionBusFindable();
