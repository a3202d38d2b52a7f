#pragma once
// The selection check boxes of both traffic logs: "All", "Miscellaneous",
// "GSM" and "Machine 1" to "Machine 8" (AllBtn, MiscellaneousBtn, GSMBtn,
// Machine1Btn..Machine8Btn), all unchecked at first.
#include <QGroupBox>

#include "link/TrafficLog.h"

class QCheckBox;

class TDebugSelectionBoxes : public QGroupBox {
  Q_OBJECT
 public:
  explicit TDebugSelectionBoxes(QWidget *parent = nullptr);
  DebugSelection Selection() const;

  QCheckBox *AllBtn;
  QCheckBox *MiscellaneousBtn;
  QCheckBox *GSMBtn;
  QCheckBox *MachineBtn[Region::kMachineCount];
};
