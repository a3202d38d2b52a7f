#pragma once
// The program editor in the main window: machine and program buttons, the
// eight step rows, the change labels and the configuration pages. Its
// controls are the working copy of one machine and one of its programs; the
// image is the only store. Every control carries its established objectName
// and lives on the main window, so TMainForm::findChild finds it by name.
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "editing/EditorView.h"
#include "tool/app/Workspace.h"
#include "tool/widgets/TypingFilter.h"

class Workspace;
class TCopyForm;
class TVerticalTextImage;
class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TProgramEditor : public QWidget, public WorkspaceEditor {
  Q_OBJECT
 public:
  TProgramEditor(Workspace &work, QWidget *parent);
  ~TProgramEditor() override;

  // The label that shows the logged-in user's name.
  QLabel *UserNameLabel() const { return programUserName_; }

  // WorkspaceEditor: both consistency checks, then both stores.
  bool Check() override { return CheckMachineData() && CheckProgramData(); }
  void Store() override {
    StoreMachineData();
    StoreProgramData();
  }

  // Image <-> controls for SelectedMachine / SelectedProgram. Callers of a
  // Show operation set Storing around it.
  void ShowMachineData();
  void ShowProgramData();
  void StoreMachineData();
  void StoreProgramData();
  // The consistency rules on what the controls show; false when the user
  // stopped at a warning.
  bool CheckMachineData();
  bool CheckProgramData();

  // Selection changes (the buttons' click handlers).
  void MachineClick(int machine);
  void ProgramBtnClick(int program);
  // After a new or replaced image: machine 1 and program "Color", shown
  // without a check or a store.
  void Restart();
  // The image was put back by an undo or redo: the shown machine and
  // program show it again.
  void Refill();
  // Machine buttons visible per MachineActiveMask; pump names in the step
  // lists. Both follow the image's system setup.
  void UpdateMachineButtons();
  void UpdatePumpNames();

  // A user change: stamps the change labels and marks the image modified.
  void OnDataChange();
  void InputNameExit(int trigger);
  void PageTriggerLockShow();

  // Commands of the main menu.
  void CheckAllProgramsBtnClick();
  void ClearProgramBtnClick();
  void ClearMachineProgramsBtnClick();
  void ClearAllMachinesClick();
  void CopyBtnClick();

  // The controls as plain views.
  MachineView TakeMachineView() const;
  void PutMachineView(const MachineView &view);
  ProgramView TakeProgramView() const;
  void PutProgramView(const ProgramView &view);

  // The "Copy..." dialog, built at its first opening.
  TCopyForm *CopyForm();
  TVerticalTextImage *VerticalTextImage() const { return verticalText_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  struct StepRow;
  void BuildMachineGroup(QWidget *parent);
  QGroupBox *BuildProgramGroup(QWidget *parent);
  QGroupBox *BuildChangeGroup(QWidget *parent);
  QGroupBox *BuildConfigurationGroup(QWidget *parent);
  QWidget *BuildTriggerPage();
  QWidget *BuildFlushPage();
  QWidget *BuildKeyboardPage();
  QWidget *BuildLockResetPage();
  QWidget *BuildTriggerOptionsPage();
  QWidget *BuildTriggerLockPage();

  QLineEdit *NumericEdit(const QString &name, QWidget *parent, int maxLength = 3);
  QCheckBox *FocusCheckBox(const QString &name, const QString &caption, QWidget *parent);
  QRadioButton *FocusRadioButton(const QString &name, const QString &caption, QWidget *parent);
  QComboBox *InputList(const QString &name, QWidget *parent);
  void MarkOnClick(QAbstractButton *button);
  // The step lists of one kind (trigger or pump) as wide as their longest
  // entry; they all hold the same entries.
  void FitStepLists(QComboBox *StepRow::*list);
  // A trigger's name from its field into the step lists and the trigger lock
  // page, without refitting the lists. False for a trigger out of range.
  bool TakeTriggerName(int trigger);

  void UpdateSelectionButtons();
  void ApplyEnablingRule();
  void ShowBoth();
  QString ProgramName(int program) const;
  // The typing rules of the numeric edits and of the maximum weight.
  Typing NumericKeyPress(QChar c);
  Typing MaxWeigthEditKeyPress(QChar c);
  void GroupEntered(QWidget *old, QWidget *now);

  Workspace &work_;
  std::array<QPushButton *, Region::kMachineCount> machineBtn_{};
  std::array<QPushButton *, Machine::kProgramCount> programBtn_{};
  QLabel *programDelayLabel_ = nullptr;
  struct StepRow {
    QComboBox *trigger = nullptr;
    QCheckBox *oneShot = nullptr;
    QLineEdit *low = nullptr, *mid = nullptr, *high = nullptr, *delay = nullptr;
    QComboBox *pump = nullptr;
  };
  std::array<StepRow, Machine::kStepCount> steps_{};
  QLabel *programDateTime_ = nullptr;
  QLabel *programUserName_ = nullptr;
  QTabWidget *pages_ = nullptr;
  QWidget *triggerLockPage_ = nullptr;
  std::array<QLineEdit *, Machine::kTriggerCount> inputName_{};
  std::array<QComboBox *, Machine::kTriggerCount> triggerInput_{};
  std::array<QLineEdit *, Machine::kTriggerCount> triggerFilter_{};
  std::array<QLineEdit *, Machine::kTriggerCount> triggerHold_{};
  QLineEdit *flushTime_ = nullptr;
  // Keyboard page, by KeyBit index 0..7.
  std::array<QCheckBox *, Machine::kKeyCount> keyActive_{};
  std::array<QAbstractButton *, Machine::kKeyCount> keyDefault_{};
  QCheckBox *keyNoProgramActive_ = nullptr;
  QRadioButton *keyNoDefaultProgram_ = nullptr;
  std::array<QLabel *, Machine::kTriggerCount> lockInputName_{};
  std::array<QCheckBox *, Machine::kTriggerCount> keyLock_{};
  QComboBox *keyboardLockInput_ = nullptr;
  QComboBox *resetInput_ = nullptr;
  QLineEdit *resetDelay_ = nullptr;
  QCheckBox *resetFallingEdge_ = nullptr;
  QComboBox *protocolTypeBox_ = nullptr;
  int unlistedProtocolCode_ = -1;  // the shown machine's type code that the list lacks
  QLineEdit *highVolumeAdjust_ = nullptr, *lowVolumeAdjust_ = nullptr, *maxWeigthEdit_ = nullptr;
  QLabel *highVolumeAdjustLabel_ = nullptr, *lowVolumeAdjustLabel_ = nullptr, *maxWeigthLabel_ = nullptr;
  std::array<QLabel *, Machine::kTriggerCount> triggerLockName_{};
  std::array<std::array<QCheckBox *, Machine::kTriggerCount>, Machine::kTriggerCount> triggerLock_{};  // [c - 1][r - 1]
  TVerticalTextImage *verticalText_ = nullptr;
  // Groups whose entry moves the focus to their first control.
  QHash<QWidget *, QWidget *> groupFirst_;
  TCopyForm *copyForm_ = nullptr;
  QFont numericEditFont_;  // the numeric edits' width, measured in this font
  int numericEditWidth_ = -1;
  int copyFormProgram_ = 0;  // the program selected when the editor was built
};
