// Every page of the main window is laid out with no clipped caption. With
// KT750_SCREENSHOT_DIR set (scripts/screenshot does so under Xvfb) each page
// is also written there as a PNG.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>

#include "LayoutCheck.h"
#include "support/ScriptedPrompter.h"
#include "editing/MachineRecord.h"
#include "tool/app/MainForm.h"
#include "tool/editing/VerticalTextImage.h"

TEST(MainWindowLayout, EveryPageShowsItsCaptionsUnclipped) {
  ScriptedPrompter prompter;
  TMainForm form(&prompter);
  form.NewImage();
  // A machine with long names, inputs, steps and a change stamp.
  MachineRecord r(form.Work().Image, 1);
  r.SetInputName(2, "Klarvask(K) Lang");
  r.SetInputName(4, "Hovedvask ekstra");
  for (int k = 1; k <= 5; ++k) r.SetTriggerInput(k, k);
  r.SetInputFilter(2, 5);
  r.SetInputHold(2, 9999);
  r.SetChangeDateTime("12/31/2026    11:59:59 PM");
  r.SetChangeUser("Service");
  r.SetProtocolType(Machine::ProtocolNyborgW3);
  r.SetMaxWeight(199);
  for (int s = 1; s <= 8; ++s) r.SetStep(1, s, ProgramStep{s % 6, s % 2 == 0, s % 6, 250, 100, 200, 250});
  r.SealToolSetup();
  r.SealConfiguration();
  r.SealProgram(1);
  form.ImageReplaced("/tmp/Laundry plant.kt7");
  form.show();
  QApplication::processEvents();
  // Fits a 1366 x 768 laptop screen with room for the frame and a task bar.
  EXPECT_LE(form.minimumSizeHint().width(), 1280);
  EXPECT_LE(form.minimumSizeHint().height(), 680);
  auto *pages = form.findChild<QTabWidget *>("ConfigurationPageControl");
  ASSERT_NE(pages, nullptr);
  const QString dir = qEnvironmentVariable("KT750_SCREENSHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    QApplication::processEvents();
    SCOPED_TRACE(pages->tabText(i).toStdString());
    EXPECT_EQ(ClippedCaptions(&form).join("\n").toStdString(), "");
    if (!dir.isEmpty()) {
      const QString file = QString("%1/main-%2-%3.png").arg(dir).arg(i + 1).arg(pages->widget(i)->objectName());
      EXPECT_TRUE(form.grab().save(file)) << file.toStdString();
    }
  }
  form.close();
}
