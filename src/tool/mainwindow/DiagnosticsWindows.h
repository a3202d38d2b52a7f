#pragma once
// The main window's diagnostics: the I/O test with the pump calibration.
class TMainForm;

// Wires "I/O Test" (F10); the window is built when it is first opened and
// closes at the port step of every command that uses the port.
void SetUpDiagnosticsWindows(TMainForm *main);
