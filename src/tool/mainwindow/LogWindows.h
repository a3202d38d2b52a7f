#pragma once
// The report and log windows of the main window: the data log view (F4),
// the error log view (F6) and File ▸ Export, with their menu items.
class TMainForm;
class TDataLogForm;
class TErrorLogForm;

struct LogWindows {
  TDataLogForm *dataLog = nullptr;
  TErrorLogForm *errorLog = nullptr;
};

// Creates both views and wires "Data log", "Error log" and "Export"; called
// once from the main window's constructor, before it connects its own
// reaction to a replaced image.
LogWindows SetUpLogWindows(TMainForm *main);
