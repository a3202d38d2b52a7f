#pragma once
// The maker's windows of the "Kestrel" menu: the raw memory editor
// "EEPROM" and the commissioning window "Kestrel system setup".
class TMainForm;

// Wires their items; called once from the main window's constructor after
// its link exists. Each window is built when it is first opened.
void SetUpMakerWindows(TMainForm *main);
