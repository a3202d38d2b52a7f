#pragma once
// The plant archive in the tool: the snapshots every read, write and compare
// keeps, the backup read before each write, and Controller > "Plant
// history..." with its window.
class TMainForm;
class TCompareForm;
class ToolArchive;

// Creates the archive and the history window and wires the item; called
// once from the main window's constructor, after the link and the compare
// window.
ToolArchive *SetUpArchiveWindows(TMainForm *main, TCompareForm *compare);
