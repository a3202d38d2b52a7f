/*
 * Tests the settings helpers: clamping a stored window edge to the screen, accepting a COM port
 * name, reading and writing the settings file with fallback defaults, and building the window
 * title.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <climits>

#include "app/Settings.h"

TEST(Settings, WindowEdgeClamp) {
  // An 800-wide window on a 1024 screen fits for edges from 0 to 224. 900 falls outside that range
  // and gives 112, which is (1024 − 800) / 2.
  EXPECT_EQ(ClampedWindowEdge(900, 800, 1024), 112);
  // A window wider than the screen is placed at 0.
  EXPECT_EQ(ClampedWindowEdge(900, 800, 700), 0);
  EXPECT_EQ(ClampedWindowEdge(100, 800, 1024), 100);
  EXPECT_EQ(ClampedWindowEdge(224, 800, 1024), 224);  // exactly fits
  // Hand-edited values: no overflow, every edge on the screen.
  EXPECT_EQ(ClampedWindowEdge(INT_MAX, 800, 1024), 112);
  EXPECT_EQ(ClampedWindowEdge(INT_MAX - 100, 800, 1024), 112);
  EXPECT_EQ(ClampedWindowEdge(INT_MIN, 800, 1024), 112);
  EXPECT_EQ(ClampedWindowEdge(-1, 800, 1024), 112);
  EXPECT_EQ(ClampedWindowEdge(0, 800, 1024), 0);
  // The window is again wider than the screen, so the result is 0.
  EXPECT_EQ(ClampedWindowEdge(-50, 1400, 1366), 0);
}

TEST(Settings, ComPortIsCaseSensitive) {
  EXPECT_EQ(AcceptedComPort("COM3"), "COM3");
  // Lowercase names, COM9 and the empty name are all rejected and each gives COM1.
  EXPECT_EQ(AcceptedComPort("com3"), "COM1");
  EXPECT_EQ(AcceptedComPort("COM9"), "COM1");
  EXPECT_EQ(AcceptedComPort(""), "COM1");
}

TEST(Settings, ReadDefaultsAndWriteAllKeys) {
  QTemporaryDir dir;
  const QString path = dir.filePath("KT750.ini");
  // The file does not exist yet, so every field takes its default.
  AppSettings s = ReadSettings(path);
  EXPECT_EQ(s.left, 100);
  EXPECT_EQ(s.top, 100);
  EXPECT_EQ(s.comPort, "COM1");
  EXPECT_TRUE(s.userName.isEmpty());

  s.left = 12;
  s.top = 34;
  s.comPort = "COM5";
  s.lastFile = "/tmp/a b.kt7";
  s.lastModem = "004512345678";
  s.lastDataLogExport = "/tmp/log.txt";
  ASSERT_TRUE(WriteSettings(path, s, "Anna"));
  // An empty user name keeps the stored one.
  ASSERT_TRUE(WriteSettings(path, s, ""));
  const AppSettings back = ReadSettings(path);
  EXPECT_EQ(back.left, 12);
  EXPECT_EQ(back.top, 34);
  EXPECT_EQ(back.comPort, "COM5");
  EXPECT_EQ(back.userName, "Anna");
  EXPECT_EQ(back.lastFile, "/tmp/a b.kt7");
  EXPECT_EQ(back.lastModem, "004512345678");
  EXPECT_EQ(back.lastDataLogExport, "/tmp/log.txt");
  // The written file must begin with the [Common] section and contain every key.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.startsWith("[Common]"));
  for (const char *key : {"Left=", "Top=", "ComPort=", "UserName=", "LastFile=", "LastModem=", "LastDataLogExport="})
    EXPECT_TRUE(text.contains(key)) << key;
}

TEST(Settings, DamagedFileGivesDefaults) {
  QTemporaryDir dir;
  const QString path = dir.filePath("KT750.ini");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Non-numbers, empty values, a lowercase port and a line of stray bytes all fall back to the
  // defaults.
  f.write("[Common]\nLeft=abc\nTop=\nComPort=com3\n\x01\xff\xfe garbage=\n");
  f.close();
  const AppSettings s = ReadSettings(path);
  EXPECT_EQ(s.left, 100);
  EXPECT_EQ(s.top, 100);
  EXPECT_EQ(s.comPort, "COM1");
}

TEST(Title, NewFileAndModifiedMark) {
  // An empty path shows as New, the modified flag appends '*', and a path shows only its file
  // name.
  EXPECT_EQ(TitleText("", false), "Nordvask - New");
  EXPECT_EQ(TitleText("", true), "Nordvask - New*");
  EXPECT_EQ(TitleText("/home/x/plant.kt7", false), "Nordvask - plant.kt7");
  EXPECT_EQ(TitleText("/home/x/plant.kt7", true), "Nordvask - plant.kt7*");
}
