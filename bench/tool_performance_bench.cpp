// The desktop tool against the command line, from the programs' own parts in
// one run:
//
//  1. F8 (read all data) through the tool's main window, its link and its
//     transfer dialog, and the same read through the command line's engine
//     (TransferSession), on the same lines:
//       - the simulator's SimulatedLine paced at 19,200 baud (in process);
//       - a pseudo-terminal opened through QtSerialDevice, with the main-unit
//         emulator on another thread delivering every byte at its 19,200-baud
//         time (the worst case of a real port: one wake-up per byte).
//     For each: wall time against the wire-time bound, the reaction per block
//     (the reply's last byte taken -> the next request written), CPU per
//     block, and counts that do not depend on the machine's load: wake-ups,
//     heap allocations, repaints, timer and queued-signal events per block,
//     in all and on the path between a reply and the next request.
//  2. Start-up: exec -> first window shown and painted, for the tool's main
//     window and for an empty QWidget (two small probe programs), and RSS
//     from /proc at that moment and after a read. On the offscreen platform,
//     and also on xcb when a display is set (an X server, e.g. under
//     xvfb-run): there both programs pay the connection to the display, as a
//     real desktop start does.
//
// Prints figures and ratios; never fails on time. Options: --short reads the
// configuration range only (37 blocks instead of 288), --no-simulated-line,
// --no-pty, --no-startup, --startup-only, --command-line-only (no tool
// runs), --rounds N (start-up runs of each program, default 7), --probe-platforms
// LIST (the platforms of the start-up probes, comma-separated; default
// offscreen, and xcb too when DISPLAY is set). Under callgrind
// (valgrind --tool=callgrind --separate-threads=yes) the instruction counts
// of the link's thread per block do not depend on the load either.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "link/BlockTransfer.h"
#include "link/Frame.h"
#include "link/SerialLink.h"
#include "link/TracingDevice.h"
#include "link/TransferSession.h"
#include "port/QtSerialDevice.h"
#include "support/RawPty.h"
#include "sim/lib/MainUnit.h"
#include "sim/lib/SimulatedLine.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"

// ---------------------------------------------------------------------------
// Heap allocations of the link's thread, counted by wrapping glibc's malloc.
namespace {
std::atomic<long long> gAllocs{0};
thread_local bool tCountAllocs = false;
}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void *__libc_malloc(size_t n);
void *__libc_calloc(size_t n, size_t size);
void *__libc_realloc(void *p, size_t n);
void *malloc(size_t n) noexcept {
  if (tCountAllocs) gAllocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void *calloc(size_t n, size_t size) noexcept {
  if (tCountAllocs) gAllocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n) noexcept {
  if (tCountAllocs) gAllocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
}
#endif

namespace {
constexpr double kWireSecondsPerByte = 10.0 / 19200.0;

qint64 NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Events delivered on the link's thread, by kind.
struct EventCounts {
  long long paint = 0, timer = 0, queued = 0, socket = 0, other = 0;
  EventCounts operator-(const EventCounts &o) const {
    return {paint - o.paint, timer - o.timer, queued - o.queued, socket - o.socket, other - o.other};
  }
  EventCounts &operator+=(const EventCounts &o) {
    paint += o.paint;
    timer += o.timer;
    queued += o.queued;
    socket += o.socket;
    other += o.other;
    return *this;
  }
};

class EventCounter : public QObject {
 public:
  EventCounts counts;
  bool eventFilter(QObject *watched, QEvent *e) override {
    switch (e->type()) {
      case QEvent::Paint:
      case QEvent::UpdateRequest: ++counts.paint; break;
      case QEvent::Timer: ++counts.timer; break;
      case QEvent::MetaCall: ++counts.queued; break;
      case QEvent::SockAct: ++counts.socket; break;
      default: ++counts.other; break;
    }
    return QObject::eventFilter(watched, e);
  }
};
EventCounter *gEvents = nullptr;

EventCounts Events() { return gEvents ? gEvents->counts : EventCounts(); }

// Sits between the link and its device and watches the bytes: when a reply
// (a frame's ETX, or an ACK) has been taken and when the next request is
// written, and what happened in between.
class MeterDevice : public SerialDevice {
 public:
  explicit MeterDevice(SerialDevice &inner) : inner_(inner) {
    inner_.SetEventHandlers(
        [this] {
          ++wakeups;
          CharsReceived();
        },
        [this] { CarrierChanged(); });
    inner_.SetConnectionLostHandler([this] { ConnectionLost(); });
  }
  ~MeterDevice() override {
    inner_.SetEventHandlers(nullptr, nullptr);
    inner_.SetConnectionLostHandler(nullptr);
  }

  bool Open(QString *error) override { return inner_.Open(error); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  QString DeviceName() const override { return inner_.DeviceName(); }
  void SetDeviceName(const QString &name) override { inner_.SetDeviceName(name); }
  void SetOutputFlowControl(bool on) override { inner_.SetOutputFlowControl(on); }
  void SetDtrMode(DtrMode mode) override { inner_.SetDtrMode(mode); }
  void SetRtsMode(RtsMode mode) override { inner_.SetRtsMode(mode); }
  void PurgeInput() override { inner_.PurgeInput(); }
  void PurgeOutput() override { inner_.PurgeOutput(); }
  int InputCount() const override { return inner_.InputCount(); }
  std::uint8_t ReadByte() override {
    const std::uint8_t b = inner_.ReadByte();
    ++deviceReads;
    See(&b, 1);
    return b;
  }
  int Read(std::uint8_t *buffer, int max) override {
    const int n = inner_.Read(buffer, max);
    ++deviceReads;
    See(buffer, n);
    return n;
  }
  void Write(const std::uint8_t *data, int n) override {
    const qint64 now = NowNs();
    if (replyPending_) {
      replyPending_ = false;
      reactionsUs.push_back(double(now - replyEndNs_) / 1e3);
      criticalAllocs += gAllocs.load() - allocsAtReply_;
      criticalEvents += Events() - eventsAtReply_;
    }
    if (firstWriteNs < 0) firstWriteNs = now;
    ++writes;
    inner_.Write(data, n);
  }
  ModemStatus GetModemStatus() const override { return inner_.GetModemStatus(); }
  int OutputCount() const override { return inner_.OutputCount(); }
  bool Drain(int timeoutMs) override { return inner_.Drain(timeoutMs); }

  void Reset() {
    wakeups = deviceReads = writes = criticalAllocs = 0;
    criticalEvents = {};
    reactionsUs.clear();
    firstWriteNs = lastReplyNs = -1;
    replyPending_ = false;
    state_ = Idle;
  }

  long long wakeups = 0, deviceReads = 0, writes = 0, criticalAllocs = 0;
  EventCounts criticalEvents;
  std::vector<double> reactionsUs;
  qint64 firstWriteNs = -1, lastReplyNs = -1;

 protected:
  void See(const std::uint8_t *data, int n) {
    for (int i = 0; i < n; ++i) {
      const std::uint8_t b = data[i];
      switch (state_) {
        case Idle:
          if (b == LinkByte::STX) state_ = InFrame;
          if (b == LinkByte::ACK) ReplyEnd();
          break;
        case InFrame:
          if (b == LinkByte::DLE) state_ = Escaped;
          if (b == LinkByte::ETX) {
            state_ = Idle;
            ReplyEnd();
          }
          break;
        case Escaped: state_ = InFrame; break;
      }
    }
  }
  SerialDevice &inner_;

 private:
  void ReplyEnd() {
    replyPending_ = true;
    replyEndNs_ = lastReplyNs = NowNs();
    allocsAtReply_ = gAllocs.load();
    eventsAtReply_ = Events();
  }
  enum { Idle, InFrame, Escaped } state_ = Idle;
  bool replyPending_ = false;
  qint64 replyEndNs_ = 0;
  long long allocsAtReply_ = 0;
  EventCounts eventsAtReply_;
};

// ---------------------------------------------------------------------------
// The main-unit emulator behind a pseudo-terminal, on its own thread, paced
// at 19,200 baud both ways: a request reaches the unit when its last byte
// would have, and every byte of the answer is written at its own time.
class PacedPty {
 public:
  PacedPty() {
    thread_ = std::thread([this] { Loop(); });
  }
  ~PacedPty() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  QString Path() const { return pty_.path; }
  long long bytesToUnit = 0, bytesToTool = 0;

 private:
  void Loop() {
    MainUnit unit;
    const qint64 origin = NowNs();
    auto ms = [origin] { return double(NowNs() - origin) / 1e6; };
    const double byteMs = 1000.0 / SimulatedLine::kBytesPerSecond;
    struct Timed {
      double due;
      std::uint8_t byte;
    };
    std::deque<Timed> in, out;
    double lastIn = 0, lastOut = 0;
    while (!stop_) {
      double now = ms();
      double next = now + 10;
      if (!in.empty()) next = std::min(next, in.front().due);
      if (!out.empty()) next = std::min(next, out.front().due);
      const qint64 unitDue = unit.NextDue();
      if (unitDue >= 0) next = std::min(next, double(unitDue));
      const double waitMs = std::max(0.0, next - now);
      timespec timeout{time_t(waitMs / 1000), long(std::fmod(waitMs, 1000.0) * 1e6)};
      pollfd pfd{pty_.master, POLLIN, 0};
      const int r = ppoll(&pfd, 1, &timeout, nullptr);
      now = ms();
      if (r > 0 && (pfd.revents & POLLIN)) {
        std::uint8_t buf[512];
        const ssize_t n = read(pty_.master, buf, sizeof buf);
        for (ssize_t i = 0; i < n; ++i) {
          lastIn = std::max(now, lastIn) + byteMs;
          in.push_back({lastIn, buf[i]});
        }
        if (n > 0) bytesToUnit += n;
      }
      QByteArray arrived;
      double arrival = now;
      while (!in.empty() && in.front().due <= now) {
        arrived.append(char(in.front().byte));
        arrival = in.front().due;
        in.pop_front();
      }
      if (!arrived.isEmpty()) unit.Receive(arrived);
      unit.Advance(qint64(std::floor(now)) + 1);
      const QByteArray answer = unit.TakeOutput();
      for (char c : answer) {
        lastOut = std::max(arrival, lastOut) + byteMs;
        out.push_back({lastOut, std::uint8_t(c)});
      }
      std::uint8_t send[512];
      int k = 0;
      while (!out.empty() && out.front().due <= now && k < int(sizeof send)) {
        send[k++] = out.front().byte;
        out.pop_front();
      }
      if (k > 0 && write(pty_.master, send, size_t(k)) == k) bytesToTool += k;
    }
  }

  RawPty pty_{O_NONBLOCK};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// ---------------------------------------------------------------------------
class BenchPrompter : public Prompter {
 public:
  using Prompter::Ask;
  Button Ask(Icon, const QString &text, Buttons buttons, Button) override {
    std::printf("  (message: %s)\n", qPrintable(text.simplified()));
    if (buttons & Ignore) return Ignore;
    if (buttons & Ok) return Ok;
    return Yes;
  }
  QString OpenFileName(const FileDialog &) override { return {}; }
  QString SaveFileName(const FileDialog &) override { return {}; }
};

struct Figures {
  bool ok = false;
  QString text;
  double wall = 0;      // call -> read complete
  double transfer = 0;  // first request -> last reply
  double cpu = 0;
  long long blocks = 0, bytes = 0, allocs = 0;
  EventCounts events;
  MeterDevice *meter = nullptr;
  std::vector<double> reactionsUs;
  long long wakeups = 0, deviceReads = 0, criticalAllocs = 0;
  EventCounts criticalEvents;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

TransferOperation gOp = TransferOperation::ReadAllData;
bool gToolRuns = true;

// Runs `read` and takes the figures around it; `read` returns success and text.
template <typename Read>
Figures Measure(MeterDevice &meter, clockid_t cpuClock, Read read) {
  Figures f;
  meter.Reset();
  const long long allocs0 = gAllocs.load();
  const EventCounts events0 = Events();
  const double cpu0 = CpuSeconds(cpuClock);
  const qint64 t0 = NowNs();
  tCountAllocs = true;
  qint64 end = 0;
  f.ok = read(f.text, end);
  tCountAllocs = false;
  f.cpu = CpuSeconds(cpuClock) - cpu0;
  f.wall = double((end ? end : NowNs()) - t0) / 1e9;
  f.transfer = double(meter.lastReplyNs - meter.firstWriteNs) / 1e9;
  f.allocs = gAllocs.load() - allocs0;
  f.events = Events() - events0;
  f.blocks = meter.writes;
  f.reactionsUs = meter.reactionsUs;
  f.wakeups = meter.wakeups;
  f.deviceReads = meter.deviceReads;
  f.criticalAllocs = meter.criticalAllocs;
  f.criticalEvents = meter.criticalEvents;
  return f;
}

Figures RunCommandLine(SerialDevice &device, clockid_t cpuClock) {
  MeterDevice meter(device);
  SerialLink link(&meter);
  TransferSession session(link);
  Figures f = Measure(meter, cpuClock, [&](QString &text, qint64 &end) {
    const TransferSession::Result r = session.Run(gOp, nullptr);
    end = NowNs();
    text = r.text;
    return r.success;
  });
  link.SetDevice(nullptr);
  return f;
}

// F8 as the user runs it: the main window's link (the serial trace in front
// of the device, the settling pause after the claim) and its transfer dialog,
// closed with OK once the image is replaced.
Figures RunTool(SerialDevice &device, clockid_t cpuClock) {
  TracingDevice trace(&device);
  MeterDevice meter(trace);
  BenchPrompter prompter;
  TMainForm form(&prompter);
  form.show();
  QApplication::processEvents();
  form.Link()->Link().SetDevice(&meter);
  Figures f = Measure(meter, cpuClock, [&](QString &text, qint64 &end) {
    bool replaced = false;
    const auto c = QObject::connect(&form.Work(), &Workspace::ImageReplaced, &form, [&] {
      end = NowNs();
      replaced = true;
      QTimer::singleShot(0, &form, [&form] {
        if (auto *d = form.findChild<QDialog *>("ReadWriteForm")) d->accept();
      });
    });
    if (gOp == TransferOperation::ReadAllData) {
      form.Link()->ReadAllDataBtnClick();
    } else {
      auto &dialog = form.Link()->ReadWriteForm();
      QObject::connect(&dialog, &QDialog::finished, &form, [&] {
        if (!end) end = NowNs();
      });
      QTimer::singleShot(0, &form, [&] {
        // The configuration read ends without replacing the image.
        auto *poll = new QTimer(&form);
        QObject::connect(poll, &QTimer::timeout, &form, [&dialog, poll, &end, &replaced] {
          if (dialog.Engine().Running()) return;
          end = NowNs();
          replaced = !dialog.LastConfiguration().empty();
          poll->deleteLater();
          dialog.accept();
        });
        poll->start(50);
      });
      dialog.Run(gOp);
    }
    QObject::disconnect(c);
    text = replaced ? TransferText::kCompleted : "failed";
    return replaced;
  });
  form.Link()->Link().SetDevice(nullptr);
  return f;
}

void PrintFigures(const char *name, const Figures &f, long long wireBytes) {
  const double bound = double(wireBytes) * kWireSecondsPerByte;
  const double blocks = std::max<double>(1, double(f.blocks));
  std::printf("  %-13s %s\n", name, f.ok ? "completed" : qPrintable("FAILED: " + f.text.simplified()));
  std::printf("    wall %.3f s (/ wire bound %.3f s = %.4f); first request -> last reply %.3f s (%.4f)\n", f.wall,
              bound, f.wall / bound, f.transfer, f.transfer / bound);
  std::printf("    reaction per block (reply taken -> next request written): median %.0f us, p90 %.0f us, "
              "max %.0f us\n",
              Percentile(f.reactionsUs, 0.5), Percentile(f.reactionsUs, 0.9), Percentile(f.reactionsUs, 1.0));
  std::printf("    CPU per block %.3f ms; per block: %.1f wake-ups, %.1f device reads, %.1f allocations, "
              "%.2f repaints, %.2f timer events, %.2f queued calls\n",
              f.cpu * 1e3 / blocks, double(f.wakeups) / blocks, double(f.deviceReads) / blocks,
              double(f.allocs) / blocks, double(f.events.paint) / blocks, double(f.events.timer) / blocks,
              double(f.events.queued) / blocks);
  std::printf("    between reply and next request, per block: %.1f allocations, %.2f repaints, %.2f timer "
              "events, %.2f queued calls\n",
              double(f.criticalAllocs) / blocks, double(f.criticalEvents.paint) / blocks,
              double(f.criticalEvents.timer) / blocks, double(f.criticalEvents.queued) / blocks);
  std::fflush(stdout);
}

void Compare(const Figures &tool, const Figures &cli) {
  std::printf("  tool / command line: wall %.4f (%+.2f %%), transfer %.4f (%+.2f %%), CPU per block %.2f, "
              "median reaction %.2f\n",
              tool.wall / cli.wall, (tool.wall / cli.wall - 1) * 100, tool.transfer / cli.transfer,
              (tool.transfer / cli.transfer - 1) * 100, tool.cpu / std::max(1e-9, cli.cpu),
              Percentile(tool.reactionsUs, 0.5) / std::max(1e-9, Percentile(cli.reactionsUs, 0.5)));
}

void SimulatedLineRuns() {
  std::printf("\nSimulatedLine, paced at 19,200 baud (in process; CPU includes the emulator):\n");
  Figures cli, tool;
  long long wire = 0;
  {
    MainUnit unit;
    SimulatedLine line(unit, true);
    cli = RunCommandLine(line, CLOCK_PROCESS_CPUTIME_ID);
    wire = line.BytesToUnit() + line.BytesToTool();
  }
  if (gToolRuns) {
    MainUnit unit;
    SimulatedLine line(unit, true);
    tool = RunTool(line, CLOCK_PROCESS_CPUTIME_ID);
  }
  PrintFigures("command line", cli, wire);
  if (!gToolRuns) return;
  PrintFigures("tool (F8)", tool, wire);
  Compare(tool, cli);
}

void PtyRuns() {
  std::printf("\nPseudo-terminal through QtSerialDevice, emulator thread writing each byte at its 19,200-baud time"
              "\n(CPU: the link's thread only):\n");
  Figures cli, tool;
  long long wire = 0;
  {
    PacedPty pty;
    QtSerialDevice port;
    port.SetDeviceName(pty.Path());
    cli = RunCommandLine(port, CLOCK_THREAD_CPUTIME_ID);
    wire = pty.bytesToUnit + pty.bytesToTool;
  }
  if (gToolRuns) {
    PacedPty pty;
    QtSerialDevice port;
    port.SetDeviceName(pty.Path());
    tool = RunTool(port, CLOCK_THREAD_CPUTIME_ID);
  }
  PrintFigures("command line", cli, wire);
  if (!gToolRuns) return;
  PrintFigures("tool (F8)", tool, wire);
  Compare(tool, cli);
}

// ---------------------------------------------------------------------------
struct Startup {
  std::vector<double> ms;        // exec -> first window shown (painted)
  std::vector<double> mappedMs;  // exec -> first window mapped
  std::vector<double> cpuMs;
  std::vector<double> rssMb;
  std::vector<double> rssAfterReadMb;
};

// A probe program on `platform`, its messages dropped.
void SetUpProbe(QProcess &p, const QString &platform) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", platform);
  p.setProcessEnvironment(env);
  p.setStandardErrorFile(QProcess::nullDevice());
}

bool RunProbe(const QString &program, const QString &dir, const QString &platform, Startup &s) {
  QProcess p;
  p.setWorkingDirectory(dir);
  SetUpProbe(p, platform);
  const qint64 t0 = NowNs();
  p.start(program, {});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    std::printf("  %s did not run: %s\n", qPrintable(program), qPrintable(p.errorString()));
    return false;
  }
  // "shown NS" and then names with their values: "mapped NS rss KB cpu US
  // [after-read KB]"
  const QList<QByteArray> words = p.readAllStandardOutput().simplified().split(' ');
  if (words.size() < 2 || words[0] != "shown") return false;
  s.ms.push_back(double(words[1].toLongLong() - t0) / 1e6);
  for (int i = 2; i + 1 < words.size(); i += 2) {
    const double value = words[i + 1].toDouble();
    if (words[i] == "mapped") s.mappedMs.push_back((words[i + 1].toLongLong() - t0) / 1e6);
    else if (words[i] == "rss") s.rssMb.push_back(value / 1024);
    else if (words[i] == "cpu") s.cpuMs.push_back(value / 1000);
    else if (words[i] == "after-read") s.rssAfterReadMb.push_back(value / 1024);
  }
  return true;
}

QString Spread(const std::vector<double> &v, const char *format) {
  if (v.empty()) return "-";
  return QString::asprintf(format, Percentile(v, 0)) + " / " + QString::asprintf(format, Percentile(v, 0.5)) +
         " / " + QString::asprintf(format, Percentile(v, 1));
}

void StartupRuns(int rounds, const QString &platform) {
  const QString dir = QCoreApplication::applicationDirPath();
  const QString empty = dir + "/bench_probe_empty_window";
  const QString tool = dir + "/bench_probe_tool_window";
  QTemporaryDir work;  // no KT750.ini: the tool starts with its defaults
  // A display server resets when its last client leaves (as Xvfb does), and
  // the next program to connect then waits for it: a desktop never does. A
  // client of the bench's own holds the display for the runs.
  QProcess holder;
  if (platform != "offscreen") {
    SetUpProbe(holder, platform);
    holder.start(empty, {"--hold"});
    holder.waitForReadyRead(30000);  // "held": connected
  }
  Startup e, t;
  // Alternating, so that a change of the machine's load hits both alike.
  for (int i = 0; i < rounds; ++i)
    if (!RunProbe(empty, work.path(), platform, e) || !RunProbe(tool, work.path(), platform, t)) return;
  holder.kill();
  holder.waitForFinished();
  std::printf("\nStart-up on %s, %d runs each (min / median / max): exec -> first window mapped (reported\n"
              "exposed by the window system), and -> shown (its first paint done):\n",
              qPrintable(platform), rounds);
  std::printf("  empty QWidget     mapped %s ms, shown %s ms (CPU %s ms), RSS %s MB\n",
              qPrintable(Spread(e.mappedMs, "%.0f")), qPrintable(Spread(e.ms, "%.0f")),
              qPrintable(Spread(e.cpuMs, "%.0f")), qPrintable(Spread(e.rssMb, "%.1f")));
  std::printf("  tool main window  mapped %s ms, shown %s ms (CPU %s ms), RSS %s MB, after a read %s MB\n",
              qPrintable(Spread(t.mappedMs, "%.0f")), qPrintable(Spread(t.ms, "%.0f")),
              qPrintable(Spread(t.cpuMs, "%.0f")), qPrintable(Spread(t.rssMb, "%.1f")),
              qPrintable(Spread(t.rssAfterReadMb, "%.1f")));
  std::printf("  tool / empty window (medians): mapped %.2f, shown %.2f, CPU until shown %.2f, RSS at start %.2f\n",
              Percentile(t.mappedMs, 0.5) / Percentile(e.mappedMs, 0.5), Percentile(t.ms, 0.5) / Percentile(e.ms, 0.5),
              Percentile(t.cpuMs, 0.5) / std::max(1e-9, Percentile(e.cpuMs, 0.5)),
              Percentile(t.rssMb, 0.5) / Percentile(e.rssMb, 0.5));
}
}  // namespace

int main(int argc, char **argv) {
  // The offscreen platform's note about size hints is no figure.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
    if (!text.contains("propagateSizeHints") && !text.contains("XDG_RUNTIME_DIR"))
      std::fprintf(stderr, "%s%s\n", type == QtDebugMsg ? "" : "warning: ", qPrintable(text));
  });
  // The F8 and command-line runs render offscreen unless a platform is
  // chosen (QT_QPA_PLATFORM), also under xvfb-run: the command line never
  // opens a display, and a display's event source on this thread would add
  // to every wake-up of its measured loop. The start-up probes choose their
  // own platforms (--probe-platforms).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.contains("--short")) gOp = TransferOperation::ReadConfiguration;
  int rounds = 7;
  if (const int i = int(args.indexOf("--rounds")); i >= 0 && i + 1 < args.size()) rounds = args[i + 1].toInt();
  QTemporaryDir work;  // the main window's KT750.ini and readwrite.log go here
  QDir::setCurrent(work.path());
  EventCounter events;
  gEvents = &events;
  app.installEventFilter(&events);

  std::printf("Platform %s, %s, %s build\n", qPrintable(QGuiApplication::platformName()),
              gOp == TransferOperation::ReadAllData ? "read all data (F8)" : "read configuration (--short)",
#ifdef NDEBUG
              "release"
#else
              "debug"
#endif
  );
  gToolRuns = !args.contains("--command-line-only");
  const bool startupOnly = args.contains("--startup-only");
  if (!startupOnly && !args.contains("--no-simulated-line")) SimulatedLineRuns();
  if (!startupOnly && !args.contains("--no-pty")) PtyRuns();
  if (!args.contains("--no-startup")) {
    QStringList platforms{"offscreen"};
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) platforms << "xcb";
    // Not "--platform": QApplication takes that as its own platform plugin.
    if (const int i = int(args.indexOf("--probe-platforms")); i >= 0 && i + 1 < args.size())
      platforms = args[i + 1].split(',', Qt::SkipEmptyParts);
    for (const QString &platform : platforms) StartupRuns(rounds, platform);
  }
  return 0;
}
