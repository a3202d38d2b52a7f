#pragma once
// What the built-in controller has lived through: machines wired to their
// washers (trigger inputs and names that differ from washer to washer), an
// error log of the last months and 24 months of data log, so that the views
// and the reports have something worth looking at on first start.
#include <QDate>

#include "image/ControllerImage.h"

// Trigger inputs and names of the machines (tool setup blocks resealed).
void FillSimulatedMachines(ControllerImage &memory);
// The error log region: entries of the last months, their count and the
// errors present now (soap 3 low, trigger module 7 missing).
void FillSimulatedErrorLog(ControllerImage &memory, const QDate &today);
// 24 months of data log ending in the month of `today`, each month in the
// slot after the month before (a ring), years modulo 4 as the controller
// keeps them.
void FillSimulatedDataLog(ControllerImage &memory, const QDate &today);
