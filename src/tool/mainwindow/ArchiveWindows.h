#pragma once
// The plant archive in the tool: the snapshots every read, write and compare
// keeps, the backup read before each write, and Controller > "Plant
// history..." with its window.
class QAction;
class TMainForm;
class ToolArchive;

// Creates the archive and wires the item, which follows
// `compareWithController` in the Controller menu; called once from the main
// window's constructor, after the link and the compare items. The history
// window is built when it is first opened.
ToolArchive *SetUpArchiveWindows(TMainForm *main, QAction *compareWithController);
