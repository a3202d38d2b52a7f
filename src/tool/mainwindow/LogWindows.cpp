#include "tool/mainwindow/LogWindows.h"

#include <QAction>
#include <QDate>

#include "tool/mainwindow/MainForm.h"
#include "tool/editing/ExportCommand.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"
#include "tool/logs/DataLogForm.h"
#include "tool/logs/ErrorLogForm.h"

LogWindows SetUpLogWindows(TMainForm *main) {
  Workspace &work = main->Work();
  LogWindows w;
  w.dataLog = new TDataLogForm(work, main);
  w.errorLog = new TErrorLogForm(work, main);
  w.errorLog->ReadErrorLog = [main] {
    if (main->Link()) main->Link()->ReadWriteForm().ReadErrorLog();
  };
  TDataLogForm *dataLog = w.dataLog;
  TErrorLogForm *errorLog = w.errorLog;
  if (QAction *a = main->Action("DataLogBtn")) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, main, [&work, dataLog, errorLog] {
      errorLog->close();
      work.StoreEditors();
      dataLog->ShowView();
    });
  }
  if (QAction *a = main->Action("ErrorLogBtn")) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, main, [errorLog] { errorLog->ShowView(); });
  }
  if (QAction *a = main->Action("ExportBtn")) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, main, [&work] { ExportBtnClick(work, QDate::currentDate()); });
  }
  // System setup and the transfers close both views, as the other tool
  // windows (the views follow a replaced image when opened again).
  for (const char *item : {"SetupBtn", "ReadAllDataBtn", "WriteConfigurationBtn", "WriteMachineDataBtn"})
    if (QAction *a = main->Action(item))
      QObject::connect(a, &QAction::triggered, main, [dataLog, errorLog] {
        if (dataLog->isVisible()) dataLog->close();
        if (errorLog->isVisible()) errorLog->close();
      });
  return w;
}
