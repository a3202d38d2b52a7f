#pragma once
// The main window's diagnostics: the I/O test with the pump calibration.
class TMainForm;

// Wires "I/O Test" (F10); the window is built when it is first opened. The items that
// need the port or the system setup for themselves ("System setup", the
// transfers, "Data log") close the window first, so this runs before the
// other windows wire those items.
void SetUpDiagnosticsWindows(TMainForm *main);
