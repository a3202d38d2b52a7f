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
  w.errorLog->ReadErrorLog = [main, &work] {
    if (!main->Link()) return;
    work.PreparePortCommand(PortCommand::ErrorLog);
    main->Link()->ReadWriteForm().ReadErrorLog();
  };
  TDataLogForm *dataLog = w.dataLog;
  TErrorLogForm *errorLog = w.errorLog;
  const MainMenu &menu = main->Menu();
  main->WirePortCommand(menu.dataLog, PortCommand::DataLog, main, [&work, dataLog, errorLog] {
    errorLog->close();
    work.StoreEditors();
    dataLog->ShowView();
  });
  main->WireItem(menu.errorLog, main, [errorLog] { errorLog->ShowView(); });
  main->WireItem(menu.exportItem, main, [&work] { ExportBtnClick(work, QDate::currentDate()); });
  // System setup and the transfers close both views, as the other tool
  // windows (the views follow a replaced image when opened again).
  const auto closesViews = [](PortCommand command) {
    return command == PortCommand::SystemSetup || command == PortCommand::ReadAllData ||
           command == PortCommand::WriteConfiguration || command == PortCommand::WriteMachineData;
  };
  work.AddPortYielder(PortYieldRank::DataLogView, dataLog, [dataLog, closesViews](PortCommand command) {
    if (closesViews(command) && dataLog->isVisible()) dataLog->close();
  });
  work.AddPortYielder(PortYieldRank::ErrorLogView, errorLog, [errorLog, closesViews](PortCommand command) {
    if (closesViews(command) && errorLog->isVisible()) errorLog->close();
  });
  return w;
}
