#pragma once
// The service report on paper: the core's content laid out on A4 or Letter
// pages with a header (title, serial number, date) and a footer (page n of
// m) on every page, tables that repeat their header row where they break,
// and the consumption charts drawn by Qt Charts as vector graphics.
//
// Drawing needs a QApplication (the charts are graphics items); it never
// needs a display: the command line runs it on the "offscreen" platform.
#include <QByteArray>
#include <QPageSize>
#include <QString>

#include "report/ServiceReport.h"

class QPagedPaintDevice;

// Page size and the report's margins on a PDF writer or a printer.
void SetUpReportPage(QPagedPaintDevice &device, QPageSize::PageSizeId paper);

// Paints every page on `device` (a QPdfWriter or a QPrinter whose page is
// set up); returns the number of pages, 0 when the device cannot be painted.
int PaintServiceReport(const ServiceReport &report, QPagedPaintDevice &device);

// The report as a PDF document with its fonts embedded; empty on failure.
QByteArray ServiceReportPdf(const ServiceReport &report, QPageSize::PageSizeId paper, const QString &creator);
