#pragma once
// The maker's windows of the "Kestrel" menu: the raw memory editor
// "EEPROM" and the commissioning window "Kestrel system setup".
class TMainForm;

// Creates the windows and wires their items; called once from the main
// window's constructor after its link exists.
void SetUpMakerWindows(TMainForm *main);
