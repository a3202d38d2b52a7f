// Block transfer benchmark: a full read and a verified configuration write
// over the simulated line, paced at 19,200 baud (wall time against the time
// the bytes need on the wire) and unpaced (the tool's CPU time per block).
// Prints figures and ratios; never fails on time.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <ctime>

#include "image/ControllerImage.h"
#include "link/SerialLink.h"
#include "link/TransferSession.h"
#include "sim/lib/MainUnit.h"
#include "sim/lib/SimulatedLine.h"

namespace {
// 8N1: ten bit times per byte.
constexpr double kWireSecondsPerByte = 10.0 / 19200.0;

double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

void RunOne(const char *name, TransferOperation op, bool paced, bool print = true) {
  MainUnit unit;
  SimulatedLine line(unit, paced);
  SerialLink link(&line);
  TransferSession session(link);
  ControllerImage image = unit.Memory;
  image.SetText(0x0040, 20, "Benchmark", 16);
  image.SealBlock(0x0040, 102);

  QElapsedTimer wall;
  const double cpu0 = CpuSeconds();
  wall.start();
  const TransferSession::Result r = session.Run(op, &image);
  const double seconds = wall.nsecsElapsed() / 1e9;
  const double cpu = CpuSeconds() - cpu0;
  link.SetDevice(nullptr);

  if (!print) return;
  const qint64 bytes = line.BytesToUnit() + line.BytesToTool();
  const qint64 blocks = line.Writes();
  std::printf("%-34s %-7s %s\n", name, paced ? "paced" : "unpaced", r.success ? "completed" : qPrintable(r.text));
  std::printf("  frames sent %lld, bytes to controller %lld, bytes from controller %lld\n", blocks,
              line.BytesToUnit(), line.BytesToTool());
  if (paced) {
    const double bound = bytes * kWireSecondsPerByte;
    std::printf("  wall %.3f s, wire-time bound %.3f s, ratio %.3f (%+.1f %%)\n", seconds, bound, seconds / bound,
                (seconds / bound - 1) * 100);
  } else {
    std::printf("  wall %.3f s, CPU %.3f s, CPU per block %.1f us\n", seconds, cpu,
                blocks > 0 ? cpu * 1e6 / double(blocks) : 0.0);
  }
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const bool quick = app.arguments().contains("--unpaced-only");
  RunOne("warm-up", TransferOperation::ReadAllData, false, false);  // first-use costs out of the figures
  RunOne("Read all data", TransferOperation::ReadAllData, false);
  RunOne("Write configuration (verified)", TransferOperation::WriteConfiguration, false);
  if (quick) return 0;
  RunOne("Read all data", TransferOperation::ReadAllData, true);
  RunOne("Write configuration (verified)", TransferOperation::WriteConfiguration, true);
  return 0;
}
