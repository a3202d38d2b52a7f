// Changed-blocks write benchmark: one field of the configuration changed
// (a step's Low value), written whole and written changed-only, both
// verified, over the simulated line. Prints the wire time of the bytes each
// exchanges at 19,200 baud (10 bit times per byte) and their ratio; with
// --paced also the wall time of each on a line paced at 19,200 baud (about
// 12 s). Prints figures; never fails on time.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "editing/MachineRecord.h"
#include "image/ControllerImage.h"
#include "link/SerialLink.h"
#include "link/TransferSession.h"
#include "sim/lib/MainUnit.h"
#include "sim/lib/SimulatedLine.h"

namespace {
constexpr double kWireSecondsPerByte = 10.0 / 19200.0;

struct Figures {
  bool success = false;
  qint64 bytes = 0;
  qint64 frames = 0;
  double wall = 0;
  int changed = -1;
  int total = 0;
};

Figures Write(bool changedOnly, bool paced) {
  MainUnit unit;
  SimulatedLine line(unit, paced);
  SerialLink link(&line);
  TransferSession session(link);
  // The file: the controller's configuration with one field changed.
  ControllerImage image = unit.Memory;
  // (machine 5, program White, step 1: the field and the program's
  // checksum lie in one block of 128 bytes).
  MachineRecord r(image, 5);
  ProgramStep step = r.Step(2, 1);
  step.low = step.low == 42 ? 43 : 42;
  r.SetStep(2, 1, step);
  r.SealProgram(2);

  session.SetChangedOnly(changedOnly);
  QElapsedTimer wall;
  wall.start();
  const TransferSession::Result result = session.Run(TransferOperation::WriteConfiguration, &image);
  Figures f;
  f.wall = wall.nsecsElapsed() / 1e9;
  link.SetDevice(nullptr);
  f.success = result.success;
  f.bytes = line.BytesToUnit() + line.BytesToTool();
  f.frames = line.Writes();
  f.changed = result.changedBlocks;
  f.total = result.rangeBlocks;
  return f;
}

void Print(const char *name, const Figures &f, bool paced) {
  std::printf("%-28s %s, frames sent %lld, bytes on the line %lld, wire time %.3f s", name,
              f.success ? "completed" : "FAILED", f.frames, f.bytes, f.bytes * kWireSecondsPerByte);
  if (f.changed >= 0) std::printf(", blocks written %d of %d", f.changed, f.total);
  if (paced) std::printf(", wall %.3f s", f.wall);
  std::printf("\n");
}
}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const bool paced = app.arguments().contains("--paced");
  Write(false, false);  // first-use costs out of the figures
  const Figures whole = Write(false, paced);
  const Figures changed = Write(true, paced);
  std::printf("One step's Low value changed, verified write of the configuration (0x0040 to 0x1280)%s:\n",
              paced ? ", paced at 19,200 baud" : "");
  Print("written whole", whole, paced);
  Print("written changed-only", changed, paced);
  if (changed.bytes > 0)
    std::printf("wire time whole / changed-only: %.1f (changed-only needs %.1f %% of it)\n",
                double(whole.bytes) / double(changed.bytes), 100.0 * double(changed.bytes) / double(whole.bytes));
  if (paced && changed.wall > 0) std::printf("wall time whole / changed-only: %.1f\n", whole.wall / changed.wall);
  return 0;
}
