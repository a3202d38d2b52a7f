#pragma once
// The controller's error log region: the logged entries and the bits of the
// errors present now, as the error log view and `kt750 errors` list them.
#include <QString>
#include <QStringList>

#include "image/ControllerImage.h"

namespace ErrorLog {
constexpr int kErrorCount = 0x08;       // offsets in the region
constexpr int kKeyboardErrorBits = 0x09;
constexpr int kRecords = 0x20;
constexpr int kRecordSize = 6;
constexpr int kMaxListed = 120;
constexpr int kHighestCode = 93;
}  // namespace ErrorLog

// "Code=%2d  <text>" for a code; codes without a text (0 and above 93) get
// "Unknown error code.".
QString ErrorCodeLine(int code);
// The text of codes 1..93; an empty text for any other code.
QString ErrorText(int code);

// The logged entries: "Total number of errors:  N." and at most 120 entry
// lines.
QStringList ErrorLogListing(const ControllerImage &image);
// The current error state: "Current error state." and one numbered line per
// set bit, or "Currently no errors.".
QStringList CurrentErrorState(const ControllerImage &image);
// What the view shows after a successful clearing.
QStringList ClearedErrorLogListing();
// Empties the error log region (all 768 bytes zero).
void ClearLocalErrorLog(ControllerImage &image);
