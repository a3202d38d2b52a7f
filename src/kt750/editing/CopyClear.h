#pragma once
// Copying programs and machine records, and what the copy dialog's choices
// mean. Copies move whole blocks byte for byte, checksums included, so a
// copied block is valid wherever it lands.
#include <QString>
#include <vector>

#include "image/ControllerImage.h"

void CopyProgram(ControllerImage &image, int machine, int source, int dest);
void CopyMachine(ControllerImage &image, int source, int dest);

// The confirmations of the clear commands (warning icon, Yes and Abort).
namespace ClearText {
constexpr const char *kProgram = "Clear this Program.\n\nAre you sure?";
constexpr const char *kMachinePrograms = "Clear all Programs for this Machine.\n\nAre you sure?";
constexpr const char *kAllPrograms = "Clear all Programs for all Machines!\n\nAre you sure?";
}  // namespace ClearText

// What the copy dialog asks for, judged before anything is copied.
struct CopyPlan {
  enum Outcome { InternalError, Error, Confirm };
  Outcome outcome = InternalError;
  QString text;              // the error or the confirmation
  int source = 0;            // program 1..4 or machine 1..8
  std::vector<int> targets;  // programs or machines written, in order
};

// programMode: copy a program within `machine`; else whole machines.
// sourceIndex and destIndex are the lists' selections (-1 none); the last
// destination entry is "All".
CopyPlan PlanCopy(bool programMode, int machine, int sourceIndex, int destIndex);
// Carries out a confirmed plan.
void ApplyCopy(ControllerImage &image, bool programMode, int machine, const CopyPlan &plan);
