/*
 * Registers builders for the EEPROM and system setup windows and wires each menu item to build its
 * window on first choice, then show it through ShowFromMenu.
 */
#include "tool/mainwindow/MakerWindows.h"

#include <QAction>

#include "tool/mainwindow/MainForm.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"
#include "tool/system/EEPROMForm.h"
#include "tool/system/SystemSetupForm.h"

void SetUpMakerWindows(TMainForm *main) {
  // Both windows are built when they are first opened.
  main->AddLazyWindow("EEPROMForm", [main] { return new TEEPROMForm(main->Work(), main); });
  main->WireItem(main->Menu().eeprom, main,
                 [main] { static_cast<TEEPROMForm *>(main->Window("EEPROMForm"))->ShowFromMenu(); });  // file-only
  main->AddLazyWindow("SystemSetupForm", [main] {
    auto *setup = new TSystemSetupForm(main->Work(), main);
    ToolLink *link = main->Link();
    Workspace &work = main->Work();
    // The write callback captures the link and a workspace reference rather than main, and runs
    // the workspace's port step for MakerSystemSetup before the link's read/write form sends the
    // setup.
    setup->writeSystemSetup = [link, &work] {
      work.PreparePortCommand(PortCommand::MakerSystemSetup);
      link->ReadWriteForm().WriteSystemSetup();
    };
    return setup;
  });
  main->WireItem(main->Menu().systemSetup, main,
                 [main] { static_cast<TSystemSetupForm *>(main->Window("SystemSetupForm"))->ShowFromMenu(); });
}
