#pragma once
// The report and log windows of the main window: the data log view (F4),
// the error log view (F6) and File ▸ Export, with their menu items.
class TMainForm;

// Wires "Data log", "Error log" and "Export"; called once from the main
// window's constructor. Each view (and the data log's chart) is built when it
// is first opened: it reads the image, the pump names and the access level
// then and follows them from there.
void SetUpLogWindows(TMainForm *main);
