/*
 * Registers the I/O test window, built on first opening, and enables its menu item. It also closes
 * an open I/O test whenever an item that needs the port or the setup is triggered.
 */
#include "tool/mainwindow/DiagnosticsWindows.h"

#include <QAction>

#include "tool/mainwindow/MainForm.h"
#include "tool/diagnostics/IOTestForm.h"

void SetUpDiagnosticsWindows(TMainForm *main) {
  // Built at its first opening; it takes the pump names then.
  main->AddLazyWindow("IOTestForm", [main] { return new TIOTestForm(main->Work(), main); });
  if (QAction *a = main->Action("IOTestBtn")) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, main,
                     [main] { static_cast<TIOTestForm *>(main->Window("IOTestForm"))->ShowFromMenu(); });
  }
  // Qt calls slots in connection order, so connecting first closes the test before the other
  // handlers run.
  for (const char *item : {"SetupBtn", "ReadAllDataBtn", "WriteConfigurationBtn", "WriteMachineDataBtn", "DataLogBtn"})
    if (QAction *a = main->Action(item))
      QObject::connect(a, &QAction::triggered, main, [main] {
        QWidget *ioTest = main->BuiltWindow("IOTestForm");
        if (ioTest && ioTest->isVisible()) ioTest->close();
      });
}
