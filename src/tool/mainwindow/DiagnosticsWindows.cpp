#include "tool/mainwindow/DiagnosticsWindows.h"

#include <QAction>

#include "tool/diagnostics/IOTestForm.h"
#include "tool/mainwindow/MainForm.h"

void SetUpDiagnosticsWindows(TMainForm *main) {
  auto *ioTest = new TIOTestForm(main->Work(), main);
  main->WireItem(main->Menu().ioTest, ioTest, [ioTest] { ioTest->ShowFromMenu(); });
  // Its polling must not mix with another command's frames: it closes before
  // every command that uses the port.
  main->Work().AddPortYielder(PortYieldRank::IOTest, ioTest, [ioTest](PortCommand) {
    if (ioTest->isVisible()) ioTest->close();
  });
}
