// The editor's menu commands: "Check all Programs", the three clear commands
// and "Copy...".
#include <QComboBox>

#include "editing/CopyClear.h"
#include "editing/ProgramCheck.h"
#include "tool/app/MainForm.h"
#include "tool/editing/CopyForm.h"
#include "tool/editing/ProgramEditor.h"

using namespace Machine;

void TProgramEditor::CheckAllProgramsBtnClick() {
  const int m0 = main_.SelectedMachine;
  const int p0 = main_.SelectedProgram;
  if (m0 < 1 || m0 > 8 || p0 < 1 || p0 > kProgramCount) {
    main_.prompter().InternalError("MainCheck", __LINE__);
    return;
  }
  if (!CheckMachineData() || !CheckProgramData()) return;
  StoreMachineData();
  StoreProgramData();
  // Each machine and program is on the screen while it is checked.
  const auto visit = [this](int m, int p) {
    StoringScope storing(main_.Storing);
    if (p == 0) {
      main_.SelectedMachine = m;
      ShowMachineData();
    } else {
      main_.SelectedProgram = p;
      ShowProgramData();
    }
    UpdateSelectionButtons();
  };
  CheckAllMachines(main_.Image, m0, p0, [this](const QString &m) { return main_.prompter().WarningBox(m); },
                   visit);
  main_.SelectedMachine = m0;
  main_.SelectedProgram = p0;
  ShowBoth();
  UpdateSelectionButtons();
}

void TProgramEditor::ClearProgramBtnClick() {
  const int m = main_.SelectedMachine, p = main_.SelectedProgram;
  if (m < 1 || m > 8 || p < 1 || p > kProgramCount) {
    main_.prompter().InternalError("MainClear", __LINE__);
    return;
  }
  if (main_.prompter().Ask(Prompter::Icon::Warning, ClearText::kProgram, Prompter::Yes | Prompter::Abort) ==
      Prompter::Abort)
    return;
  MachineRecord(main_.Image, m).ClearProgram(p);
  {
    StoringScope storing(main_.Storing);
    ShowProgramData();
  }
  OnDataChange();
}

void TProgramEditor::ClearMachineProgramsBtnClick() {
  const int m = main_.SelectedMachine, p = main_.SelectedProgram;
  if (m < 1 || m > 8 || p < 1 || p > kProgramCount) {
    main_.prompter().InternalError("MainClear", __LINE__);
    return;
  }
  if (main_.prompter().Ask(Prompter::Icon::Warning, ClearText::kMachinePrograms,
                           Prompter::Yes | Prompter::Abort) == Prompter::Abort)
    return;
  ClearMachineData(main_.Image, m);
  ShowBoth();
  OnDataChange();
}

void TProgramEditor::ClearAllMachinesClick() {
  if (main_.prompter().Ask(Prompter::Icon::Warning, ClearText::kAllPrograms, Prompter::Yes | Prompter::Abort) ==
      Prompter::Abort)
    return;
  main_.Modified = false;  // confirmed above: no second question
  main_.NewImage();
}

void TProgramEditor::CopyBtnClick() {
  const int m = main_.SelectedMachine, p = main_.SelectedProgram;
  if (m < 1 || m > 8 || p < 1 || p > kProgramCount) {
    main_.prompter().InternalError("Copy", __LINE__);
    return;
  }
  copyForm_->Prepare();
  if (copyForm_->exec() != QDialog::Accepted) return;
  StoreMachineData();
  StoreProgramData();
  const bool programMode = copyForm_->ProgramMode();
  const CopyPlan plan = PlanCopy(programMode, m, copyForm_->SourceIndex(), copyForm_->DestIndex());
  switch (plan.outcome) {
    case CopyPlan::InternalError: main_.prompter().InternalError("Copy", __LINE__); return;
    case CopyPlan::Error: main_.prompter().Ask(Prompter::Icon::Error, plan.text, Prompter::Abort); return;
    case CopyPlan::Confirm: break;
  }
  if (!main_.prompter().ConfirmBox(plan.text)) return;
  const bool all = plan.targets.size() > 1;
  if (programMode) {
    ApplyCopy(main_.Image, true, m, plan);
    if (all ? p != plan.source : p == plan.targets.front()) {
      StoringScope storing(main_.Storing);
      ShowProgramData();
    }
    OnDataChange();  // the shown machine's programs changed
  } else {
    OnDataChange();
    ApplyCopy(main_.Image, false, m, plan);
    if (all ? m != plan.source : m == plan.targets.front()) ShowBoth();
  }
}
