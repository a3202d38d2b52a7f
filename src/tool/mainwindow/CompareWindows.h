#pragma once
// The compare window and its two menu items: File ▸ "Compare with file..."
// and Controller ▸ "Compare with controller".
class TMainForm;
class TCompareForm;

// Creates the window and wires both items; called once from the main
// window's constructor, after the link.
TCompareForm *SetUpCompareWindows(TMainForm *main);
