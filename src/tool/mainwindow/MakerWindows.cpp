#include "tool/mainwindow/MakerWindows.h"

#include <QAction>

#include "tool/mainwindow/MainForm.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"
#include "tool/system/EEPROMForm.h"
#include "tool/system/SystemSetupForm.h"

void SetUpMakerWindows(TMainForm *main) {
  auto *eeprom = new TEEPROMForm(main->Work(), main);
  main->WireItem(main->Menu().eeprom, eeprom, [eeprom] { eeprom->ShowFromMenu(); });  // file-only
  auto *setup = new TSystemSetupForm(main->Work(), main);
  ToolLink *link = main->Link();
  Workspace &work = main->Work();
  setup->writeSystemSetup = [link, &work] {
    work.PreparePortCommand(PortCommand::MakerSystemSetup);
    link->ReadWriteForm().WriteSystemSetup();
  };
  main->WireItem(main->Menu().systemSetup, setup, [setup] { setup->ShowFromMenu(); });
}
