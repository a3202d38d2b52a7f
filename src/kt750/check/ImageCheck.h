#pragma once
// The controller image's integrity rules, checked when an image file is loaded.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "image/ControllerImage.h"

struct ImageRuleResult {
  bool passed;
  QString message;  // shown when the rule fails
};

// Every rule in check order: header, system setup block, then per machine
// tool setup, configuration and programs 1..4.
std::vector<ImageRuleResult> ImageRules(const ControllerImage &image);

// Runs the rules in order; at each failure calls errorBox(message), which
// returns true to stop (Abort) or false to go on (Ignore). True when the
// image may be taken.
bool CheckImage(const ControllerImage &image, const std::function<bool(const QString &)> &errorBox);

// Resets the image to a new image: zeros, the header magic, the system
// defaults, machines 1 to 8 cleared in order, an empty data log.
void ResetImage(ControllerImage &image);

// The consistency check of a whole image, as it stands before a write to a
// controller: the message of every failed integrity rule, then every warning
// of the "Check all Programs" sweep (each ignored, so the sweep goes on).
QStringList ImageConsistencyWarnings(const ControllerImage &image);
