// kt750 diff of two image files, run in-process.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "CliRun.h"
#include "image/ImageFile.h"
#include "support/PlantImage.h"

// Comparing a file with itself prints nothing and exits 0. One changed step value exits 1 with a
// single line of the form old → new. Swapping the files swaps the two values in that line.
TEST(CliDiff, OneStepValueGivesOneLineAndTheFileItselfNothing) {
  QTemporaryDir dir;
  const QString a = dir.filePath("a.kt7"), b = dir.filePath("b.kt7");
  ControllerImage image = PlantImage();
  ASSERT_TRUE(WriteImageFile(a, image, nullptr));
  SetPlantStep(image, 3, 3, 2, 12);
  ASSERT_TRUE(WriteImageFile(b, image, nullptr));

  CliRun r = Cli({"diff", a, a});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  r = Cli({"diff", a, b});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, QString::fromUtf8("Machine 3, program Wool, step 2, Low [ml]: 10 → 12\n"));
  r = Cli({"diff", b, a});
  EXPECT_EQ(r.out, QString::fromUtf8("Machine 3, program Wool, step 2, Low [ml]: 12 → 10\n"));
}

// Each case is a missing file or bad usage: it must exit 2, name the problem on the error stream
// and print nothing on standard output. Only --help exits 0.
TEST(CliDiff, UnreadableFilesAndBadUsageExitTwo) {
  QTemporaryDir dir;
  const QString a = dir.filePath("a.kt7");
  ASSERT_TRUE(WriteImageFile(a, PlantImage(), nullptr));
  const struct {
    QStringList args;
    const char *message;
  } cases[] = {
      {{"diff", a, dir.filePath("missing.kt7")}, "missing.kt7"},
      {{"diff", dir.filePath("missing.kt7"), a}, "missing.kt7"},
      {{"diff", a}, "missing OTHER or --port DEVICE"},
      {{"diff", a, a, "--port", "sim"}, "not both"},
      {{"diff", a, a, a}, "unexpected argument"},
      {{"diff", a, "--port", "sim", "--timeout", "x"}, "--timeout"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    EXPECT_EQ(r.out, "");
  }
  const CliRun help = Cli({"diff", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.contains("--port")) << help.out.toStdString();
}
