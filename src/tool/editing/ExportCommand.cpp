#include "tool/editing/ExportCommand.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include "editing/ConfigExport.h"
#include "image/ImageFile.h"
#include "tool/app/Workspace.h"

void ExportBtnClick(Workspace &work, const QDate &today) {
  if (!work.CheckEditors()) return;
  work.StoreEditors();
  const QString name = ConfigurationExportFileName(work.Image(), today);
  const QString preset = work.CurrentFile().isEmpty() ? name : QDir(QFileInfo(work.CurrentFile()).path()).filePath(name);
  // "txt" as default extension: a typed name without one becomes a report,
  // not something that looks like an image file.
  Prompter::FileDialog dialog{"Export Nordvask Level program", preset, "Text file (*.txt)|*.txt|Any file (*.*)|*.*",
                              "txt", true};
  const QString path = work.prompter().SaveFileName(dialog);
  if (path.isEmpty()) return;
  QString error;
  if (!WriteFileAtomically(path, ConfigurationExport(work.Image(), today), &error)) work.prompter().FailureBox(error);
}
