#pragma once
// The main window's system windows: the system setup editor (F12), the
// login with its start-up timer, About, and the access levels applied to
// the main window's items.
class QWidget;
class TMainForm;

// Creates the windows and wires their menu items; called once from the main
// window's constructor, before the main window's own reaction to a replaced
// image is connected (the system setup editor refills first).
void SetUpSystemWindows(TMainForm *main);
// Starts the main window's LogonTimer: the login window shows 1,000 ms later.
void StartLogonTimer(TMainForm *main);
// Shows or hides every menu item, menu and control under root that the
// access levels decide on (by objectName), leaving out the tool windows
// under root (each follows the level itself). Windows with such controls
// call it when the workspace's AccessLevelChanged arrives.
void ApplyAccessLevel(QWidget *root, int level);
