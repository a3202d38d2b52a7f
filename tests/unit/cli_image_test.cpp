// kt750 new, check and info, run in-process.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "CliRun.h"
#include "editing/MachineRecord.h"
#include "image/ImageFile.h"


TEST(CliImage, NewThenCheckPasses) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x.kt7");
  EXPECT_EQ(Cli({"new", path}).code, 0);
  EXPECT_EQ(QFile(path).size(), 36864);
  const CliRun check = Cli({"check", path});
  EXPECT_EQ(check.code, 0);
  EXPECT_TRUE(check.out.isEmpty());
}

TEST(CliImage, CheckReportsEveryFailedRuleInOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x.kt7");
  ASSERT_EQ(Cli({"new", path}).code, 0);
  ControllerImage image;
  ASSERT_EQ(ReadImageFile(path, image, nullptr), ImageReadStatus::Ok);
  const int zeno5 = Region::MachineOffset(5) + Machine::ProgramOffset(4);
  image.SetByte(zeno5 + 10, image.Byte(zeno5 + 10) + 1);
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));
  CliRun check = Cli({"check", path});
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.out, "Machine 5, program ZENO: Checksum error\n");

  image.SetByte(5, 1);
  image.SetByte(0x0100, image.Byte(0x0100) ^ 1);
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));
  check = Cli({"check", path});
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.out,
            "Unknown header information\nSystem setup: Checksum error\n"
            "Machine 5, program ZENO: Checksum error\n");
}

TEST(CliImage, UnreadableOrShortFilesExitTwo) {
  QTemporaryDir dir;
  CliRun r = Cli({"check", dir.filePath("missing.kt7")});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.contains("missing.kt7"));
  QFile f(dir.filePath("short.kt7"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(100, 0));
  f.close();
  r = Cli({"check", f.fileName()});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "Invalid file size!\n");
  EXPECT_EQ(Cli({"info", f.fileName()}).code, 2);
  EXPECT_EQ(Cli({"check"}).code, 2);
  EXPECT_EQ(Cli({"bogus"}).code, 2);
  EXPECT_EQ(Cli({}).code, 2);
}

TEST(CliImage, InfoPrintsTheHeader) {
  QTemporaryDir dir;
  ControllerImage image;
  image.SetText(Region::kSerialNumber, 8, "K123456", 7);
  image.SetByte(Region::kSoftwareMajor, 3);
  image.SetByte(Region::kSoftwareMinor, 4);
  image.SetByte(Region::kHardwareVersion, 2);
  image.SetLe16(Region::kProductionYear, 2024);
  image.SetByte(Region::kProductionWeek, 17);
  image.SetByte(Region::TriggerModuleOffset(1), 3);
  image.SetByte(Region::TriggerModuleOffset(1) + 1, 2);
  image.SetByte(Region::TriggerModuleOffset(1) + 2, 1);
  const QString path = dir.filePath("i.kt7");
  ASSERT_TRUE(WriteImageFile(path, image, nullptr));
  const CliRun r = Cli({"info", path});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.out.startsWith("Serial number: K123456\nSoftware version: 3.4\nHardware version: 2\n"
                               "Production year: 2024\nProduction week: 17\n"
                               "Machine 1 trigger module: ZQR621 version 2.1\n"
                               "Machine 2 trigger module: none\n"))
      << r.out.toStdString();
}
