/*
 * Sets up the plant archive and its history window. SetUpArchiveWindows creates the ToolArchive
 * and registers the history window, which is built on first use. When a link exists, it also hooks
 * the archive into every transfer dialog, into the text that describes the connection, and into
 * the backup taken before each write. The history window's signals lead to the compare window, to
 * the editor through LoadSnapshot, and to the link's configuration write. A store in the archive
 * refreshes the history only if it is open.
 */
#include "tool/mainwindow/ArchiveWindows.h"

#include <QAction>
#include <QMenu>

#include "compare/ImageCompare.h"
#include "tool/mainwindow/CompareWindows.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/archive/PlantHistoryForm.h"
#include "tool/archive/ToolArchive.h"
#include "tool/compare/CompareForm.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"
#include "tool/widgets/MenuItems.h"

namespace {
// Puts a snapshot into the editor like a loaded file; false when the user
// keeps unsaved data.
bool LoadSnapshot(TMainForm *main, const ControllerImage &image, const QString &name) {
  Workspace &work = main->Work();
  // WarningBox returning true means the user keeps the unsaved data, so nothing is loaded and
  // callers see false.
  if (work.Modified() && work.prompter().WarningBox("The program contains unsaved data!")) return false;
  work.ReplaceImage(image, name, "Load");
  return true;
}

// The history window, wired to the compare window and the editor.
TPlantHistoryForm *BuildHistoryWindow(TMainForm *main) {
  auto *history = new TPlantHistoryForm(main->Work(), main);
  QAction *write = main->Menu().writeConfiguration;
  // canWrite is true only while the write item exists and is both enabled and visible. An item
  // hidden or disabled for the current access level turns it off.
  history->canWrite = [write] { return write && write->isEnabled() && write->isVisible(); };
  QObject::connect(history, &TPlantHistoryForm::CompareRequested, main,
                   [main](const ControllerImage &mine, const QString &mineName, const ControllerImage &other,
                          const QString &otherName) {
                     CompareWindow(main)->ShowDifferences(CompareImages(mine, other), mineName, otherName);
                   });
  QObject::connect(history, &TPlantHistoryForm::CompareWithImageRequested, main,
                   [main](const ControllerImage &snapshot, const QString &name) {
                     Workspace &w = main->Work();
                     // Pending edits are stored before comparing, so the editors' state is
                     // compared. An unmodified image is compared byte for byte as it is.
                     if (w.Modified()) w.StoreEditors();
                     CompareWindow(main)->ShowDifferences(CompareImages(w.Image(), snapshot), name);
                   });
  QObject::connect(history, &TPlantHistoryForm::LoadRequested, main,
                   [main](const ControllerImage &image, const QString &name) { LoadSnapshot(main, image, name); });
  ToolLink *link = main->Link();
  QObject::connect(history, &TPlantHistoryForm::RestoreRequested, main,
                   [main, link](const ControllerImage &image, const QString &name) {
                     // The write runs only when a link exists and the snapshot was actually
                     // loaded, so a user who keeps unsaved data gets no write.
                     if (link && LoadSnapshot(main, image, name)) link->WriteConfigurationBtnClick();
                   });
  return history;
}
}  // namespace

ToolArchive *SetUpArchiveWindows(TMainForm *main, QAction *compareWithController) {
  Workspace &work = main->Work();
  auto *archive = new ToolArchive(work, main);
  main->AddLazyWindow("PlantHistoryForm", [main] { return BuildHistoryWindow(main); });
  ToolLink *link = main->Link();
  if (link) {
    // Every transfer dialog the link runs is handed to the archive to watch.
    link->WatchTransfers([archive](TReadWriteForm &transfer) { archive->Watch(transfer); });
    archive->connection = [main, link] {
      SerialLink &l = link->Link();
      // The description is "modem" plus the last modem while a modem call is online, otherwise
      // "Simulator" or the COM port.
      if (l.modemOnline && l.modemOnline()) return QString("modem %1").arg(main->Work().LastModem());
      return link->SimulatorActive() ? QString("Simulator") : main->ComPort();
    };
    link->beforeWrite = [archive, link] { return archive->KeepBeforeWrite(link->ReadWriteForm()); };
  }
  // An open history shows what was just stored.
  QObject::connect(archive, &ToolArchive::Stored, main, [main] {
    // BuiltWindow returns null for a history never opened, so a store does not build the window
    // just to refresh it.
    auto *history = static_cast<TPlantHistoryForm *>(main->BuiltWindow("PlantHistoryForm"));
    if (history && history->isVisible()) history->Refresh();
  });

  auto *item = new QAction("Plant history...", main);
  item->setObjectName("PlantHistoryBtn");
  item->setStatusTip("Lists what the plant archive keeps of each controller: compare, load or restore");
  // The item is placed after the compare item, which is why the compare items must be set up
  // first.
  InsertAfter(main->Menu().controller, item, compareWithController);
  QObject::connect(item, &QAction::triggered, main,
                   [main] { static_cast<TPlantHistoryForm *>(main->Window("PlantHistoryForm"))->ShowArchive(); });
  return archive;
}
