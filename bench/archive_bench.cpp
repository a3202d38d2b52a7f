// Plant archive benchmark: builds an archive of 200 plants with 200
// snapshots each (every store its own transaction, as the tool and kt750
// store), where a plant's configuration changes every 40th visit. Prints the
// time to build it, the time to list the plants and a plant's history, and the
// file size against the sum of the distinct images it must hold.
// Usage: archive_bench [PLANTS [SNAPSHOTS [CHANGE_EVERY]]]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <set>

#include "archive/PlantArchive.h"

namespace {
ControllerImage PlantAt(int plant, int version) {
  ControllerImage image;
  image.SetText(Region::kSerialNumber, Region::kSerialNumberWidth, QString("K%1").arg(plant, 6, 10, QChar('0')),
                7);
  // Filler that differs by plant and version, so images do not share content.
  for (int i = Region::kPumpNameBlock; i < Region::kImageSize; i += 61)
    image.SetByte(i, std::uint8_t(plant * 31 + version * 7 + i));
  return image;
}
}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int plants = args.size() > 1 ? args[1].toInt() : 200;
  const int snapshots = args.size() > 2 ? args[2].toInt() : 200;
  const int changeEvery = args.size() > 3 ? qMax(1, args[3].toInt()) : 40;
  QTemporaryDir dir;
  const QString path = dir.filePath("archive.sqlite");
  PlantArchive archive;
  QString error;
  if (!archive.Open(path, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  std::set<QString> distinct;
  QElapsedTimer build;
  build.start();
  const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
  // Visits go round the plants, as a service team's would.
  for (int s = 0; s < snapshots; ++s) {
    for (int p = 0; p < plants; ++p) {
      const ControllerImage image = PlantAt(p, s / changeEvery);
      distinct.insert(PlantArchive::ImageHash(image));
      ArchiveEvent event;
      event.when = start.addSecs(qint64(s) * 86400 + p * 60);
      event.action = s % 2 ? ArchiveAction::kWrite : ArchiveAction::kRead;
      event.connection = "COM1";
      if (!archive.Store(image, event, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
      }
    }
  }
  const double buildSeconds = build.nsecsElapsed() / 1e9;

  QElapsedTimer t;
  t.start();
  std::vector<PlantSummary> list;
  archive.Plants(list, &error);
  const double plantsMs = t.nsecsElapsed() / 1e6;
  double historyMs = 0;
  std::size_t rows = 0;
  const int samples = 20;
  for (int i = 0; i < samples; ++i) {
    std::vector<SnapshotInfo> history;
    t.restart();
    archive.History(QString("K%1").arg((i * 37) % plants, 6, 10, QChar('0')), history, &error);
    historyMs += t.nsecsElapsed() / 1e6;
    rows += history.size();
  }
  archive.Close();
  const double fileMb = QFileInfo(path).size() / 1e6;
  const double imagesMb = double(distinct.size()) * ControllerImage::kSize / 1e6;
  std::printf("archive of %d plants x %d snapshots (%d stores, %zu distinct images)\n", plants, snapshots,
              plants * snapshots, distinct.size());
  std::printf("  build:            %8.1f s (%.2f ms a store)\n", buildSeconds, buildSeconds * 1000 / (plants * snapshots));
  std::printf("  list the plants:  %8.1f ms (%zu plants)\n", plantsMs, list.size());
  std::printf("  a plant's history:%8.1f ms on average (%zu rows each)\n", historyMs / samples, rows / samples);
  std::printf("  file size:        %8.1f MB\n", fileMb);
  std::printf("  distinct images:  %8.1f MB (file / images = %.3f)\n", imagesMb, fileMb / imagesMb);
  return 0;
}
