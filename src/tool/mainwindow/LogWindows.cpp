#include "tool/mainwindow/LogWindows.h"

#include <QAction>
#include <QDate>

#include "tool/mainwindow/MainForm.h"
#include "tool/editing/ExportCommand.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"
#include "tool/logs/DataLogForm.h"
#include "tool/logs/ErrorLogForm.h"

void SetUpLogWindows(TMainForm *main) {
  Workspace &work = main->Work();
  main->AddLazyWindow("DataLogForm", [main, &work] { return new TDataLogForm(work, main); });
  main->AddLazyWindow("ErrorLogForm", [main, &work] {
    auto *errorLog = new TErrorLogForm(work, main);
    errorLog->ReadErrorLog = [main, &work] {
      if (!main->Link()) return;
      work.PreparePortCommand(PortCommand::ErrorLog);
      main->Link()->ReadWriteForm().ReadErrorLog();
    };
    return errorLog;
  });
  const MainMenu &menu = main->Menu();
  main->WirePortCommand(menu.dataLog, PortCommand::DataLog, main, [main, &work] {
    if (QWidget *errorLog = main->BuiltWindow("ErrorLogForm")) errorLog->close();
    work.StoreEditors();
    static_cast<TDataLogForm *>(main->Window("DataLogForm"))->ShowView();
  });
  main->WireItem(menu.errorLog, main,
                 [main] { static_cast<TErrorLogForm *>(main->Window("ErrorLogForm"))->ShowView(); });
  main->WireItem(menu.exportItem, main, [&work] { ExportBtnClick(work, QDate::currentDate()); });
  // System setup and the transfers close both views, as the other tool
  // windows (the views follow a replaced image when opened again).
  const auto closesViews = [](PortCommand command) {
    return command == PortCommand::SystemSetup || command == PortCommand::ReadAllData ||
           command == PortCommand::WriteConfiguration || command == PortCommand::WriteMachineData;
  };
  const std::pair<PortYieldRank, const char *> views[] = {{PortYieldRank::DataLogView, "DataLogForm"},
                                                          {PortYieldRank::ErrorLogView, "ErrorLogForm"}};
  for (const auto &[rank, name] : views)
    work.AddPortYielder(rank, main, [main, closesViews, name = name](PortCommand command) {
      QWidget *view = main->BuiltWindow(name);
      if (closesViews(command) && view && view->isVisible()) view->close();
    });
}
