// The compare window: File > Compare with file... and Controller > Compare
// with controller, the sortable table, the filter box and Copy.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include "editing/MachineRecord.h"
#include "image/ImageFile.h"
#include "link/SerialLink.h"
#include "sim/lib/MainUnit.h"
#include "support/PlantImage.h"
#include "support/ScriptedPrompter.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/compare/CompareForm.h"
#include "tool/link/ReadWriteForm.h"
#include "tool/link/ToolLink.h"

namespace {
// Separator that Copy puts between a row's "This image" value and its "Other" value; the expected
// clipboard lines below are built around it, e.g. "…: 10" + kArrow + "12".
const QString kArrow = QString::fromUtf8(" \xE2\x86\x92 ");

// Each test gets a main window driven by a scripted prompter, with the plant image loaded and the
// compare window found by object name rather than built by the test.
class CompareFormTest : public ::testing::Test {
 protected:
  // Replacing the new image with the plant image gives every comparison known content on "This
  // image"; the ASSERT ends the test early if the window is not registered under "CompareForm".
  void SetUp() override {
    main.NewImage();
    main.Work().ReplaceImage(PlantImage(), QString());
    form = qobject_cast<TCompareForm *>(main.Window("CompareForm"));
    ASSERT_NE(form, nullptr);
  }
  // Reads the display text through the model attached to the view, so after sorting or filtering
  // the row numbers follow the shown order, which the sort checks below rely on.
  QString Cell(int row, int column) const {
    return form->DifferenceTable->model()->index(row, column).data().toString();
  }
  // An image file that differs from the plant in a step, a pump name and an
  // alarm delay.
  QString OtherFile() {
    // Starts from the plant image and changes three places, so a comparison against it yields
    // exactly three rows.
    ControllerImage other = PlantImage();
    // Machine 3, program 3, step 2 gets 12 where the plant has 10, giving the "Machine 3 … program
    // Wool, step 2, Low [ml]" row with 10 and 12.
    SetPlantStep(other, 3, 3, 2, 12);
    // Offset 40 with width 20 is the third 20-wide name, which the first test expects as "Pump 3
    // name", changed from "Skylle" to "Wool".
    other.SetText(Region::kPumpNameBlock + 40, 20, "Wool", 16);
    // Each edited block is sealed after its change and before the file is written; the same is
    // done for the system setup block below.
    other.SealBlock(Region::kPumpNameBlock, Region::kPumpNameBlockSize);
    other.SetByte(Region::kSystemSetupBlock + 14, 30);
    other.SealBlock(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize);
    const QString path = dir.filePath("other.kt7");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void and this one returns the path.
    EXPECT_TRUE(WriteImageFile(path, other, nullptr));
    return path;
  }

  // Members are built in declaration order, so the prompter exists before the main window that
  // takes its address, and the window is destroyed first.
  QTemporaryDir dir;
  ScriptedPrompter prompter;
  TMainForm main{&prompter};
  TCompareForm *form = nullptr;
};
}  // namespace

TEST_F(CompareFormTest, CompareWithFileListsTheDifferencesByRegionAndField) {
  auto *item = main.findChild<QAction *>("CompareFileBtn");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "Compare with file...");
  EXPECT_TRUE(main.findChild<QMenu *>("FileMenu")->actions().contains(item));
  EXPECT_TRUE(item->isEnabled());
  prompter.AnswerFile(OtherFile());
  // The prompter supplies the path queued just above as the chosen file, so no real file dialog is
  // shown.
  item->trigger();
  ASSERT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), "Nordvask - Compare");
  EXPECT_EQ(form->CompareLabel->text(), "This image compared with other.kt7");
  // ASSERT so the Cell reads below never index rows that are not there.
  ASSERT_EQ(form->ShownRows(), 3);
  // In the image's order: pump names, system setup, machines.
  EXPECT_EQ(Cell(0, 0), "System setup");
  EXPECT_EQ(Cell(0, 1), "Pump 3 name");
  EXPECT_EQ(Cell(0, 2), "Skylle");
  EXPECT_EQ(Cell(0, 3), "Wool");
  EXPECT_EQ(Cell(1, 1), "Alarm delay [s]");
  EXPECT_EQ(Cell(2, 0), "Machine 3");
  EXPECT_EQ(Cell(2, 1), "program Wool, step 2, Low [ml]");
  EXPECT_EQ(Cell(2, 2), "10");
  EXPECT_EQ(Cell(2, 3), "12");
  EXPECT_EQ(form->CountLabel->text(), "3 differences");
  const auto header = form->DifferenceTable->model();
  EXPECT_EQ(header->headerData(0, Qt::Horizontal).toString(), "Region");
  EXPECT_EQ(header->headerData(1, Qt::Horizontal).toString(), "Field");
  EXPECT_EQ(header->headerData(2, Qt::Horizontal).toString(), "This image");
  EXPECT_EQ(header->headerData(3, Qt::Horizontal).toString(), "Other");

  // The filter keeps the rows that hold its text, in any column.
  form->FilterEdit->setText("low");
  EXPECT_EQ(form->ShownRows(), 1);
  EXPECT_EQ(form->CountLabel->text(), "1 of 3 differences shown");
  // With no rows selected, Copy takes the shown rows only, so the clipboard holds the single
  // filtered line.
  form->CopyBtn->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "Machine 3, program Wool, step 2, Low [ml]: 10" + kArrow + "12\n");
  form->FilterEdit->setText("wool");  // the pump's new name and the program's name
  EXPECT_EQ(form->ShownRows(), 2);
  // The next comparison starts without the last one's filter.
  prompter.AnswerFile(OtherFile());
  // A fresh trigger with a new file clears the filter box and shows all three rows again.
  item->trigger();
  EXPECT_EQ(form->FilterEdit->text(), "");
  EXPECT_EQ(form->ShownRows(), 3);
  EXPECT_EQ(form->CountLabel->text(), "3 differences");

  // Sorting by a column, and Copy follows the order shown.
  form->DifferenceTable->sortByColumn(1, Qt::AscendingOrder);
  EXPECT_EQ(Cell(0, 1), "Alarm delay [s]");
  EXPECT_EQ(Cell(1, 1), "program Wool, step 2, Low [ml]");
  EXPECT_EQ(Cell(2, 1), "Pump 3 name");
  // The Region column sorts by image order: alphabetically descending would put "System setup"
  // first, yet "Machine 3", last in the image, comes first.
  form->DifferenceTable->sortByColumn(0, Qt::DescendingOrder);  // the image's order, backwards
  EXPECT_EQ(Cell(0, 0), "Machine 3");
  EXPECT_EQ(form->CopyText().split('\n', Qt::SkipEmptyParts).first(),
            "Machine 3, program Wool, step 2, Low [ml]: 10" + kArrow + "12");
  // With rows selected, Copy takes those only.
  form->DifferenceTable->selectRow(2);
  EXPECT_EQ(form->CopyText(), "Pump 3 name: Skylle" + kArrow + "Wool\n");

  // A new image makes the list stale: the window closes.
  main.Work().NewImage();
  EXPECT_FALSE(form->isVisible());
}

TEST_F(CompareFormTest, SameFileShowsNothingAndUnreadableFilesSayWhy) {
  const QString same = dir.filePath("same.kt7");
  // Writing the current image to disk makes a file with no differences from it.
  ASSERT_TRUE(WriteImageFile(same, main.Work().Image(), nullptr));
  prompter.AnswerFile(same);
  main.findChild<QAction *>("CompareFileBtn")->trigger();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->ShownRows(), 0);
  // An empty result still opens the window, with its own count text instead of "0 differences".
  EXPECT_EQ(form->CountLabel->text(), "Nothing differs.");
  EXPECT_EQ(form->CopyText(), "");
  form->close();

  // A file of 100 zero bytes is refused by size before any comparison, so the window stays hidden
  // and only a message box appears.
  QFile shortFile(dir.filePath("short.kt7"));
  ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
  shortFile.write(QByteArray(100, 0));
  shortFile.close();
  prompter.AnswerFile(shortFile.fileName());
  main.findChild<QAction *>("CompareFileBtn")->trigger();
  EXPECT_FALSE(form->isVisible());
  ASSERT_FALSE(prompter.shown.empty());
  EXPECT_EQ(prompter.shown.back().text, "Invalid file size!");

  // For a path that does not exist, the message names the file.
  prompter.AnswerFile(dir.filePath("missing.kt7"));
  main.findChild<QAction *>("CompareFileBtn")->trigger();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(prompter.shown.back().text.contains("missing.kt7"));
  // A cancelled dialog does nothing.
  const std::size_t boxes = prompter.shown.size();
  prompter.AnswerFile(QString());
  main.findChild<QAction *>("CompareFileBtn")->trigger();
  EXPECT_EQ(prompter.shown.size(), boxes);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(CompareFormTest, CompareWithControllerReadsTheConfigurationRangeOnly) {
  ToolLink &link = *main.Link();
  link.UseSimulator(true);
  MainUnit &unit = link.Simulator();
  // Starts from the simulator's own memory, so only the edits below can differ.
  ControllerImage image = unit.Memory;
  SetPlantStep(image, 5, 2, 3, 77);
  // This change lies outside the compared range, so it must not appear; exactly one row, the step
  // edit, is expected.
  image.SetText(Region::kSerialNumber, Region::kSerialNumberWidth, "K750999", 7);  // outside the range
  main.Work().ReplaceImage(image, QString());
  // lowest starts at 0x10000, above any value two bytes can form, so the first recorded address
  // always replaces it.
  int reads = 0, lowest = 0x10000;
  // Packets whose first byte is 0x03 are counted in reads, and the address is taken from bytes 2
  // and 3 low byte first: bytes 0x40, 0x00 give 0x0040.
  unit.onCommand = [&](const QByteArray &p) {
    if (p[0] != 0x03) return;
    ++reads;
    lowest = std::min(lowest, std::uint8_t(p[2]) | (std::uint8_t(p[3]) << 8));
  };
  TReadWriteForm &transfer = link.ReadWriteForm();
  // trigger blocks until the transfer dialog closes, so this timer, run by the dialog's own event
  // loop every 10 ms, clicks its button once it reads "OK".
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (transfer.isVisible() && transfer.ConfirmBtn->text() == "OK") transfer.ConfirmBtn->click();
  });
  closer.start(10);
  auto *item = main.findChild<QAction *>("CompareControllerBtn");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "Compare with controller");
  EXPECT_TRUE(main.findChild<QMenu *>("ControllerMenu")->actions().contains(item));
  item->trigger();  // returns when the transfer dialog closes
  EXPECT_EQ(reads, 37);
  EXPECT_EQ(lowest, 0x0040);
  ASSERT_TRUE(form->isVisible());
  EXPECT_EQ(form->CompareLabel->text(), "This image compared with the controller (0x0040 to 0x1280)");
  ASSERT_EQ(form->ShownRows(), 1);
  EXPECT_EQ(Cell(0, 1), "program White, step 3, Low [ml]");
  EXPECT_EQ(Cell(0, 2), "77");
  // The editor's image must equal the edited copy: comparing reads the controller but writes
  // nothing into the image.
  EXPECT_EQ(main.Work().Image(), image);  // comparing changes nothing
  // No users remain on the port once the compare has finished.
  EXPECT_EQ(main.Link()->Link().PortUsers(), 0);
}
