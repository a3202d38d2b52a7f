#pragma once
// File ▸ Export: the configuration export of the image, after the editors'
// checks and stores.
class Workspace;
class QDate;

// Checks and stores the editors, asks for the file (proposed in the
// directory of CurrentFile) and writes the report through a temporary file.
// A stopped check or a cancelled dialog end silently; a file that cannot be
// written is reported with the system's reason. Neither Modified nor
// CurrentFile change.
void ExportBtnClick(Workspace &work, const QDate &today);
