#pragma once
// The main window's diagnostics: the I/O test with the pump calibration.
class TMainForm;

// Creates the I/O test window and wires "I/O Test" (F10); the window closes
// at the port step of every command that uses the port.
void SetUpDiagnosticsWindows(TMainForm *main);
