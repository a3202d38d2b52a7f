#pragma once
// The maker's raw memory editor "EEPROM": every byte of the image in lines
// of 16 with their address and an ASCII column, single bytes overwritten in
// hexadecimal, the whole image filled with 0x00 or 0xFF, and the first 4,096
// bytes (the controller's configuration memory) loaded from and saved to a
// binary file. It works on the workspace's image directly; its changes mark
// nothing as modified.
#include <QWidget>
#include <functional>

#include "tool/app/Workspace.h"

class QPushButton;
class QScrollBar;
class QTableWidget;

namespace EEPROMText {
constexpr const char *kTitle = "EEPROM";
constexpr const char *kTitleFile = "EEPROM - %s%s";
constexpr const char *kLoadTitle = "Load EEPROM file";
constexpr const char *kSaveTitle = "Save EEPROM file";
constexpr const char *kLoadFilter = "Binary (*.bin)|*.bin|Any file (*.*)|*.*";
constexpr const char *kSaveFilter = "Binary file (*.bin)|*.bin|Any file (*.*)|*.*";
constexpr const char *kShortFile = "Unexpected end of file at address: %04X hex";
constexpr const char *kCannotCreate = "Unable to create file";
}  // namespace EEPROMText

class TEEPROMForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kColumns = 18;
  static constexpr int kRowHeight = 21;
  static constexpr int kLines = 2304;       // 36,864 bytes in lines of 16
  static constexpr int kFileBytes = 4096;   // what Load and Save move
  static constexpr int kWidth = 700;

  explicit TEEPROMForm(Workspace &work, QWidget *parent = nullptr);

  // "EEPROM" (maker menu): placed over the main window and shown.
  void ShowFromMenu();
  // The grid from the scroll position and the image.
  void RefreshDump();
  // A cell's text changed while editing: the byte is stored at once.
  // row: grid row from 1 (the first line shown), column 1..16.
  void StringGridSetEditText(int row, int column, const QString &text);
  void LoadBtnClick();
  void SaveBtnClick();
  void FillBtnClick(std::uint8_t value);

  // Lines the grid shows.
  int VisibleRows() const;
  // The first line shown (the scroll position).
  int TopLine() const;
  // The text of a cell: row 1 is the first line shown (0 is the header).
  QString CellText(int row, int column) const;
  QString FilePath() const { return path_; }

  QPushButton *LoadBtn;
  QPushButton *SaveBtn;
  QPushButton *Fill_00_Btn;
  QPushButton *Fill_FF_Btn;
  QWidget *DumpPanel;
  QTableWidget *StringGrid;
  QScrollBar *ScrollBar;
  // A refused key (the bell by default; tests count).
  std::function<void()> bell;

 protected:
  bool event(QEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *e) override;

 private:
  friend class EEPROMCellDelegate;
  void LayOutGrid();
  void UpdateTitle();
  // The editor's key filter; true when the key was taken (or refused).
  bool GridKey(QWidget *editor, QKeyEvent *e);
  void OpenEditor();
  QString AsciiText(int line) const;

  Workspace &work_;
  QString path_;
  bool filling_ = false;
};
