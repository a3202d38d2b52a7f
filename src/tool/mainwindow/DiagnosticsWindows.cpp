#include "tool/mainwindow/DiagnosticsWindows.h"

#include <QAction>

#include "tool/mainwindow/MainForm.h"
#include "tool/diagnostics/IOTestForm.h"

void SetUpDiagnosticsWindows(TMainForm *main) {
  auto *ioTest = new TIOTestForm(main->Work(), main);
  if (QAction *a = main->Action("IOTestBtn")) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, ioTest, &TIOTestForm::ShowFromMenu);
  }
  for (const char *item : {"SetupBtn", "ReadAllDataBtn", "WriteConfigurationBtn", "WriteMachineDataBtn", "DataLogBtn"})
    if (QAction *a = main->Action(item))
      QObject::connect(a, &QAction::triggered, ioTest, [ioTest] {
        if (ioTest->isVisible()) ioTest->close();
      });
}
