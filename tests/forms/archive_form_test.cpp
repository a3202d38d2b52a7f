// Undo and redo of the editors' image states, and the plant archive in the
// tool: Controller > Plant history... lists, compares, loads and restores
// what reads and writes against the built-in controller kept.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "archive/PlantArchive.h"
#include "compare/ImageCompare.h"
#include "editing/MachineRecord.h"
#include "image/ImageFile.h"
#include "sim/lib/MainUnit.h"
#include "support/PlantImage.h"
#include "support/ScriptedPrompter.h"
#include "support/WaitUntil.h"
#include "tool/archive/PlantHistoryForm.h"
#include "tool/compare/CompareForm.h"
#include "tool/editing/CopyForm.h"
#include "tool/editing/ProgramEditor.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"
#include "tool/mainwindow/MainForm.h"

namespace {
std::string Differences(const ControllerImage &a, const ControllerImage &b) {
  QStringList lines;
  for (int i = 0; i < ControllerImage::kSize; ++i)
    if (a.Byte(i) != b.Byte(i)) lines << QString::asprintf("0x%04X: %02X %02X", i, a.Byte(i), b.Byte(i));
  for (const ImageDifference &d : CompareImages(a, b)) lines << DifferenceLine(d);
  return lines.join("; ").toStdString();
}

class ArchiveFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main.NewImage();
    main.Work().SetArchiveFile(dir.filePath("archive.sqlite"));
    prompter.shown.clear();
  }
  Workspace &work() { return main.Work(); }
  template <typename T = QWidget>
  T *W(const QString &name) {
    T *w = main.findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  void Type(const QString &name, const QString &keys) {
    QLineEdit *e = W<QLineEdit>(name);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason), out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(e, &in);
    e->selectAll();
    QTest::keyClicks(e, keys);
    QApplication::sendEvent(e, &out);
  }
  // What the step editor shows for a Low value.
  QString Shown(int low) { return low == 0 ? QString() : QString("%1").arg(low, 3); }
  // The shown machine and program's first two Low fields show the image.
  void ExpectEditorShowsImage() {
    const MachineRecord r(work().EditImage(), work().SelectedMachine());
    for (int s = 1; s <= 2; ++s)
      EXPECT_EQ(W<QLineEdit>(QString("Low%1").arg(s))->text(), Shown(r.Step(work().SelectedProgram(), s).low))
          << "step " << s;
  }
  QString UndoText() { return main.Action("UndoBtn")->text(); }
  QString RedoText() { return main.Action("RedoBtn")->text(); }

  QTemporaryDir dir;
  ScriptedPrompter prompter;
  TMainForm main{&prompter};
};
}  // namespace

TEST_F(ArchiveFormTest, UndoAndRedoWalkEveryImageStateBackAndForth) {
  ASSERT_NE(main.findChild<QMenu *>("EditMenu"), nullptr);
  EXPECT_EQ(main.Action("UndoBtn")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
  EXPECT_EQ(main.Action("RedoBtn")->shortcuts(),
            QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
  const ControllerImage plant = PlantImage();
  const QString plantFile = dir.filePath("plant.kt7"), otherFile = dir.filePath("other.kt7");
  ASSERT_TRUE(WriteImageFile(plantFile, plant, nullptr));
  ControllerImage other = PlantImage();
  other.SetText(Region::kPumpNameBlock + 40, 20, "Wool", 16);
  other.SealBlock(Region::kPumpNameBlock, Region::kPumpNameBlockSize);
  ASSERT_TRUE(WriteImageFile(otherFile, other, nullptr));

  std::vector<ControllerImage> states{work().Image()};  // the new image
  std::vector<QString> texts, titles{main.windowTitle()};
  const auto step = [&](const QString &text) {
    work().StoreEditors();  // the change stamp an edit leaves in the editor
    states.push_back(work().Image());
    texts.push_back(text);
    titles.push_back(main.windowTitle());
    EXPECT_EQ(UndoText().toStdString(), text.toStdString());
  };
  prompter.AnswerFile(plantFile);
  main.Action("LoadBtn")->trigger();
  step("Undo Load");
  // An edited step, stored when another program is chosen.
  main.Editor()->MachineClick(3);
  main.Editor()->ProgramBtnClick(3);
  const int low = MachineRecord(work().EditImage(), 3).Step(3, 2).low;
  ASSERT_GT(low, 1);
  Type("Low2", QString::number(low - 1));
  main.Editor()->ProgramBtnClick(1);
  ASSERT_EQ(MachineRecord(work().EditImage(), 3).Step(3, 2).low, low - 1);
  // Storing Wool checks it: the plant's prewash waits longer than its trigger holds.
  EXPECT_EQ(prompter.Texts(),
            QStringList{"Wool, Step 1: Delay is greater than Hold for selected trigger (step will never run)."});
  const QString change = UndoText();
  EXPECT_TRUE(change.startsWith("Undo change of Machine 3, ")) << change.toStdString();
  EXPECT_TRUE(change.endsWith(", step 2")) << change.toStdString();
  step(change);
  main.Editor()->ProgramBtnClick(3);
  prompter.Answer(Prompter::Yes);
  main.Action("ClearProgramBtn")->trigger();
  step("Undo Clear");
  TCopyForm *copy = main.Editor()->CopyForm();
  QTimer::singleShot(0, copy, [copy] {
    copy->CopyMachineBtn()->setChecked(true);
    copy->CopyMachineBtnClick();
    copy->SourceComboBox()->setCurrentIndex(2);  // machine 3
    copy->DestComboBox()->setCurrentIndex(0);    // onto machine 1
    copy->accept();
  });
  prompter.Answer(Prompter::Ok);
  main.Action("CopyBtn")->trigger();
  step("Undo Copy");
  prompter.AnswerFile(otherFile);
  prompter.Answer(Prompter::Ignore);  // "The program contains unsaved data!"
  main.Action("LoadBtn")->trigger();
  step("Undo Load");
  EXPECT_EQ(main.windowTitle(), "Nordvask - other.kt7");
  for (std::size_t i = 1; i < states.size(); ++i) EXPECT_FALSE(states[i] == states[i - 1]) << i;

  // Back to the new image, one state at a time, and forward again.
  for (int i = int(states.size()) - 2; i >= 0; --i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(main.Action("UndoBtn")->isEnabled());
    main.Action("UndoBtn")->trigger();
    EXPECT_TRUE(work().Image() == states[i]) << Differences(work().Image(), states[i]);
    EXPECT_EQ(RedoText().toStdString(), ("Redo " + texts[i].mid(5)).toStdString());
    ExpectEditorShowsImage();
    // Modified: the image differs from the one last loaded (other.kt7).
    EXPECT_TRUE(work().Modified());
    EXPECT_TRUE(main.windowTitle().endsWith("*")) << main.windowTitle().toStdString();
  }
  EXPECT_EQ(main.windowTitle().toStdString(), "Nordvask - New*");
  EXPECT_FALSE(main.Action("UndoBtn")->isEnabled());
  for (std::size_t i = 1; i < states.size(); ++i) {
    SCOPED_TRACE(i);
    main.Action("RedoBtn")->trigger();
    EXPECT_TRUE(work().Image() == states[i]) << Differences(work().Image(), states[i]);
    ExpectEditorShowsImage();
  }
  EXPECT_FALSE(work().Modified());
  EXPECT_EQ(main.windowTitle(), titles.back());
  EXPECT_FALSE(main.Action("RedoBtn")->isEnabled());

  // An edit not yet stored is undone as a step of its own.
  Type("Low1", "55");
  EXPECT_TRUE(main.Action("UndoBtn")->isEnabled());
  main.Action("UndoBtn")->trigger();
  EXPECT_TRUE(work().Image() == states.back());
  EXPECT_EQ(W<QLineEdit>("Low1")->text(), Shown(MachineRecord(work().EditImage(), work().SelectedMachine())
                                                      .Step(work().SelectedProgram(), 1).low));
  EXPECT_TRUE(RedoText().startsWith("Redo change of Machine ")) << RedoText().toStdString();

  // A long session keeps at least 100 steps, within a bounded stack.
  for (int i = 0; i < Workspace::kUndoLimit + 50; ++i) {
    work().ChangeImage("Edit", [i](ControllerImage &image) {
      image.SetByte(Region::kReserved1280, std::uint8_t(i));
      return true;
    });
  }
  EXPECT_EQ(work().UndoStack().count(), Workspace::kUndoLimit);
  EXPECT_GE(Workspace::kUndoLimit, 100);
}

namespace {
// The transfer dialog is closed with OK once each operation has ended.
class ArchiveSimulatorTest : public ArchiveFormTest {
 protected:
  void SetUp() override {
    ArchiveFormTest::SetUp();
    main.Link()->UseSimulator(true);
    main.Link()->ReadWriteForm().LogFilePath = dir.filePath("readwrite.log");
    work().SetAccessLevel(LevelService, "Jensen");
    QObject::connect(&closer, &QTimer::timeout, [this] {
      TReadWriteForm &f = main.Link()->ReadWriteForm();
      if (f.isVisible() && f.ConfirmBtn->text() == "OK") f.ConfirmBtn->click();
    });
    closer.start(10);
  }
  MainUnit &unit() { return main.Link()->Simulator(); }
  void SetPumpName(ControllerImage &image, const QString &name) {
    image.SetText(Region::kPumpNameBlock, 20, name, 16);
    image.SealBlock(Region::kPumpNameBlock, Region::kPumpNameBlockSize);
  }
  QString Cell(QTableWidget *t, int row, int column) { return t->item(row, column)->text(); }

  QTimer closer;
};
}  // namespace

TEST_F(ArchiveSimulatorTest, HistoryListsComparesLoadsAndRestores) {
  main.Action("ReadAllDataBtn")->trigger();
  const ControllerImage first = work().Image();
  SetPumpName(unit().Memory, "Changed");
  main.Action("ReadAllDataBtn")->trigger();
  const ControllerImage second = work().Image();
  ASSERT_FALSE(first == second);

  QAction *item = main.findChild<QAction *>("PlantHistoryBtn");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(main.findChild<QMenu *>("ControllerMenu")->actions().contains(item));
  item->trigger();
  auto *history = main.findChild<TPlantHistoryForm *>("PlantHistoryForm");
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(history->isVisible());
  EXPECT_EQ(history->windowTitle(), "Nordvask - Plant history");
  ASSERT_EQ(history->PlantTable->rowCount(), 1);
  EXPECT_EQ(Cell(history->PlantTable, 0, 0), "K750417");
  EXPECT_EQ(Cell(history->PlantTable, 0, 1), "2");
  ASSERT_EQ(history->SnapshotTable->rowCount(), 2);
  EXPECT_EQ(Cell(history->SnapshotTable, 0, 1), "read");
  EXPECT_EQ(Cell(history->SnapshotTable, 0, 2), "Jensen");
  EXPECT_EQ(Cell(history->SnapshotTable, 0, 3), "Simulator");

  // Two snapshots: the older is "before".
  history->SelectSnapshots({0, 1});
  EXPECT_EQ(history->CompareBtn->text(), "Compare");
  EXPECT_FALSE(history->LoadBtn->isEnabled());
  history->CompareBtn->click();
  auto *compare = qobject_cast<TCompareForm *>(main.Window("CompareForm"));
  ASSERT_TRUE(compare->isVisible());
  EXPECT_TRUE(compare->CompareLabel->text().startsWith("K750417 ")) << compare->CompareLabel->text().toStdString();
  EXPECT_TRUE(compare->CopyText().contains("Pump 1 name")) << compare->CopyText().toStdString();
  EXPECT_TRUE(compare->CopyText().contains("Changed"));
  // One snapshot against the image on screen (the second read): the older
  // one differs, the newer one not at all.
  history->SelectSnapshots({0});
  EXPECT_EQ(history->CompareBtn->text(), "Compare with image");
  history->CompareBtn->click();
  EXPECT_EQ(compare->ShownRows(), 0);

  // Load the older one: the image as the first read brought it.
  history->SelectSnapshots({1});
  history->LoadBtn->click();
  EXPECT_TRUE(work().Image() == first);
  EXPECT_FALSE(work().Modified());
  EXPECT_TRUE(main.windowTitle().startsWith("Nordvask - K750417 20")) << main.windowTitle().toStdString();
  EXPECT_TRUE(main.windowTitle().endsWith(" read")) << main.windowTitle().toStdString();
  EXPECT_EQ(main.Action("UndoBtn")->text(), "Undo Load");

  // Restore the older one: confirmed, written, the controller holds it again.
  history->SelectSnapshots({1});
  ASSERT_TRUE(history->RestoreBtn->isEnabled());
  prompter.Answer(Prompter::Cancel);
  history->RestoreBtn->click();
  EXPECT_TRUE(unit().Memory.Text(Region::kPumpNameBlock, 20) == "Changed");
  prompter.Answer(Prompter::Ok);
  history->RestoreBtn->click();
  ASSERT_EQ(prompter.shown.size(), 2u);
  EXPECT_TRUE(prompter.shown[1].text.startsWith("Restore plant K750417 to its snapshot of 20"))
      << prompter.shown[1].text.toStdString();
  // The editors store before every write (and seal what they store).
  EXPECT_EQ(unit().Memory.Text(Region::kPumpNameBlock, 20), first.Text(Region::kPumpNameBlock, 20));
  const ControllerImage &written = work().Image();
  EXPECT_TRUE(std::equal(written.data() + 0x40, written.data() + 0x1280, unit().Memory.data() + 0x40));
  // What the controller held before the restore and after it are kept.
  ASSERT_EQ(history->SnapshotTable->rowCount(), 4);
  EXPECT_EQ(Cell(history->SnapshotTable, 0, 1), "write");
  EXPECT_EQ(Cell(history->SnapshotTable, 1, 1), "before write");
  PlantArchive archive;
  ASSERT_TRUE(archive.Open(work().ArchiveFile(), nullptr));
  std::vector<SnapshotInfo> snapshots;
  ASSERT_TRUE(archive.History("K750417", snapshots, nullptr));
  ControllerImage before;
  SnapshotInfo info;
  ASSERT_TRUE(archive.Snapshot(snapshots[1].id, info, &before, nullptr));
  EXPECT_EQ(before.Text(Region::kPumpNameBlock, 20), "Changed");
  EXPECT_EQ(snapshots[0].sha256, PlantArchive::ImageHash(written));
  EXPECT_EQ(prompter.shown.size(), 2u);

  // Below the Service level nothing can be restored.
  work().SetAccessLevel(LevelNone, "Ole");
  history->SelectSnapshots({1});
  EXPECT_TRUE(history->LoadBtn->isEnabled());
  EXPECT_FALSE(history->RestoreBtn->isEnabled());
}

TEST_F(ArchiveSimulatorTest, ABrokenArchiveIsReportedOnceAndNeverStopsAReadOrWrite) {
  {
    QFile damaged(work().ArchiveFile());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
  }
  prompter.Answer(Prompter::Ok);
  main.Action("ReadAllDataBtn")->trigger();
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_TRUE(prompter.shown[0].text.startsWith("Not kept in the plant archive:\n" + work().ArchiveFile()))
      << prompter.shown[0].text.toStdString();
  EXPECT_EQ(work().Image().Text(Region::kSerialNumber, 8), "K750417");  // the read went on
  // The write goes on without its backup read; the same reason is not said again.
  MachineRecord(work().EditImage(), 2).SetInputName(1, "Written");
  MachineRecord(work().EditImage(), 2).SealToolSetup();
  main.Action("WriteConfigurationBtn")->trigger();
  EXPECT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(MachineRecord(unit().Memory, 2).InputName(1), "Written");

  // The backup switch: no read before the write.
  QFile::remove(work().ArchiveFile());
  work().SetArchiveBackup(false);
  main.Action("WriteConfigurationBtn")->trigger();
  PlantArchive archive;
  ASSERT_TRUE(archive.Open(work().ArchiveFile(), nullptr));
  std::vector<SnapshotInfo> snapshots;
  ASSERT_TRUE(archive.History("K750417", snapshots, nullptr));
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(snapshots[0].event.action, "write");
}
