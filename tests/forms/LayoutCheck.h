#pragma once
// The layout check every window's test runs: each visible caption (label,
// button, group title, combo box item, tab, vertical heading) and each
// short edit has the room its text needs.
#include <QStringList>

class QWidget;

// The controls under root whose caption is cut off, one line each.
QStringList ClippedCaptions(QWidget *root);
