// The raw memory editor: the grid, its keys, Load, Save and Fill.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "support/ScriptedPrompter.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/system/EEPROMForm.h"

namespace {
// Each test gets a main window with a fresh image and the EEPROM form already open through its
// menu action. The form's bell is replaced by a counter, so key checks can count refusals without
// sounding anything.
class EEPROMFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // NewImage comes first, so the form is built over the new image's data and not over an empty
    // workspace.
    main.NewImage();
    form = qobject_cast<TEEPROMForm *>(main.Window("EEPROMForm"));
    ASSERT_NE(form, nullptr);
    // The bell is swapped before the menu action fires, so every beep from here on lands in
    // `bells`.
    form->bell = [this] { ++bells; };
    main.Action("EEPROMBtn")->trigger();
    // The show is completed by the event loop; without this round the visibility check below could
    // see the form before it appears.
    QApplication::processEvents();
    ASSERT_TRUE(form->isVisible());
  }
  void TearDown() override { form->close(); }
  // This is the image the form reads and writes. A change made through it reaches the grid only
  // after RefreshDump, while the form's own key edits reach it at once.
  ControllerImage &image() { return main.Work().EditImage(); }
  QString WriteFile(const QByteArray &bytes, const QString &name) {
    // Files go into the temporary directory, which lasts as long as the fixture.
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The QFile closes when `f` leaves scope at the return, so the bytes are on disk before the
    // form opens the path. A failed open is a non-fatal failure, and the path is still returned.
    f.write(bytes);
    return path;
  }
  // The editor of a cell (row from 1, column 1..16).
  QLineEdit *EditCell(int row, int column) {
    // CellText counts the header as row 0, while the widget's own rows start at the first data
    // line, hence row - 1. Column 0 holds the address, so the byte columns 1..16 pass unchanged.
    form->StringGrid->setCurrentCell(row - 1, column);
    QApplication::processEvents();
    // Null when no line edit is open on the current cell.
    return qobject_cast<QLineEdit *>(form->StringGrid->indexWidget(form->StringGrid->currentIndex()));
  }

  // Member order matters: the prompter is built before `main`, which keeps its address, and `form`
  // points into `main`.
  QTemporaryDir dir;
  ScriptedPrompter prompter;
  TMainForm main{&prompter};
  TEEPROMForm *form = nullptr;
  // Counts calls to the form's bell.
  int bells = 0;
};

TEST_F(EEPROMFormTest, GridShowsAddressesBytesAndTextUpToTheLastLine) {
  EXPECT_EQ(form->windowTitle(), "EEPROM");
  EXPECT_EQ(form->width(), 700);
  // Depends on the window's height, so the tests use it instead of a fixed count.
  const int rows = form->VisibleRows();
  ASSERT_GE(rows, 10);
  EXPECT_EQ(form->ScrollBar->maximum(), 2303);
  EXPECT_EQ(form->ScrollBar->pageStep(), rows);
  EXPECT_EQ(form->CellText(0, 1), "00");
  EXPECT_EQ(form->CellText(0, 16), "0F");
  EXPECT_EQ(form->CellText(1, 0), "0000");
  EXPECT_EQ(form->CellText(2, 0), "0010");
  image().SetText(0x0020, 8, "Kt750\x01", 8);
  form->RefreshDump();
  EXPECT_EQ(form->CellText(3, 1), "4B");
  EXPECT_EQ(form->CellText(3, 17), "Kt750...........");

  form->ScrollBar->setValue(2303);
  EXPECT_EQ(form->TopLine(), 2304 - rows);
  EXPECT_EQ(form->CellText(rows, 0), "8FF0");
  // A resize keeps the last line in the last row.
  form->resize(form->width(), form->height() + 110);
  // Lets the resize reach the form's layout, which recomputes VisibleRows.
  QApplication::processEvents();
  EXPECT_GT(form->VisibleRows(), rows);
  EXPECT_EQ(form->CellText(form->VisibleRows(), 0), "8FF0");
}

TEST_F(EEPROMFormTest, HexKeysOnlyUpperCasedEnterMovesAndEachChangeIsStored) {
  form->ScrollBar->setValue(2);  // row 1 shows address 0x0020
  QLineEdit *editor = EditCell(1, 1);
  ASSERT_NE(editor, nullptr);
  // G is not a hex digit: it rings the bell, and the byte stays as it was.
  QTest::keyClick(editor, Qt::Key_G);
  EXPECT_EQ(bells, 1);
  QTest::keyClick(editor, Qt::Key_Space);
  EXPECT_EQ(bells, 2);
  EXPECT_EQ(image().Byte(0x0020), 0x00);
  // Each accepted key stores the cell at once. "A" alone gives 0x0A, and after the next key "AF"
  // gives 0xAF.
  QTest::keyClick(editor, Qt::Key_A);  // lower-case a
  EXPECT_EQ(editor->text(), "A");
  EXPECT_EQ(image().Byte(0x0020), 0x0A);
  QTest::keyClick(editor, Qt::Key_F, Qt::ShiftModifier);
  EXPECT_EQ(editor->text(), "AF");
  EXPECT_EQ(image().Byte(0x0020), 0xAF);
  EXPECT_EQ(form->CellText(1, 1), "AF");
  // Backspace is accepted without a bell and re-stores what is left, here "A" = 0x0A.
  QTest::keyClick(editor, Qt::Key_Backspace);
  EXPECT_EQ(image().Byte(0x0020), 0x0A);
  EXPECT_EQ(bells, 2);
  EXPECT_FALSE(main.Work().Modified());  // raw edits mark nothing

  QTest::keyClick(editor, Qt::Key_Return);
  // Return only moves one column to the right.
  EXPECT_EQ(form->StringGrid->currentColumn(), 2);
  // From column 16 to column 1 of the next row, but not below the last row.
  QTest::keyClick(EditCell(1, 16), Qt::Key_Enter);
  // Widget row 1 is the second data row, which is one below the row of the edit.
  EXPECT_EQ(form->StringGrid->currentRow(), 1);
  EXPECT_EQ(form->StringGrid->currentColumn(), 1);
  const int last = form->VisibleRows();
  QTest::keyClick(EditCell(last, 16), Qt::Key_Enter);
  // The last row is widget row last - 1; Enter from its column 16 leaves the cell where it is.
  EXPECT_EQ(form->StringGrid->currentRow(), last - 1);
  EXPECT_EQ(form->StringGrid->currentColumn(), 16);

  // Texts the keys cannot give: a blank first stores 0x00 and shows "00".
  image().SetByte(0x0021, 0x55);
  // Called directly with (row from 1, column), as the editor would call it. The text starts with a
  // blank, so the 5 is not read.
  form->StringGridSetEditText(1, 2, " 5");
  EXPECT_EQ(image().Byte(0x0021), 0x00);
  EXPECT_EQ(form->CellText(1, 2), "00");
  // An empty text also stores 0x00.
  form->StringGridSetEditText(1, 2, "");
  EXPECT_EQ(image().Byte(0x0021), 0x00);
}

TEST_F(EEPROMFormTest, LoadOfAShortFileWarnsAndClearsTheRestOfTheImage) {
  // The whole image is filled, so the check below proves that the load clears every byte past the
  // file and not only the first 4,096.
  image().Fill(0, Region::kImageSize, 0x77);  // the data log and error log included
  // Ten bytes, 0x01..0x0A, at addresses 0x0000..0x0009.
  const QString path = WriteFile(QByteArray::fromHex("0102030405060708090a"), "ten.bin");
  prompter.AnswerFile(path);
  form->LoadBtn->click();
  ASSERT_EQ(prompter.shown.size(), 1u);
  // 000A is the address of the first byte the file lacked.
  EXPECT_EQ(prompter.shown[0].text, "Unexpected end of file at address: 000A hex");
  EXPECT_EQ(prompter.shown[0].icon, Prompter::Icon::Warning);
  EXPECT_EQ(prompter.shown[0].buttons, Prompter::Ok);
  EXPECT_EQ(image().Byte(0x0009), 0x0A);
  int nonZero = 0;
  // Counts bytes that are not zero from the first missing address to the end of the image; the
  // load leaves none.
  for (int a = 0x000A; a < Region::kImageSize; ++a) nonZero += image().Byte(a) != 0;
  EXPECT_EQ(nonZero, 0);
  EXPECT_EQ(form->windowTitle(), "EEPROM - ten.bin");
  // Row 1, column 10 is address 0x0009.
  EXPECT_EQ(form->CellText(1, 10), "0A");
  EXPECT_EQ(prompter.openDialogs.back().title, "Load EEPROM file");
  EXPECT_EQ(prompter.openDialogs.back().filter, "Binary (*.bin)|*.bin|Any file (*.*)|*.*");

  // A whole file loads without a warning; what lies beyond 4,096 is not read.
  QByteArray full(5000, '\x11');
  // Address 0x0FFF, the last one read, is marked so the check can tell it from the 0x11 filler.
  full[4095] = '\x22';
  prompter.AnswerFile(WriteFile(full, "full.bin"));
  form->LoadBtn->click();
  EXPECT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(image().Byte(0x0FFF), 0x22);
  // The first address past 4,096 is zero: the load clears what it does not read, even though the
  // file goes on.
  EXPECT_EQ(image().Byte(0x1000), 0x00);
  // The dialog offers the file of the previous load, ten.bin, as its preset.
  EXPECT_EQ(prompter.openDialogs.back().preset, path);  // the last file is offered

  // Cancelled, or a file that cannot be read: the image stays as it was.
  prompter.AnswerFile(QString());
  form->LoadBtn->click();
  // A directory answers the dialog but cannot be read as a file.
  prompter.AnswerFile(dir.path());
  form->LoadBtn->click();
  // The two clicks together add one box to the earlier one, and the marked byte survives both.
  EXPECT_EQ(prompter.shown.size(), 2u);
  EXPECT_EQ(image().Byte(0x0FFF), 0x22);

  // A FIFO is refused at once instead of holding the window in open().
  const QString fifo = dir.filePath("fifo.bin");
  // A FIFO with no writer would block a plain open for reading, so the form must check the file's
  // type before it opens the file.
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  prompter.AnswerFile(fifo);
  form->LoadBtn->click();
  ASSERT_EQ(prompter.shown.size(), 3u);
  EXPECT_TRUE(prompter.shown.back().text.endsWith("fifo.bin: Not a regular file")) << prompter.shown.back().text.toStdString();
  EXPECT_EQ(image().Byte(0x0FFF), 0x22);
}

TEST_F(EEPROMFormTest, SaveWritesTheFirst4096BytesAndFillSetsEveryByte) {
  // The fill covers the whole image, up to its last byte, not only the 4,096 bytes that Save
  // writes.
  form->Fill_FF_Btn->click();
  EXPECT_EQ(form->CellText(1, 1), "FF");
  for (int a : {0, 0x1234, Region::kImageSize - 1}) EXPECT_EQ(image().Byte(a), 0xFF);
  image().SetByte(0x0FFF, 0x42);
  const QString path = dir.filePath("setup.bin");
  prompter.AnswerFile(path);
  form->SaveBtn->click();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray saved = f.readAll();
  // Exactly 4,096 bytes, however large the image is.
  ASSERT_EQ(saved.size(), 4096);
  EXPECT_EQ(std::uint8_t(saved[0]), 0xFF);
  EXPECT_EQ(std::uint8_t(saved[4095]), 0x42);
  EXPECT_EQ(form->windowTitle(), "EEPROM - setup.bin");
  EXPECT_TRUE(prompter.saveDialogs.back().confirmOverwrite);
  EXPECT_EQ(prompter.saveDialogs.back().title, "Save EEPROM file");

  // A file that cannot be created: the box, the title as it was.
  prompter.AnswerFile(dir.filePath("no/such/dir/x.bin"));
  form->SaveBtn->click();
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_TRUE(prompter.shown[0].text.startsWith("Unable to create file"));
  EXPECT_EQ(prompter.shown[0].buttons, Prompter::Ok);
  // The title keeps the last file that was saved.
  EXPECT_EQ(form->windowTitle(), "EEPROM - setup.bin");

  form->Fill_00_Btn->click();
  // Fill clears the file name from the title.
  EXPECT_EQ(form->windowTitle(), "EEPROM");
  EXPECT_EQ(image().Byte(0x0FFF), 0x00);
}
}  // namespace
