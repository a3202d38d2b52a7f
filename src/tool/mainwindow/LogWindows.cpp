/*
 * Registers the data log and error log views, built on first use, and enables their items and
 * Export. The error log's read goes through the link's transfer dialog. System setup and the
 * transfers close any open view.
 */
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
    // Without a link the read does nothing.
    errorLog->ReadErrorLog = [main] {
      if (main->Link()) main->Link()->ReadWriteForm().ReadErrorLog();
    };
    return errorLog;
  });
  if (QAction *a = main->Action("DataLogBtn")) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, main, [main, &work] {
      // The error log is closed and the edits are stored before the data log opens, so the view
      // reads the current image.
      if (QWidget *errorLog = main->BuiltWindow("ErrorLogForm")) errorLog->close();
      work.StoreEditors();
      static_cast<TDataLogForm *>(main->Window("DataLogForm"))->ShowView();
    });
  }
  if (QAction *a = main->Action("ErrorLogBtn")) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, main,
                     [main] { static_cast<TErrorLogForm *>(main->Window("ErrorLogForm"))->ShowView(); });
  }
  if (QAction *a = main->Action("ExportBtn")) {
    a->setEnabled(true);
    // The export is given today's date.
    QObject::connect(a, &QAction::triggered, main, [&work] { ExportBtnClick(work, QDate::currentDate()); });
  }
  // System setup and the transfers close both views, as the other tool
  // windows (the views follow a replaced image when opened again).
  for (const char *item : {"SetupBtn", "ReadAllDataBtn", "WriteConfigurationBtn", "WriteMachineDataBtn"})
    if (QAction *a = main->Action(item))
      QObject::connect(a, &QAction::triggered, main, [main] {
        // BuiltWindow avoids building a view that was never opened just to close it.
        for (const char *view : {"DataLogForm", "ErrorLogForm"})
          if (QWidget *w = main->BuiltWindow(view); w && w->isVisible()) w->close();
      });
}
