#pragma once
// The main window's modem and traffic log windows: the modem dialog with the
// online label and "Disconnect" button, "Reset KT750", the log window and the
// file log, wired to their menu items.
class TMainForm;
class ToolLink;

// Builds the main window's link (port, simulator, transfer dialog) and wires
// its menu items; called once from the main window's constructor.
// "--simulator" among the program's arguments selects the built-in
// controller.
ToolLink *SetUpLink(TMainForm *main);

// Wires the windows' items; called once from the main window's constructor
// after its link and its central widget exist. Each window ("ModemForm",
// "DebugForm", "FileLogForm") is built when it is first opened.
void SetUpLinkWindows(TMainForm *main);
