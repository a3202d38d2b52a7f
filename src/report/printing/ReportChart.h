#pragma once
// One chart of the report drawn by Qt Charts straight into a painter, so a
// PDF or a printer receives vectors and text, not a picture.
#include <QRectF>
#include <QSizeF>

#include "report/ServiceReport.h"

class QPainter;

// Draws `chart` into `target` (the painter's units). `points` is the
// chart's size in points, the units its fonts and pens are given in.
void PaintReportChart(QPainter &painter, const ReportChart &chart, const QRectF &target, const QSizeF &points);
