#include "tool/mainwindow/DiagnosticsWindows.h"

#include <QAction>

#include "tool/diagnostics/IOTestForm.h"
#include "tool/mainwindow/MainForm.h"

void SetUpDiagnosticsWindows(TMainForm *main) {
  // Built at its first opening; it takes the pump names then.
  main->AddLazyWindow("IOTestForm", [main] { return new TIOTestForm(main->Work(), main); });
  main->WireItem(main->Menu().ioTest, main,
                 [main] { static_cast<TIOTestForm *>(main->Window("IOTestForm"))->ShowFromMenu(); });
  // Its polling must not mix with another command's frames: it closes before
  // every command that uses the port.
  main->Work().AddPortYielder(PortYieldRank::IOTest, main, [main](PortCommand) {
    QWidget *ioTest = main->BuiltWindow("IOTestForm");
    if (ioTest && ioTest->isVisible()) ioTest->close();
  });
}
