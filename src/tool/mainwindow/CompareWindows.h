#pragma once
// The compare window and its two menu items: File ▸ "Compare with file..."
// and Controller ▸ "Compare with controller".
class QAction;
class TMainForm;
class TCompareForm;

// Wires both items; called once from the main window's constructor, after
// the link. The window is built when it is first needed. Returns the
// "Compare with controller" item.
QAction *SetUpCompareWindows(TMainForm *main);
// The compare window, built first when needed.
TCompareForm *CompareWindow(TMainForm *main);
