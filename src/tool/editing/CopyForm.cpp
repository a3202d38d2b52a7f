/*
 * The Copy dialog picks between copying a program and copying a complete machine, then a source
 * and a destination from two combo boxes that are refilled for that mode. The constructor builds
 * the widgets and starts in program mode. Each mode button's click handler rebuilds both lists.
 * Prepare relabels the program button with the selected machine and places the dialog over the
 * main window. Callers read the choice back through ProgramMode, SourceIndex and DestIndex.
 */
#include "tool/editing/CopyForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>

#include "editing/MachineRecord.h"
#include "tool/app/Workspace.h"

TCopyForm::TCopyForm(Workspace &work, QWidget *parent) : QDialog(parent), work_(work) {
  setObjectName("CopyForm");
  setWindowTitle("Copy...");
  setModal(true);
  auto *layout = new QVBoxLayout(this);
  copyProgramBtn_ = new QRadioButton("Copy program", this);
  copyProgramBtn_->setObjectName("CopyProgramBtn");
  copyMachineBtn_ = new QRadioButton("Copy complete Machine", this);
  copyMachineBtn_->setObjectName("CopyMachineBtn");
  layout->addWidget(copyProgramBtn_);
  layout->addWidget(copyMachineBtn_);
  auto *lists = new QFormLayout;
  source_ = new QComboBox(this);
  source_->setObjectName("SourceComboBox");
  dest_ = new QComboBox(this);
  dest_->setObjectName("DestComboBox");
  lists->addRow("Source", source_);
  lists->addRow("Destination", dest_);
  layout->addLayout(lists);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setObjectName("OKBtn");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(copyProgramBtn_, &QRadioButton::clicked, this, &TCopyForm::CopyProgramBtnClick);
  connect(copyMachineBtn_, &QRadioButton::clicked, this, &TCopyForm::CopyMachineBtnClick);
  // setChecked does not emit clicked, so the program lists are filled by the direct call below.
  copyProgramBtn_->setChecked(true);
  CopyProgramBtnClick();
}

bool TCopyForm::ProgramMode() const { return copyProgramBtn_->isChecked(); }
int TCopyForm::SourceIndex() const { return source_->currentIndex(); }
int TCopyForm::DestIndex() const { return dest_->currentIndex(); }

void TCopyForm::CopyProgramBtnClick() {
  QStringList items;
  for (const char *name : Machine::kProgramNames) items << name;
  source_->clear();
  source_->addItems(items);
  // The workspace's selected program number, less one, becomes the list row: program 3 selects row
  // 2.
  source_->setCurrentIndex(work_.SelectedProgram() - 1);
  dest_->clear();
  // Destination gets an extra last row "All", one past the last program; the -1 index leaves no
  // destination chosen until the user picks one.
  dest_->addItems(items << "All");
  dest_->setCurrentIndex(-1);
}

void TCopyForm::CopyMachineBtnClick() {
  QStringList items;
  for (int m = 1; m <= Region::kMachineCount; ++m) items << QString("Machine %1").arg(m);
  source_->clear();
  source_->addItems(items);
  source_->setCurrentIndex(work_.SelectedMachine() - 1);
  dest_->clear();
  dest_->addItems(items << "All");
  dest_->setCurrentIndex(-1);
}

void TCopyForm::Prepare() {
  copyProgramBtn_->setText(QString::asprintf("Machine: %i Program", work_.SelectedMachine()));
  adjustSize();
  // Without a main window the dialog keeps its default position.
  if (!work_.MainWindow()) return;
  const QRect m = work_.MainWindow()->frameGeometry();
  // Centred horizontally on the main window's frame and 50 px below its top: a main window 800
  // wide at x 100 with a dialog 300 wide gives x 350.
  move(m.x() + (m.width() - frameGeometry().width()) / 2, m.y() + 50);
}
