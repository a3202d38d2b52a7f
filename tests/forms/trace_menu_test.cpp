// "Trace to file..." in the Data connection menu: asks for a file, traces
// every exchange of the tool into it, and stops at the next click.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include "link/Commands.h"
#include "link/SerialLink.h"
#include "support/ScriptedPrompter.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/link/ToolLink.h"

TEST(TraceMenu, AsksForAFileTracesTheLinkAndStops) {
  QTemporaryDir dir;
  ScriptedPrompter prompter;
  TMainForm main(&prompter);
  main.NewImage();
  main.Link()->UseSimulator(true);
  main.Link()->Link().claimWait = nullptr;
  auto *item = main.findChild<QAction *>("TraceBtn");
  ASSERT_NE(item, nullptr);
  auto *menu = main.findChild<QMenu *>("DataConnectionMenu");
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->actions().contains(item));
  EXPECT_TRUE(item->isEnabled());
  EXPECT_EQ(item->text(), "Trace to file...");

  // A cancelled dialog starts nothing.
  prompter.AnswerFile(QString());
  item->trigger();
  EXPECT_FALSE(main.Link()->Tracing());
  EXPECT_FALSE(item->isChecked());

  const QString path = dir.filePath("trace.txt");
  prompter.AnswerFile(path);
  item->trigger();
  EXPECT_TRUE(main.Link()->Tracing());
  EXPECT_TRUE(item->isChecked());

  SerialLink &link = main.Link()->Link();
  ASSERT_TRUE(link.ClaimPort(PortUserSystem));
  link.SendFrame(ReadClockPayload());
  link.ReleasePort(PortUserSystem);

  item->trigger();
  EXPECT_FALSE(main.Link()->Tracing());
  EXPECT_FALSE(item->isChecked());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString trace = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(trace.contains("# open Simulator")) << trace.toStdString();
  EXPECT_TRUE(trace.contains("> 02 47 B8 03  | ReadClock")) << trace.toStdString();
  EXPECT_TRUE(trace.contains("# trace stopped"));

  // A file that cannot be written is reported and nothing starts.
  prompter.AnswerFile(dir.filePath("missing/trace.txt"));
  item->trigger();
  EXPECT_FALSE(main.Link()->Tracing());
  EXPECT_FALSE(item->isChecked());
  ASSERT_FALSE(prompter.shown.empty());
  EXPECT_TRUE(prompter.shown.back().text.contains("missing/trace.txt"));
}
