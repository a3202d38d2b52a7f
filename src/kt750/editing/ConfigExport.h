#pragma once
// The configuration export: the whole configuration held in the image as a
// semicolon-separated text report (fixed-width right-aligned columns, CR LF
// line ends, texts as their stored bytes).
#include <QByteArray>
#include <QDate>
#include <QString>

#include "image/ControllerImage.h"

// The serial text of the report and of the proposed file name: the image's
// serial number when the software version is not 0.0, else "New".
QByteArray ConfigurationExportSerial(const ControllerImage &image);
// The proposed file name without directory: "<serial>_Setup_YYYY-MM-DD.txt".
QString ConfigurationExportFileName(const ControllerImage &image, const QDate &today);
// The report. Reads the image only; `today` is the report's date.
QByteArray ConfigurationExport(const ControllerImage &image, const QDate &today);
