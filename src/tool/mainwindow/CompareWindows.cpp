#include "tool/mainwindow/CompareWindows.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "image/ImageFile.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/compare/CompareForm.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"

namespace {
constexpr const char *kCompareFileTitle = "Compare with file";

// Inserts `item` into `menu` after the item named `after` (at the end when
// there is none).
void InsertAfter(QMenu *menu, QAction *item, QAction *after) {
  const QList<QAction *> items = menu->actions();
  const int at = after ? int(items.indexOf(after)) : -1;
  menu->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, item);
}

// The image as the editors show it: edits not yet in the image are stored
// first. An image without edits is compared as it is, byte for byte as it
// was loaded or read (storing would seal blocks that it holds unsealed).
void StoreEdits(Workspace &work) {
  if (work.Modified) work.StoreEditors();
}

void CompareWithFile(TMainForm *main, TCompareForm *form) {
  Workspace &work = main->Work();
  Prompter::FileDialog dialog{kCompareFileTitle, work.CurrentFile, ImageFile::kFilter, ".kt7", false};
  const QString path = work.prompter().OpenFileName(dialog);
  if (path.isEmpty()) return;
  ControllerImage other;
  QString error;
  switch (ReadImageFile(path, other, &error)) {
    case ImageReadStatus::CannotRead: work.prompter().FailureBox(error); return;
    case ImageReadStatus::TooShort: work.prompter().FailureBox(ImageFile::kInvalidSize); return;
    case ImageReadStatus::Ok: break;
  }
  StoreEdits(work);
  form->ShowDifferences(CompareImages(work.Image, other), QFileInfo(path).fileName());
}

void CompareWithController(TMainForm *main, TCompareForm *form) {
  if (!main->Link()) return;
  Workspace &work = main->Work();
  TReadWriteForm &transfer = main->Link()->ReadWriteForm();
  transfer.Run(TransferOperation::ReadConfiguration);
  if (int(transfer.LastConfiguration.size()) != Region::kImageSize) return;  // the dialog said why
  ControllerImage other;
  std::copy(transfer.LastConfiguration.begin(), transfer.LastConfiguration.end(), other.data());
  StoreEdits(work);
  const TransferOperationInfo &range = OperationInfo(TransferOperation::ReadConfiguration);
  form->ShowDifferences(CompareImages(work.Image, other, range.start, range.end),
                        QString::asprintf("the controller (0x%04X to 0x%04X)", range.start, range.end));
}
}  // namespace

TCompareForm *SetUpCompareWindows(TMainForm *main) {
  auto *form = new TCompareForm(main->Work(), main);
  if (QMenu *file = main->findChild<QMenu *>("FileMenu")) {
    auto *item = new QAction("Compare with file...", main);
    item->setObjectName("CompareFileBtn");
    item->setStatusTip("Lists what differs between the image and an image file");
    InsertAfter(file, item, main->Action("SaveBtn"));
    QObject::connect(item, &QAction::triggered, main, [main, form] { CompareWithFile(main, form); });
  }
  if (QMenu *controller = main->findChild<QMenu *>("ControllerMenu")) {
    auto *item = new QAction("Compare with controller", main);
    item->setObjectName("CompareControllerBtn");
    item->setStatusTip("Reads the controller's configuration and lists what differs from the image");
    InsertAfter(controller, item, main->Action("ReadAllDataBtn"));
    QObject::connect(item, &QAction::triggered, main, [main, form] { CompareWithController(main, form); });
  }
  return form;
}
