#pragma once
// The "Copy..." dialog: copy a program within the shown machine, or a whole
// machine record, from a source to one destination or "All". It keeps its
// mode, lists and selections from one use to the next.
#include <QDialog>

class Workspace;
class QComboBox;
class QPushButton;
class QRadioButton;

class TCopyForm : public QDialog {
  Q_OBJECT
 public:
  TCopyForm(Workspace &work, QWidget *parent);

  bool ProgramMode() const;
  int SourceIndex() const;
  int DestIndex() const;  // -1 none; the last entry is "All"
  // Fills the lists for the mode with the shown program or machine as the
  // source and no destination.
  void CopyProgramBtnClick();
  void CopyMachineBtnClick();
  // Caption of CopyProgramBtn and placement over the main window, before
  // each showing.
  void Prepare();

  QRadioButton *CopyProgramBtn() const { return copyProgramBtn_; }
  QRadioButton *CopyMachineBtn() const { return copyMachineBtn_; }
  QComboBox *SourceComboBox() const { return source_; }
  QComboBox *DestComboBox() const { return dest_; }
  QPushButton *OkButton() const { return ok_; }

 private:
  Workspace &work_;
  QRadioButton *copyProgramBtn_;
  QRadioButton *copyMachineBtn_;
  QComboBox *source_;
  QComboBox *dest_;
  QPushButton *ok_;
};
