/*
 * Provides the compare window and its two commands. Each command obtains another image, from a
 * file or from the controller, then stores pending edits. It passes the CompareImages result to
 * the "CompareForm" window, which is built on first use. SetUpCompareWindows registers that
 * builder and inserts both menu items. It returns the controller item, which the archive setup
 * uses as its insertion point.
 */
#include "tool/mainwindow/CompareWindows.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "image/ImageFile.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/compare/CompareForm.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"
#include "tool/widgets/MenuItems.h"

namespace {
constexpr const char *kCompareFileTitle = "Compare with file";

// The image as the editors show it: edits not yet in the image are stored
// first. An image without edits is compared as it is, byte for byte as it
// was loaded or read (storing would seal blocks that it holds unsealed).
void StoreEdits(Workspace &work) {
  if (work.Modified()) work.StoreEditors();
}

void CompareWithFile(TMainForm *main) {
  Workspace &work = main->Work();
  Prompter::FileDialog dialog{kCompareFileTitle, work.CurrentFile(), ImageFile::kFilter, ".kt7", false};
  const QString path = work.prompter().OpenFileName(dialog);
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return;
  ControllerImage other;
  QString error;
  // A read failure is reported and returns before any edits are stored, leaving the image as it
  // was.
  switch (ReadImageFile(path, other, &error)) {
    case ImageReadStatus::CannotRead: work.prompter().FailureBox(error); return;
    case ImageReadStatus::TooShort: work.prompter().FailureBox(ImageFile::kInvalidSize); return;
    case ImageReadStatus::Ok: break;
  }
  StoreEdits(work);
  CompareWindow(main)->ShowDifferences(CompareImages(work.Image(), other), QFileInfo(path).fileName());
}

void CompareWithController(TMainForm *main) {
  if (!main->Link()) return;
  Workspace &work = main->Work();
  TReadWriteForm &transfer = main->Link()->ReadWriteForm();
  transfer.Run(TransferOperation::ReadConfiguration);
  const std::vector<std::uint8_t> &read = transfer.LastConfiguration();
  // Only a full image-sized read is copied, which guarantees the copy fits the ControllerImage.
  // Any other size ends here, since the transfer dialog has already reported it.
  if (int(read.size()) != Region::kImageSize) return;  // the dialog said why
  ControllerImage other;
  std::copy(read.begin(), read.end(), other.data());
  StoreEdits(work);
  const TransferOperationInfo &range = OperationInfo(TransferOperation::ReadConfiguration);
  // Only the read range is compared. For example, a start of 0x100 appears in the caption as
  // "0x0100".
  CompareWindow(main)->ShowDifferences(CompareImages(work.Image(), other, range.start, range.end),
                                     QString::asprintf("the controller (0x%04X to 0x%04X)", range.start, range.end));
}
}  // namespace

// Window builds the compare window on its first call. The static_cast relies on the registered
// builder returning a TCompareForm.
TCompareForm *CompareWindow(TMainForm *main) { return static_cast<TCompareForm *>(main->Window("CompareForm")); }

QAction *SetUpCompareWindows(TMainForm *main) {
  main->AddLazyWindow("CompareForm", [main] { return new TCompareForm(main->Work(), main); });
  const MainMenu &menu = main->Menu();
  auto *file = new QAction("Compare with file...", main);
  file->setObjectName("CompareFileBtn");
  file->setStatusTip("Lists what differs between the image and an image file");
  InsertAfter(menu.file, file, menu.save);
  main->WireItem(file, main, [main] { CompareWithFile(main); });
  auto *controller = new QAction("Compare with controller", main);
  controller->setObjectName("CompareControllerBtn");
  controller->setStatusTip("Reads the controller's configuration and lists what differs from the image");
  InsertAfter(menu.controller, controller, menu.readAllData);
  // WirePortCommand calls PreparePortCommand before the compare runs.
  main->WirePortCommand(controller, PortCommand::CompareWithController, main,
                        [main] { CompareWithController(main); });
  return controller;
}
