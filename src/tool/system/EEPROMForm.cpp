/*
 * Provides a hex-dump editor over the workspace's controller image. A table shows 16 bytes per
 * line between an address column and an ASCII column, and a separate scroll bar picks the first
 * line shown, so the table only has as many rows as fit its viewport. Typing goes through the
 * delegate's two-character editor. GridKey filters the keys, and StringGridSetEditText writes each
 * byte into the image at once. Load, Save and the two fills act on the whole image, and
 * RefreshDump redraws the visible lines after each change, a resize, a scroll or an activation.
 */
#include "tool/system/EEPROMForm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "image/ControllerImage.h"
#include "image/ImageFile.h"

namespace {
// One pixel is added to each row height and column width for the grid line.
constexpr int kLineWidth = 1;  // the grid lines

// Only ASCII 0-9, a-f and A-F count; the same test filters keys and reads the edited text.
bool IsHexDigit(QChar c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
}  // namespace

// The cell editor: two characters, every key through the form's filter
// first (before the delegate's own Enter and Escape handling).
class EEPROMCellDelegate : public QStyledItemDelegate {
 public:
  explicit EEPROMCellDelegate(TEEPROMForm *form) : QStyledItemDelegate(form), form_(form) {}

  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override {
    auto *e = new QLineEdit(parent);
    e->setObjectName("CellEditor");
    e->setMaxLength(2);
    e->setFrame(false);
    e->setContextMenuPolicy(Qt::NoContextMenu);
    // Rows are counted from 1 for StringGridSetEditText (row 0 is the header row, as in CellText).
    // Row and column are captured once per editor, and each cell gets its own editor.
    const int row = index.row() + 1;
    const int column = index.column();
    // textEdited fires only for typing, not for setText, so a redrawn cell never writes back into
    // the image.
    QObject::connect(e, &QLineEdit::textEdited, form_,
                     [this, row, column](const QString &text) { form_->StringGridSetEditText(row, column, text); });
    return e;
  }
  void setEditorData(QWidget *editor, const QModelIndex &index) const override {
    auto *e = static_cast<QLineEdit *>(editor);
    const QString text = index.data().toString();
    // StringGridSetEditText changes the item, and the view then calls this again. Without the
    // check, setText and selectAll would select the typed digit and the next key would replace it.
    // When the stored text differs (a blank typed becomes "00"), the editor takes it, selected.
    if (e->text() == text) return;  // the cell follows the editor while typing
    e->setText(text);
    e->selectAll();
  }
  // Empty because each keystroke has already written its byte, so closing the editor has nothing
  // to commit.
  void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

 protected:
  // The view installs the delegate as the editor's event filter; a key that GridKey handles is
  // swallowed before the line edit or the delegate sees it.
  bool eventFilter(QObject *watched, QEvent *e) override {
    if (e->type() == QEvent::KeyPress)
      if (auto *editor = qobject_cast<QWidget *>(watched))
        if (form_->GridKey(editor, static_cast<QKeyEvent *>(e))) return true;
    return QStyledItemDelegate::eventFilter(watched, e);
  }

 private:
  TEEPROMForm *form_;
};

TEEPROMForm::TEEPROMForm(Workspace &work, QWidget *parent)
    : QWidget(parent, Qt::Window), bell([] { QApplication::beep(); }), work_(work) {
  setObjectName("EEPROMForm");
  setWindowTitle(EEPROMText::kTitle);
  setFixedWidth(kWidth);

  auto *file = new QGroupBox("File", this);
  file->setObjectName("FileGroup");
  LoadBtn = new QPushButton("Load", file);
  LoadBtn->setObjectName("LoadBtn");
  SaveBtn = new QPushButton("Save", file);
  SaveBtn->setObjectName("SaveBtn");
  auto *fileRow = new QHBoxLayout(file);
  fileRow->addWidget(LoadBtn);
  fileRow->addWidget(SaveBtn);
  auto *buffer = new QGroupBox("Buffer", this);
  buffer->setObjectName("BufferGroup");
  Fill_00_Btn = new QPushButton("Fill - 00", buffer);
  Fill_00_Btn->setObjectName("Fill_00_Btn");
  Fill_FF_Btn = new QPushButton("Fill - FF", buffer);
  Fill_FF_Btn->setObjectName("Fill_FF_Btn");
  auto *bufferRow = new QHBoxLayout(buffer);
  bufferRow->addWidget(Fill_00_Btn);
  bufferRow->addWidget(Fill_FF_Btn);
  for (QPushButton *b : {LoadBtn, SaveBtn, Fill_00_Btn, Fill_FF_Btn})
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
  auto *top = new QHBoxLayout;
  top->addWidget(file);
  top->addWidget(buffer);
  top->addStretch(1);

  DumpPanel = new QWidget(this);
  DumpPanel->setObjectName("DumpPanel");
  // Starts with no rows; LayOutGrid creates as many as fit the viewport.
  StringGrid = new QTableWidget(0, kColumns, DumpPanel);
  StringGrid->setObjectName("StringGrid");
  StringGrid->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The table never holds more rows than fit, so its own scroll bars stay off and ScrollBar's
  // value chooses the first line.
  StringGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  StringGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  StringGrid->verticalHeader()->hide();
  StringGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  StringGrid->verticalHeader()->setDefaultSectionSize(kRowHeight + kLineWidth);
  StringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  StringGrid->horizontalHeader()->setSectionsClickable(false);
  StringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  // Together with OpenEditor on every change of the current cell, any hex cell that becomes
  // current is edited at once.
  StringGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  StringGrid->setTabKeyNavigation(false);
  StringGrid->setItemDelegate(new EEPROMCellDelegate(this));
  // Blank headers over the address and ASCII columns, "00" to "0F" over the byte columns.
  QStringList headers{""};
  for (int c = 0; c < 16; ++c) headers << QString::asprintf("%02X", c);
  headers << "";
  StringGrid->setHorizontalHeaderLabels(headers);
  // Watches the viewport for resizes, which lay the grid out again, and for wheel turns, which go
  // to ScrollBar.
  StringGrid->viewport()->installEventFilter(this);
  ScrollBar = new QScrollBar(Qt::Vertical, DumpPanel);
  ScrollBar->setObjectName("ScrollBar");
  // The range allows any line at the top; RefreshDump pulls the value back so the last page is
  // full.
  ScrollBar->setRange(0, kLines - 1);
  auto *dump = new QHBoxLayout(DumpPanel);
  dump->setContentsMargins(0, 0, 0, 0);
  dump->setSpacing(0);
  dump->addWidget(StringGrid, 1);
  dump->addWidget(ScrollBar);

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(DumpPanel, 1);
  resize(kWidth, 560);

  connect(LoadBtn, &QPushButton::clicked, this, &TEEPROMForm::LoadBtnClick);
  connect(SaveBtn, &QPushButton::clicked, this, &TEEPROMForm::SaveBtnClick);
  connect(Fill_00_Btn, &QPushButton::clicked, this, [this] { FillBtnClick(0x00); });
  connect(Fill_FF_Btn, &QPushButton::clicked, this, [this] { FillBtnClick(0xFF); });
  connect(ScrollBar, &QScrollBar::valueChanged, this, &TEEPROMForm::RefreshDump);
  // Moving with the arrows, Enter or a click lands straight in an editor.
  connect(StringGrid, &QTableWidget::currentCellChanged, this, [this] { OpenEditor(); });
  LayOutGrid();
}

void TEEPROMForm::ShowFromMenu() {
  // Places the window, then redraws, since the image may have changed while it was hidden.
  PlaceToolWindow(this, work_);
  show();
  raise();
  activateWindow();
  RefreshDump();
}

int TEEPROMForm::VisibleRows() const { return StringGrid->rowCount(); }

int TEEPROMForm::TopLine() const { return ScrollBar->value(); }

// Row 0 is the header row and table rows start at 1, the numbering StringGridSetEditText also
// uses.
QString TEEPROMForm::CellText(int row, int column) const {
  if (row == 0) {
    const QTableWidgetItem *h = StringGrid->horizontalHeaderItem(column);
    return h ? h->text() : QString();
  }
  const QTableWidgetItem *item = StringGrid->item(row - 1, column);
  return item ? item->text() : QString();
}

void TEEPROMForm::LayOutGrid() {
  // For example, a row height of 19 plus the line fits 410 / 20 = 20 rows, rounded down. At least
  // one row is kept even on a tiny viewport.
  const int rows = std::max(1, StringGrid->viewport()->height() / (kRowHeight + kLineWidth));
  // Rows are rebuilt only when their count changes. Existing items are kept, and only new rows get
  // items.
  if (rows != StringGrid->rowCount()) {
    StringGrid->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        if (StringGrid->item(r, c)) continue;
        auto *item = new QTableWidgetItem;
        if (c == 0) {
          // The address column can be neither selected nor edited and has a button-coloured
          // background. The ASCII column has no flags at all, so it is drawn disabled and its text
          // colour is set explicitly.
          item->setFlags(Qt::ItemIsEnabled);
          item->setBackground(palette().button());
        } else if (c == kColumns - 1) {
          item->setFlags(Qt::NoItemFlags);
          item->setForeground(palette().text());
        } else {
          // Hex cells keep the default flags, which include editable.
          item->setTextAlignment(Qt::AlignCenter);
        }
        StringGrid->setItem(r, c, item);
      }
    }
  }
  const int width = StringGrid->viewport()->width();
  // For example, a viewport 900 wide gives w = (900 - 16 - 212) / 16 = 42. That makes the address
  // column 51, each byte column 43, and the ASCII column 900 - 688 - 55 = 157.
  const int w = std::max(16, (width - 16 * kLineWidth - 212) / 16);
  StringGrid->setColumnWidth(0, 50 + kLineWidth);
  for (int c = 1; c <= 16; ++c) StringGrid->setColumnWidth(c, w + kLineWidth);
  StringGrid->setColumnWidth(kColumns - 1, std::max(20, width - 16 * (w + kLineWidth) - 50 - 5));
  // Page Up and Page Down on ScrollBar move by one screen of rows.
  ScrollBar->setPageStep(rows);
  RefreshDump();
}

QString TEEPROMForm::AsciiText(int line) const {
  QString text;
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t b = work_.Image().Byte(line * 16 + i);
    // Only printable ASCII is shown as itself: 0x41 shows "A", while 0x0A and anything at 0x7F or
    // above show ".".
    text += (b >= 0x20 && b <= 0x7E) ? QChar(char(b)) : QChar('.');
  }
  return text;
}

void TEEPROMForm::RefreshDump() {
  ScrollBar->setMaximum(kLines - 1);
  const int rows = VisibleRows();
  // For example, with 20 rows the top line is held at kLines - 20 at most. Changing the value
  // emits valueChanged, which calls RefreshDump again with the new top.
  if (rows + ScrollBar->value() > kLines) {
    ScrollBar->setValue(kLines - rows);  // refreshes again from there
    return;
  }
  const int s = ScrollBar->value();
  for (int r = 0; r < rows; ++r) {
    const int line = s + r;
    // Lines whose first address lies past the image's end are left blank.
    const bool shown = line * 16 < Region::kImageSize;
    StringGrid->item(r, 0)->setText(shown ? QString::asprintf("%04X", line * 16) : QString());
    for (int c = 1; c <= 16; ++c)
      StringGrid->item(r, c)->setText(shown ? QString::asprintf("%02X", work_.Image().Byte(line * 16 + c - 1))
                                            : QString());
    StringGrid->item(r, kColumns - 1)->setText(shown ? AsciiText(line) : QString());
  }
}

void TEEPROMForm::StringGridSetEditText(int row, int column, const QString &text) {
  if (row < 1 || row > VisibleRows() || column < 1 || column > 16 || text.isEmpty()) return;
  const int line = TopLine() + row - 1;
  const int address = 16 * line + column - 1;
  if (address >= Region::kImageSize) return;
  // The leading hexadecimal digits. A text that begins with a blank, or has
  // no digit to read, shows "00" and stores 0x00, so cell and image agree.
  int digits = 0;
  while (digits < text.size() && IsHexDigit(text[digits])) ++digits;
  // For example, "A" stores 0x0A and "5F" stores 0x5F, while " 5" stores 0x00 and shows "00".
  const bool zero = text.startsWith(' ') || digits == 0;
  const unsigned value = zero ? 0 : text.left(digits).toUInt(nullptr, 16);
  // The image changes on each keystroke, not when the editor closes.
  work_.EditImage().SetByte(address, std::uint8_t(value & 0xFF));
  // Other text is kept as typed, so "A" stays "A" until the next refresh shows "0A".
  StringGrid->item(row - 1, column)->setText(zero ? QString("00") : text);
  // The ASCII column of the line follows the new byte at once.
  StringGrid->item(row - 1, kColumns - 1)->setText(AsciiText(line));
}

void TEEPROMForm::OpenEditor() {
  QTableWidgetItem *item = StringGrid->currentItem();
  // Only hex cells carry the editable flag, so the address and ASCII columns never open an editor.
  if (item && (item->flags() & Qt::ItemIsEditable)) StringGrid->editItem(item);
}

bool TEEPROMForm::GridKey(QWidget *editor, QKeyEvent *e) {
  const int key = e->key();
  // Enter moves right, and from column 0 to column 1. From column 16 it moves to column 1 of the
  // next row, and on the last visible row it stays put. The key is always consumed, so the
  // delegate never closes the editor on it. Moving the cell opens the next editor through
  // currentCellChanged.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    const int row = StringGrid->currentRow();
    const int column = StringGrid->currentColumn();
    if (column <= 15)
      StringGrid->setCurrentCell(row, column + 1);
    else if (column == 16 && row + 1 < VisibleRows())
      StringGrid->setCurrentCell(row + 1, 1);
    return true;
  }
  // The line edit deletes the text, and StringGridSetEditText ignores the empty text, so the byte
  // keeps its value until a digit is typed.
  if (key == Qt::Key_Backspace) return false;
  const QString text = e->text();
  if (text.isEmpty()) return false;  // moving keys
  if (text.size() == 1 && IsHexDigit(text[0])) {
    if (text[0].isLower()) {
      // Upper case is typed instead.
      QKeyEvent upper(QEvent::KeyPress, e->key(), e->modifiers() & ~Qt::ShiftModifier, text.toUpper());
      QCoreApplication::sendEvent(editor, &upper);
      return true;
    }
    return false;
  }
  // Any other key that produces text is refused with the bell and consumed.
  if (bell) bell();
  return true;
}

// The base name and suffix are passed as separate UTF-8 strings: "dump.v2.bin" gives "dump.v2" and
// ".bin", and a name with no suffix gives an empty second string.
void TEEPROMForm::UpdateTitle() {
  if (path_.isEmpty()) {
    setWindowTitle(EEPROMText::kTitle);
    return;
  }
  const QFileInfo info(path_);
  const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
  setWindowTitle(QString::asprintf(EEPROMText::kTitleFile, info.completeBaseName().toUtf8().constData(),
                                   suffix.toUtf8().constData()));
}

void TEEPROMForm::LoadBtnClick() {
  Prompter::FileDialog dialog{EEPROMText::kLoadTitle, path_, EEPROMText::kLoadFilter, "bin", false};
  const QString path = work_.prompter().OpenFileName(dialog);
  if (path.isEmpty()) return;
  // A FIFO or a device would hold the window in open() or read(): only a
  // regular file is read.
  if (QFileInfo::exists(path) && !QFileInfo(path).isFile()) {
    work_.prompter().FailureBox(QString("%1: %2").arg(QDir::toNativeSeparators(path), ImageFile::kNotRegularFile));
    return;
  }
  QFile f(path);
  QByteArray data;
  // At most kFileBytes are read; a longer file's tail is ignored.
  if (f.open(QIODevice::ReadOnly)) data = f.read(kFileBytes);
  // Covers both a failed open and a failed read.
  if (!f.isOpen() || f.error() != QFileDevice::NoError) {
    // The image stays as it was.
    work_.prompter().FailureBox(QString("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    return;
  }
  // The whole image is zeroed first, so a short file leaves zeros after its data. For example, a
  // 100-byte file fills bytes 0 to 99 and the warning reports 100.
  work_.EditImage().Fill(0, Region::kImageSize, 0);
  std::copy(data.begin(), data.end(), work_.EditImage().data());
  if (data.size() < kFileBytes)
    work_.prompter().Ask(Prompter::Icon::Warning, QString::asprintf(EEPROMText::kShortFile, int(data.size())),
                         Prompter::Ok);
  RefreshDump();
  // Remembered only after a successful load, as the next dialog's start and for the title.
  path_ = path;
  UpdateTitle();
}

void TEEPROMForm::SaveBtnClick() {
  Prompter::FileDialog dialog{EEPROMText::kSaveTitle, path_, EEPROMText::kSaveFilter, "bin", true};
  const QString path = work_.prompter().SaveFileName(dialog);
  if (path.isEmpty()) return;
  // Through a temporary file and a rename: a failed save keeps the old file.
  QSaveFile f(path);
  // The checks stop at the first failure, and commit renames only when every byte was written.
  // Without commit, QSaveFile discards its temporary file and the old file stays as it was.
  const bool written = f.open(QIODevice::WriteOnly) &&
                       f.write(reinterpret_cast<const char *>(work_.Image().data()), kFileBytes) == kFileBytes &&
                       f.commit();
  if (!written) {
    work_.prompter().Ask(Prompter::Icon::Error,
                         QString("%1\n\n%2: %3").arg(EEPROMText::kCannotCreate, QDir::toNativeSeparators(path),
                                                     f.errorString()),
                         Prompter::Ok);
    return;
  }
  // Changed only after a successful commit.
  path_ = path;
  UpdateTitle();
}

void TEEPROMForm::FillBtnClick(std::uint8_t value) {
  work_.EditImage().Fill(0, Region::kImageSize, value);
  RefreshDump();
  // path_ is kept, so the next file dialog still starts from it.
  setWindowTitle(EEPROMText::kTitle);
}

bool TEEPROMForm::event(QEvent *e) {
  // Activation redraws the dump so that edits made to the image in other windows show here.
  if (e->type() == QEvent::WindowActivate) RefreshDump();
  return QWidget::event(e);
}

void TEEPROMForm::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

bool TEEPROMForm::eventFilter(QObject *watched, QEvent *e) {
  // The resize event is passed on after the grid is laid out again.
  if (watched == StringGrid->viewport() && e->type() == QEvent::Resize) LayOutGrid();
  if (watched == StringGrid->viewport() && e->type() == QEvent::Wheel) {
    // Wheel turns move ScrollBar and are consumed, because the table has no scrolling of its own.
    QCoreApplication::sendEvent(ScrollBar, e);
    return true;
  }
  return QWidget::eventFilter(watched, e);
}
