// The first opening of every tool window in a fresh main window: placed by
// the size it has on the screen, centred horizontally over the main window,
// 45 pixels below its top where it fits, and wholly inside the screen's
// available area, on a 1366 x 768 laptop and a 1280 x 1024 screen. With
// KT750_SCREENSHOT_DIR set each opening is also written there as a PNG of
// the whole screen area.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRadioButton>
#include <functional>

#include "LayoutCheck.h"
#include "compare/ImageCompare.h"
#include "logs/PeriodYears.h"
#include "sim/lib/MainUnit.h"
#include "support/ScriptedPrompter.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/app/Workspace.h"
#include "tool/compare/CompareForm.h"
#include "tool/diagnostics/IOTestForm.h"
#include "tool/link/ToolLink.h"

namespace {
struct ToolWindow {
  const char *name;  // the window's object name
  const char *file;  // of its screenshot
  // Opens the window as the user does; empty: by its menu item `item`.
  const char *item;
  std::function<void(TMainForm &)> open;
};

const ToolWindow kWindows[] = {
    {"SystemForm", "system-setup", "SetupBtn", {}},
    {"DataLogForm", "data-log", "DataLogBtn", {}},
    {"ErrorLogForm", "error-log", "ErrorLogBtn", {}},
    {"IOTestForm", "io-test", "IOTestBtn", {}},
    {"DebugForm", "log-window", "ServiceLogWindowBtn", {}},
    {"FileLogForm", "file-log", "ServiceFileLogBtn", {}},
    {"EEPROMForm", "eeprom", "EEPROMBtn", {}},
    {"SystemSetupForm", "kestrel-system-setup", "SystemSetupBtn", {}},
    {"CompareForm", "compare", nullptr,
     [](TMainForm &form) {
       ControllerImage other = form.Work().Image();
       other.SetText(Region::kSerialNumber, Region::kSerialNumberWidth, "K750420", 7);
       other.SetByte(Region::kReserved1280 + 5, 0x42);
       qobject_cast<TCompareForm *>(form.Window("CompareForm"))
           ->ShowDifferences(CompareImages(form.Work().Image(), other), "Laundry plant.kt7");
     }},
};

// The main window and the tool window as they lie on the screen area.
QImage Desk(const QRect &area, TMainForm &form, QWidget *window) {
  QImage desk(area.size(), QImage::Format_RGB32);
  desk.fill(QColor(0x2F, 0x4F, 0x6F));
  QPainter p(&desk);
  p.drawPixmap(form.geometry().topLeft() - area.topLeft(), form.grab());
  p.drawPixmap(window->geometry().topLeft() - area.topLeft(), window->grab());
  return desk;
}

// The placement rules for a window whose frame is `w` over a main window
// whose frame is `main`.
void ExpectPlaced(const QRect &w, const QRect &main, const QRect &area) {
  EXPECT_TRUE(area.contains(w)) << "window (" << w.x() << "," << w.y() << " " << w.width() << "x" << w.height()
                                << ") leaves the area " << area.width() << "x" << area.height();
  const int centred = main.left() + (main.width() - w.width()) / 2;
  if (centred >= area.left() && centred + w.width() <= area.right() + 1) {
    EXPECT_EQ(w.left(), centred) << "centred over the main window";
  } else {
    EXPECT_TRUE(w.left() == area.left() || w.right() == area.right()) << "moved sideways just enough";
  }
  if (main.top() + 45 + w.height() <= area.bottom() + 1) {
    EXPECT_EQ(w.top(), main.top() + 45) << "45 pixels below the main window's top";
  } else {
    EXPECT_EQ(w.bottom(), std::max(area.bottom(), area.top() + w.height() - 1)) << "moved up just enough";
  }
}
}  // namespace

TEST(ToolWindowLayout, FirstOpeningsAreCentredOverTheMainWindowAndOnTheScreen) {
  const QString dir = qEnvironmentVariable("KT750_SCREENSHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  for (const QSize screen : {QSize(1366, 768), QSize(1280, 1024)}) {
    const QRect area(QPoint(0, 0), screen);
    // The main window where the tool puts it, and pushed into the lower
    // right corner, where the windows must move up and sideways.
    for (const bool corner : {false, true}) {
      for (const ToolWindow &t : kWindows) {
        SCOPED_TRACE(QString("%1 at %2x%3%4")
                         .arg(t.name)
                         .arg(screen.width())
                         .arg(screen.height())
                         .arg(corner ? ", main window in the corner" : "")
                         .toStdString());
        ScriptedPrompter prompter;
        TMainForm form(&prompter);
        form.FirstActivation(screen);
        ControllerImage image;
        MainUnit::FillDefaultMemory(image, QDate(2026, 12, 7));
        FixPeriodYears(image, 2026);
        form.Work().ReplaceImage(image, QString());
        form.Work().SetAccessLevel(LevelMaker, "Kestrel");
        form.Link()->UseSimulator(true);
        form.show();
        QApplication::processEvents();
        if (corner) form.move(area.right() + 1 - form.frameGeometry().width(),
                              area.bottom() + 1 - form.frameGeometry().height());
        ASSERT_TRUE(area.contains(form.frameGeometry()));

        // Some windows are only built when first opened.
        if (auto *built = form.findChild<QWidget *>(t.name)) {
          ASSERT_FALSE(built->isVisible());
        }
        if (t.open) {
          t.open(form);
        } else {
          QAction *item = form.Action(t.item);
          ASSERT_TRUE(item && item->isEnabled());
          item->trigger();
        }
        // Charts and tables settle over a few rounds of posted events.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        auto *window = form.findChild<QWidget *>(t.name);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isVisible());
        ExpectPlaced(window->frameGeometry(), form.frameGeometry(), area);
        EXPECT_EQ(ClippedCaptions(window).join("\n").toStdString(), "");
        if (auto *io = qobject_cast<TIOTestForm *>(window)) {
          io->closeWait = [](int) {};
          // The calibration page fits where the window was put.
          io->findChild<QRadioButton *>("ModeCalibration")->setChecked(true);
          QApplication::processEvents();
          EXPECT_TRUE(area.contains(window->frameGeometry())) << "calibration page";
        }
        if (!dir.isEmpty() && !corner) {
          const QString file =
              QString("%1/first-%2-%3x%4.png").arg(dir, t.file).arg(screen.width()).arg(screen.height());
          EXPECT_TRUE(Desk(area, form, window).save(file)) << file.toStdString();
        }
        window->close();
        EXPECT_TRUE(prompter.shown.empty()) << prompter.Texts().join("; ").toStdString();
      }
    }
  }
}

// The rule itself, where the windows reach the edges.
TEST(ToolWindowLayout, PositionKeepsTheWindowInsideTheArea) {
  const QRect area(0, 0, 1366, 728);
  const QRect main(135, 52, 1096, 623);
  EXPECT_EQ(ToolWindowPosition(main, QSize(600, 400), area), QPoint(383, 97));
  EXPECT_EQ(ToolWindowPosition(main, QSize(900, 700), area), QPoint(233, 28));  // moved up
  EXPECT_EQ(ToolWindowPosition(main, QSize(900, 800), area), QPoint(233, 0));   // never above the top
  const QRect right(900, 10, 400, 300);
  EXPECT_EQ(ToolWindowPosition(right, QSize(1000, 300), area), QPoint(366, 55));  // kept off the right edge
  const QRect left(-300, 10, 400, 300);
  EXPECT_EQ(ToolWindowPosition(left, QSize(700, 300), area), QPoint(0, 55));  // and off the left one
  const QRect offset(100, 50, 1366, 728);  // an area that does not start at 0, 0
  EXPECT_EQ(ToolWindowPosition(QRect(100, 700, 600, 70), QSize(500, 200), offset), QPoint(150, 578));
}
