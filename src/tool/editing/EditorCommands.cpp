// The editor's menu commands: "Check all Programs", the three clear commands
// and "Copy...".
#include <QComboBox>

#include "editing/CopyClear.h"
#include "editing/ProgramCheck.h"
#include "tool/app/Workspace.h"
#include "tool/editing/CopyForm.h"
#include "tool/editing/ProgramEditor.h"

using namespace Machine;

// Checks the shown machine and program first and stores them, so the walk over every machine
// starts from an image that holds the screen's edits. A failed check returns with nothing stored.
// At the end the selection is set back to m0/p0 and both halves are shown again.
void TProgramEditor::CheckAllProgramsBtnClick() {
  const int m0 = work_.SelectedMachine();
  const int p0 = work_.SelectedProgram();
  if (m0 < 1 || m0 > Region::kMachineCount || p0 < 1 || p0 > kProgramCount) {
    work_.prompter().InternalError("MainCheck", __LINE__);
    return;
  }
  if (!CheckMachineData() || !CheckProgramData()) return;
  StoreMachineData();
  StoreProgramData();
  // Each machine and program is on the screen while it is checked.
  const auto visit = [this](int m, int p) {
    // The controls are refilled inside the scope, which is the state in which OnDataChange returns
    // without stamping, so showing a record does not count as an edit.
    Workspace::StoringScope storing(work_);
    // A p of 0 asks for machine m to be shown. Any other p shows that program of the machine
    // already selected.
    if (p == 0) {
      work_.SetSelectedMachine(m);
      ShowMachineData();
    } else {
      work_.SetSelectedProgram(p);
      ShowProgramData();
    }
    UpdateSelectionButtons();
  };
  CheckAllMachines(work_.Image(), m0, p0, [this](const QString &m) { return work_.prompter().WarningBox(m); },
                   visit);
  work_.SetSelectedMachine(m0);
  work_.SetSelectedProgram(p0);
  ShowBoth();
  UpdateSelectionButtons();
}

void TProgramEditor::ClearProgramBtnClick() {
  const int m = work_.SelectedMachine(), p = work_.SelectedProgram();
  if (m < 1 || m > Region::kMachineCount || p < 1 || p > kProgramCount) {
    work_.prompter().InternalError("MainClear", __LINE__);
    return;
  }
  // Only the Abort answer stops. Otherwise the program is cleared inside ChangeImage, whose lambda
  // returns true.
  if (work_.prompter().Ask(Prompter::Icon::Warning, ClearText::kProgram, Prompter::Yes | Prompter::Abort) ==
      Prompter::Abort)
    return;
  work_.ChangeImage("Clear", [&](ControllerImage &image) {
    MachineRecord(image, m).ClearProgram(p);
    {
      Workspace::StoringScope storing(work_);
      ShowProgramData();
    }
    OnDataChange();  // the change stamp is part of the step
    return true;
  });
}

void TProgramEditor::ClearMachineProgramsBtnClick() {
  const int m = work_.SelectedMachine(), p = work_.SelectedProgram();
  if (m < 1 || m > Region::kMachineCount || p < 1 || p > kProgramCount) {
    work_.prompter().InternalError("MainClear", __LINE__);
    return;
  }
  if (work_.prompter().Ask(Prompter::Icon::Warning, ClearText::kMachinePrograms,
                           Prompter::Yes | Prompter::Abort) == Prompter::Abort)
    return;
  work_.ChangeImage("Clear", [&](ControllerImage &image) {
    // ShowBoth holds its own StoringScope, so the refill is not stamped. OnDataChange then stamps
    // once.
    ClearMachineData(image, m);
    ShowBoth();
    OnDataChange();
    return true;
  });
}

void TProgramEditor::ClearAllMachinesClick() {
  if (work_.prompter().Ask(Prompter::Icon::Warning, ClearText::kAllPrograms, Prompter::Yes | Prompter::Abort) ==
      Prompter::Abort)
    return;
  work_.SetModified(false);  // confirmed above: no second question
  work_.NewImage("Clear");
}

void TProgramEditor::CopyBtnClick() {
  const int m = work_.SelectedMachine(), p = work_.SelectedProgram();
  if (m < 1 || m > Region::kMachineCount || p < 1 || p > kProgramCount) {
    work_.prompter().InternalError("Copy", __LINE__);
    return;
  }
  // The form is built on first use and keeps its mode and lists between uses. Prepare sets its
  // caption and placement before each showing.
  TCopyForm *copyForm = CopyForm();
  copyForm->Prepare();
  if (copyForm->exec() != QDialog::Accepted) return;
  // The edits before the copy are a step of their own.
  work_.StoreEdits([this] {
    StoreMachineData();
    StoreProgramData();
  });
  const bool programMode = copyForm->ProgramMode();
  // PlanCopy turns the form's mode, source and destination into an outcome, a text and a target
  // list. Only Confirm goes on, and the user can still refuse at the confirm box.
  const CopyPlan plan = PlanCopy(programMode, m, copyForm->SourceIndex(), copyForm->DestIndex());
  switch (plan.outcome) {
    case CopyPlan::InternalError: work_.prompter().InternalError("Copy", __LINE__); return;
    case CopyPlan::Error: work_.prompter().Ask(Prompter::Icon::Error, plan.text, Prompter::Abort); return;
    case CopyPlan::Confirm: break;
  }
  if (!work_.prompter().ConfirmBox(plan.text)) return;
  // More than one target means the destination was All.
  const bool all = plan.targets.size() > 1;
  work_.ChangeImage("Copy", [&](ControllerImage &image) {
    if (programMode) {
      ApplyCopy(image, true, m, plan);
      // The shown program is refilled only when the copy may have written it. With All, that is
      // whenever it is not the source (p=2, source 5: refilled). With one target, it is only when
      // it is that target.
      if (all ? p != plan.source : p == plan.targets.front()) {
        Workspace::StoringScope storing(work_);
        ShowProgramData();
      }
      OnDataChange();  // the shown machine's programs changed
    } else {
      // The stamp is written before the copy. When the shown machine is a target, ShowBoth then
      // refills the change labels from the copied record.
      OnDataChange();
      ApplyCopy(image, false, m, plan);
      if (all ? m != plan.source : m == plan.targets.front()) ShowBoth();
    }
    return true;
  });
}
