/*
 * Builds the service report of the image on screen and either shows it in a print preview or
 * writes it as a PDF. Both commands share Prepare: the editors' checks and stores, the modal
 * report dialog, then BuildServiceReport with the date, the trimmed user name and a line saying
 * where the image came from. SetUpReportWindows builds the dialog lazily and passes today's date.
 */
#include "tool/mainwindow/ReportWindows.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "image/ImageFile.h"
#include "printing/ServiceReportPages.h"
#include "report/ServiceReport.h"
#include "app/ProgramInfo.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/link/ToolLink.h"
#include "tool/report/ServiceReportForm.h"

namespace {
// Where the image on screen came from, as far as the tool knows: its file,
// or the controller it was read from.
QString Connection(TMainForm *main) {
  Workspace &work = main->Work();
  // A loaded file comes first: a current file of /data/site.img gives "Image file site.img".
  if (!work.CurrentFile().isEmpty()) return "Image file " + QFileInfo(work.CurrentFile()).fileName();
  // Reached only without a file; zero major and minor software bytes give an empty connection
  // text.
  if (work.Image().Byte(Region::kSoftwareMajor) == 0 && work.Image().Byte(Region::kSoftwareMinor) == 0)
    return QString();  // a new image
  if (main->Link() && main->Link()->SimulatorActive()) return "Read from the built-in controller (simulator)";
  // For example, a chosen port name is appended to "Read from the controller on ".
  return "Read from the controller on " + main->ComPort();
}

// The editors' checks and stores, then the report dialog: false when a check
// stops or the dialog is cancelled.
bool Prepare(TMainForm *main, TServiceReportForm *form, const QDate &today, ServiceReport &report) {
  Workspace &work = main->Work();
  // StoreEditors runs only after every check passes, and before the data log periods are scanned
  // from the image.
  if (!work.CheckEditors()) return false;
  work.StoreEditors();
  form->Prepare(ScanDataLogPeriods(work.Image()));
  form->adjustSize();
  PlaceToolWindow(form, work);
  // Any result other than Accepted leaves report untouched; it is assigned only on success.
  if (form->exec() != QDialog::Accepted) return false;
  ServiceReportOptions options;
  options.date = today;
  options.user = work.UserName().trimmed();
  options.connection = Connection(main);
  options.range = form->Range();
  report = BuildServiceReport(work.Image(), options);
  return true;
}
}  // namespace

void PrintReportBtnClick(TMainForm *main, TServiceReportForm *form, const QDate &today) {
  ServiceReport report;
  if (!Prepare(main, form, today, report)) return;
  QPrinter printer(QPrinter::HighResolution);
  SetUpReportPage(printer, form->Paper());
  // The print job is named by the report's title and serial, joined by a space.
  printer.setDocName(report.title + " " + report.serial);
  QPrintPreviewDialog preview(&printer, main);
  preview.setObjectName("ReportPreview");
  preview.setWindowTitle("Nordvask - Print report");
  // The report is captured by reference; it lives in this function until exec returns and the
  // preview is destroyed.
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&report](QPrinter *p) { PaintServiceReport(report, *p); });
  preview.exec();
}

void ExportReportBtnClick(TMainForm *main, TServiceReportForm *form, const QDate &today) {
  ServiceReport report;
  if (!Prepare(main, form, today, report)) return;
  Workspace &work = main->Work();
  const QString name = ServiceReportFileName(work.Image(), today);
  // With no current file the dialog offers only the report file name; otherwise that name in the
  // image file's folder.
  const QString preset = work.CurrentFile().isEmpty() ? name : QDir(QFileInfo(work.CurrentFile()).path()).filePath(name);
  Prompter::FileDialog dialog{"Export service report", preset, "PDF document (*.pdf)|*.pdf|Any file (*.*)|*.*", "pdf",
                              true};
  const QString path = work.prompter().SaveFileName(dialog);
  // An empty path means the dialog was cancelled, so nothing is drawn or written.
  if (path.isEmpty()) return;
  const QByteArray pdf = ServiceReportPdf(report, form->Paper(), "kt750-tool " + PackageVersion());
  QString error;
  // An empty PDF is reported as a drawing failure; otherwise only a failed write shows the error
  // text it filled in.
  if (pdf.isEmpty())
    work.prompter().FailureBox(path + ": the report could not be drawn.");
  else if (!WriteFileAtomically(path, pdf, &error))
    work.prompter().FailureBox(error);
}

void SetUpReportWindows(TMainForm *main) {
  main->AddLazyWindow("ServiceReportForm", [main] { return new TServiceReportForm(main); });
  // The lookup runs each time an item is chosen, so the dialog is built on first use.
  const auto form = [main] { return static_cast<TServiceReportForm *>(main->Window("ServiceReportForm")); };
  main->WireItem(main->Menu().printReport, main,
                 [main, form] { PrintReportBtnClick(main, form(), QDate::currentDate()); });
  main->WireItem(main->Menu().exportReport, main,
                 [main, form] { ExportReportBtnClick(main, form(), QDate::currentDate()); });
}
