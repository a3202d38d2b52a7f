/*
 * Builds the group of selection check boxes and reads their states into a DebugSelection, whose
 * Mask the log windows send to the controller.
 */
#include "tool/link/DebugSelectionBoxes.h"

#include <QCheckBox>
#include <QGridLayout>

TDebugSelectionBoxes::TDebugSelectionBoxes(QWidget *parent) : QGroupBox(parent) {
  setObjectName("SelectionBox");
  auto *grid = new QGridLayout(this);
  auto box = [this](const QString &name, const QString &caption) {
    auto *b = new QCheckBox(caption, this);
    b->setObjectName(name);
    return b;
  };
  AllBtn = box("AllBtn", "All");
  MiscellaneousBtn = box("MiscellaneousBtn", "Miscellaneous");
  GSMBtn = box("GSMBtn", "GSM");
  for (int i = 0; i < Region::kMachineCount; ++i) {
    MachineBtn[i] = box(QString("Machine%1Btn").arg(i + 1), QString("Machine %1").arg(i + 1));
    // Machines fill the first two columns, four to a column: i = 4 (machine 5) lands at row 0,
    // column 1.
    grid->addWidget(MachineBtn[i], i % 4, i / 4);
  }
  // The three general boxes share column 2, beside the machines.
  grid->addWidget(AllBtn, 0, 2);
  grid->addWidget(MiscellaneousBtn, 1, 2);
  grid->addWidget(GSMBtn, 2, 2);
}

DebugSelection TDebugSelectionBoxes::Selection() const {
  DebugSelection s;
  s.all = AllBtn->isChecked();
  s.misc = MiscellaneousBtn->isChecked();
  s.gsm = GSMBtn->isChecked();
  for (int i = 0; i < Region::kMachineCount; ++i) s.machines[i] = MachineBtn[i]->isChecked();
  return s;
}
