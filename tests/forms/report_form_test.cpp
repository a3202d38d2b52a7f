// File ▸ Print report... and File ▸ Export report as PDF...: the report
// dialog's months and paper, the PDF written where the technician chose,
// the print preview's pages, and nothing written when the dialog is
// cancelled.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "logs/PeriodYears.h"
#include "sim/lib/MainUnit.h"
#include "support/ScriptedPrompter.h"
#include "support/WaitUntil.h"
#include "tool/mainwindow/MainForm.h"
#include "tool/mainwindow/ReportWindows.h"
#include "tool/report/ServiceReportForm.h"

namespace {
// The image is filled as on 2026-12-13, with period years fixed to 2026. This makes the report's
// month lists and the file name preset the same on every run.
class ReportFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ControllerImage image;
    MainUnit::FillDefaultMemory(image, QDate(2026, 12, 13));
    FixPeriodYears(image, 2026);
    // Replaced with an empty path, so the image has no file beside which to place the export.
    main.Work().ReplaceImage(image, QString());
    // Lets the main window react to the new image before the report form is fetched.
    QApplication::processEvents();
    form = qobject_cast<TServiceReportForm *>(main.Window("ServiceReportForm"));
    ASSERT_NE(form, nullptr);
  }
  // Runs `answer` on the report dialog once it is open (it is modal).
  void OnDialog(std::function<void()> answer) {
    // Queued before the click function opens the dialog modally, so it runs inside the dialog's
    // event loop. A failed ASSERT here leaves only this lambda, not the test.
    QTimer::singleShot(0, form, [this, answer] {
      ASSERT_TRUE(WaitUntil([this] { return form->isVisible(); }, 5000));
      answer();
    });
  }
  ScriptedPrompter prompter;
  TMainForm main{&prompter};
  TServiceReportForm *form = nullptr;
  QTemporaryDir dir;
};
}  // namespace

TEST_F(ReportFormTest, ExportWritesThePdfOfTheChosenMonthsAndPaper) {
  QAction *item = main.Action("ExportReportBtn");
  ASSERT_TRUE(item && item->isEnabled());
  EXPECT_EQ(item->text(), "Export report as PDF...");
  const QString path = dir.filePath("report.pdf");
  prompter.AnswerFile(path);
  QStringList from, to;
  OnDialog([&] {
    from = QStringList{form->FromBox->currentText(), form->ToBox->currentText(), form->PaperBox->currentText()};
    // From after To cannot be chosen.
    form->FromBox->setCurrentIndex(form->ToBox->currentIndex());
    form->ToBox->setCurrentIndex(form->FromBox->currentIndex() - 1);
    to << form->RangeNote->text() << (form->OKBtn->isEnabled() ? "enabled" : "disabled");
    // To is set back to equal From, so a single month is chosen before OK.
    form->ToBox->setCurrentIndex(form->FromBox->currentIndex());
    form->PaperBox->setCurrentText("Letter");
    form->OKBtn->click();
  });
  ExportReportBtnClick(&main, form, QDate(2026, 12, 13));
  EXPECT_EQ(from, (QStringList{"Jan - 2026", "Dec - 2026", "A4"}));  // the last twelve months
  EXPECT_EQ(to, (QStringList{"From is after To: no months selected.", "disabled"}));
  ASSERT_EQ(prompter.saveDialogs.size(), 1u);
  EXPECT_EQ(prompter.saveDialogs[0].title, "Export service report");
  // The preset joins the serial number and the date. With no current file it has no directory;
  // compare the second test.
  EXPECT_EQ(prompter.saveDialogs[0].preset, "K750417_Report_2026-12-13.pdf");
  EXPECT_EQ(prompter.saveDialogs[0].defaultExtension, "pdf");
  QFile pdf(path);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF-"));
  // Letter paper is 612 by 792 PDF points. The pattern also accepts the sizes written with
  // decimals.
  EXPECT_TRUE(QString::fromLatin1(bytes).contains(QRegularExpression("/MediaBox \\[0 0 612(\\.0+)? 792(\\.0+)?\\]")))
      << "Letter";
  EXPECT_TRUE(prompter.shown.empty()) << prompter.Texts().join("; ").toStdString();
  // Exporting a report does not mark the work as modified.
  EXPECT_FALSE(main.Work().Modified());
}

TEST_F(ReportFormTest, CancelAsksForNoFileAndAnEmptyLogStillGivesAReport) {
  OnDialog([&] { form->CancelBtn->click(); });
  ExportReportBtnClick(&main, form, QDate(2026, 12, 13));
  EXPECT_TRUE(prompter.saveDialogs.empty());

  ControllerImage image = main.Work().Image();
  // Sets all 24 data log periods to `0xFF`. The dialog's note below shows it then reads the log as
  // empty.
  for (int s = 0; s < 24; ++s) image.Fill(Region::DataLogPeriodOffset(s), 4, 0xFF);
  main.Work().ReplaceImage(image, dir.filePath("plant.kt7"));
  // Sets the current file as a load would, so the preset in the save dialog takes the file's
  // directory.
  main.Work().SetCurrentFile(dir.filePath("plant.kt7"));  // as after File > Load
  const QString path = dir.filePath("empty.pdf");
  prompter.AnswerFile(path);
  QStringList seen;
  OnDialog([&] {
    seen << form->RangeNote->text() << (form->FromBox->isEnabled() ? "months" : "no months")
         << (form->OKBtn->isEnabled() ? "OK" : "no OK");
    form->OKBtn->click();
  });
  ExportReportBtnClick(&main, form, QDate(2026, 12, 13));
  // With an empty log the month boxes are disabled, but OK stays enabled and a report is still
  // written.
  EXPECT_EQ(seen, (QStringList{"The data log is empty.", "no months", "OK"}));
  ASSERT_EQ(prompter.saveDialogs.size(), 1u);
  EXPECT_EQ(prompter.saveDialogs[0].preset, dir.filePath("K750417_Report_2026-12-13.pdf"));  // beside the image file
  EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ReportFormTest, PrintShowsThePagesInThePreview) {
  QAction *item = main.Action("PrintReportBtn");
  ASSERT_TRUE(item && item->isEnabled());
  EXPECT_EQ(item->text(), "Print report...");
  int pages = 0;
  QString title;
  OnDialog([&] {
    form->OKBtn->click();
    // Queued after OK, so it waits up to ten seconds for the preview to become the modal widget.
    QTimer::singleShot(0, &main, [&] {
      QPrintPreviewDialog *preview = nullptr;
      ASSERT_TRUE(WaitUntil(
          [&] { return (preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) != nullptr; },
          10000));
      auto *view = preview->findChild<QPrintPreviewWidget *>();
      ASSERT_NE(view, nullptr);
      // The wait's result is not checked. `pageCount` is read afterwards and the page bounds below
      // catch a preview that never filled.
      WaitUntil([&] { return view->pageCount() > 0; }, 10000);
      pages = view->pageCount();
      title = preview->windowTitle();
      preview->reject();
    });
  });
  PrintReportBtnClick(&main, form, QDate(2026, 12, 13));
  EXPECT_GE(pages, 2);
  // Six washers with four programs each fill between two and ten pages.
  EXPECT_LE(pages, 10);  // six washers with four programs each
  EXPECT_EQ(title, "Nordvask - Print report");
  EXPECT_TRUE(prompter.shown.empty()) << prompter.Texts().join("; ").toStdString();
}
