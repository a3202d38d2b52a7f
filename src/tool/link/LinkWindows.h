#pragma once
// The main window's modem and traffic log windows: the modem dialog with the
// online label and "Disconnect" button, "Reset KT750", the log window and the
// file log, wired to their menu items.
class TMainForm;

// Creates the windows and wires their items; called once from the main
// window's constructor after its link and its central widget exist.
void SetUpLinkWindows(TMainForm *main);
