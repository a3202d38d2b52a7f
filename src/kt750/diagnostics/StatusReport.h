#pragma once
// A status reply as text, one line per indicator or output in the order of
// the I/O test window's groups: "Caption: value" with the window's caption
// and the window's text for the value, " (driver warning)" after an output
// whose driver reports one.
#include <QStringList>

#include "diagnostics/IOStatus.h"

// pumpNames: five names (fewer are completed with "Pump n");
// flowMeterCount: FlowMeterCount, or -1 when it is not known.
QStringList StatusReportLines(const StatusReply &reply, const QStringList &pumpNames, int flowMeterCount);
