#pragma once
// File ▸ Print report... and File ▸ Export report as PDF...: the service
// report of the image on screen, after the editors' checks and stores, for
// the months chosen in the report dialog.
#include <QDate>
#include <QPageSize>

class TMainForm;
class TServiceReportForm;
class QPrinter;

// Wires both menu items; called once from the main window's constructor.
// The report dialog ("ServiceReportForm") is built when it is first needed.
void SetUpReportWindows(TMainForm *main);

// The two commands (the menu items call them with today's date).
void PrintReportBtnClick(TMainForm *main, TServiceReportForm *form, const QDate &today);
void ExportReportBtnClick(TMainForm *main, TServiceReportForm *form, const QDate &today);
