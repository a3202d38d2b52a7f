#include "tool/mainwindow/MakerWindows.h"

#include <QAction>

#include "tool/mainwindow/MainForm.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"
#include "tool/system/EEPROMForm.h"
#include "tool/system/SystemSetupForm.h"

void SetUpMakerWindows(TMainForm *main) {
  auto *eeprom = new TEEPROMForm(main->Work(), main);
  if (QAction *a = main->Action("EEPROMBtn")) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, eeprom, &TEEPROMForm::ShowFromMenu);
  }
  auto *setup = new TSystemSetupForm(main->Work(), main);
  ToolLink *link = main->Link();
  setup->writeSystemSetup = [link] { link->ReadWriteForm().WriteSystemSetup(); };
  if (QAction *a = main->Action("SystemSetupBtn")) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, setup, &TSystemSetupForm::ShowFromMenu);
  }
}
