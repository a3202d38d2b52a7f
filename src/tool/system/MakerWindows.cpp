#include "tool/system/MakerWindows.h"

#include <QAction>

#include "tool/app/MainForm.h"
#include "tool/system/EEPROMForm.h"

void SetUpMakerWindows(TMainForm *main) {
  auto *eeprom = new TEEPROMForm(main->Work(), main);
  if (QAction *a = main->Action("EEPROMBtn")) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, eeprom, &TEEPROMForm::ShowFromMenu);
  }
}
