#pragma once
// The consistency rules of the program editor. They judge what the controls
// show (a MachineView and a ProgramView), not the image: settings that cannot
// work on the controller draw a warning, and the user either stops or ignores
// it and the check goes on with the next rule.
#include <QString>
#include <QStringList>
#include <functional>

#include "editing/EditorView.h"

// Shows one warning; returns true when the user stops (Abort or closing the
// box), false on Ignore. The window passes Prompter::WarningBox.
using WarningAsk = std::function<bool(const QString &message)>;

// CheckMachineData: triggers, locks, reset and keyboard of the shown machine.
bool CheckMachineData(int machine, const MachineView &view, const WarningAsk &ask);

// CheckProgramData: the eight steps of the shown program. `programName` is the
// caption of the program's button; `delayUnit` the seconds per delay unit.
// A volume or delay above 250 whose warning is ignored is set to "250" in
// `program`, and the check goes on with 250.
bool CheckProgramData(int machine, const QString &programName, int delayUnit,
                      const MachineView &view, ProgramView &program, const WarningAsk &ask);

// The machines and programs visited by CheckAllPrograms, for a caller that
// shows each of them while it is checked. program 0: the machine itself.
using CheckVisit = std::function<void(int machine, int program)>;

// The second half of "Check all Programs": machines 1..8 and their programs
// as stored in the image, each shown as the editor would show it. Machine m0
// and its program p0, which the caller checked on the screen, are skipped.
// Returns false at the first stop.
bool CheckAllMachines(const ControllerImage &image, int m0, int p0, const WarningAsk &ask,
                      const CheckVisit &visit = {});

