// Every page of the main window is laid out with no clipped caption. With
// KT750_SCREENSHOT_DIR set (scripts/screenshot does so under Xvfb) each page
// is also written there as a PNG.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <functional>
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

#include "support/ScriptedPrompter.h"
#include "editing/MachineRecord.h"
#include "tool/app/MainForm.h"
#include "tool/editing/VerticalTextImage.h"
#include "tool/link/DebugForm.h"
#include "tool/link/FileLogForm.h"
#include "tool/link/ModemForm.h"
#include "tool/link/ToolLink.h"
#include "tool/system/EEPROMForm.h"
#include "tool/system/SystemSetupForm.h"

namespace {
QStringList ClippedCaptions(QWidget *root) {
  QStringList clipped;
  for (QWidget *w : root->findChildren<QWidget *>()) {
    if (!w->isVisibleTo(root) || !w->isVisible()) continue;
    const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
    if (auto *l = qobject_cast<QLabel *>(w)) {
      if (!l->text().isEmpty() && l->width() < l->sizeHint().width())
        clipped << QString("%1 '%2' %3 < %4").arg(name, l->text()).arg(l->width()).arg(l->sizeHint().width());
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
      // Push buttons ask for a generous minimum width; the caption itself must fit.
      const int need = qobject_cast<QPushButton *>(w) ? b->fontMetrics().horizontalAdvance(b->text()) + 10
                                                      : b->sizeHint().width();
      if (!b->text().isEmpty() && b->width() < need)
        clipped << QString("%1 '%2' %3 < %4").arg(name, b->text()).arg(b->width()).arg(need);
    } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
      const int need = g->fontMetrics().horizontalAdvance(g->title()) + 16;
      if (g->width() < need) clipped << QString("%1 '%2' %3 < %4").arg(name, g->title()).arg(g->width()).arg(need);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
      for (int i = 0; i < c->count(); ++i) {
        const int need = c->fontMetrics().horizontalAdvance(c->itemText(i)) + 30;
        if (c->width() < need)
          clipped << QString("%1 '%2' %3 < %4").arg(name, c->itemText(i)).arg(c->width()).arg(need);
      }
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
      const int need = e->fontMetrics().horizontalAdvance(QString(e->maxLength() <= 5 ? e->maxLength() : 0, '0'));
      if (e->width() < need + 8) clipped << QString("%1 %2 < %3").arg(name).arg(e->width()).arg(need + 8);
    } else if (auto *v = qobject_cast<TVerticalTextImage *>(w)) {
      const QFontMetrics fm(TVerticalTextImage::VerticalFont());
      for (const QString &n : v->Names())
        if (fm.horizontalAdvance(n) > v->height() - 2) clipped << QString("heading '%1'").arg(n);
    } else if (auto *t = qobject_cast<QTabBar *>(w)) {
      for (int i = 0; i < t->count(); ++i) {
        const int need = t->fontMetrics().horizontalAdvance(t->tabText(i));
        if (t->tabRect(i).width() < need + 8) clipped << QString("tab '%1'").arg(t->tabText(i));
      }
    }
  }
  return clipped;
}
}  // namespace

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

// The modem dialog, both traffic logs and the maker's windows, each shown
// over the main window as its menu item shows it.
TEST(ToolWindowLayout, ModemLogAndMakerWindowsShowTheirCaptionsUnclipped) {
  ScriptedPrompter prompter;
  TMainForm form(&prompter);
  form.NewImage();
  form.Link()->UseSimulator(true);
  form.show();
  QApplication::processEvents();
  auto *modem = form.findChild<TModemForm *>();
  auto *debug = form.findChild<TDebugForm *>();
  auto *fileLog = form.findChild<TFileLogForm *>();
  auto *eeprom = form.findChild<TEEPROMForm *>();
  auto *setup = form.findChild<TSystemSetupForm *>();
  ASSERT_TRUE(modem && debug && fileLog && eeprom && setup);
  modem->PlaceOverMainWindow();
  modem->NumberEdit->setText("004512345678");
  fileLog->FileNameLabel->setText("/home/service/Nordvask/logs/2026-12-12 laundry.txt");
  const QString dir = qEnvironmentVariable("KT750_SCREENSHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  struct Window {
    QWidget *widget;
    const char *file;
    std::function<void()> show;
  };
  const Window windows[] = {
      {modem, "modem", [modem] { modem->show(); }},
      {debug, "log-window", [debug] { debug->ShowFromMenu(); }},
      {fileLog, "file-log", [fileLog] { fileLog->ShowFromMenu(); }},
      {eeprom, "eeprom", [eeprom] { eeprom->ShowFromMenu(); }},
      {setup, "kestrel-system-setup", [setup] { setup->ShowFromMenu(); }},
  };
  for (const Window &w : windows) {
    SCOPED_TRACE(w.file);
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(ClippedCaptions(w.widget).join("\n").toStdString(), "");
    EXPECT_LE(w.widget->frameGeometry().width(), 1366);
    EXPECT_LE(w.widget->frameGeometry().height(), 740);
    if (!dir.isEmpty()) {
      const QString file = QString("%1/%2.png").arg(dir, w.file);
      EXPECT_TRUE(w.widget->grab().save(file)) << file.toStdString();
    }
    w.widget->close();
  }
  EXPECT_TRUE(prompter.shown.empty()) << prompter.Texts().join("; ").toStdString();
  form.close();
}
