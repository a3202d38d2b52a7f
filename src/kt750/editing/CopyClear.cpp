/*
 * Copies programs or whole machine records inside the image, and turns the copy dialog's list
 * selections into a CopyPlan. PlanCopy only checks and describes; ApplyCopy then carries out a
 * plan whose outcome is Confirm, one target at a time, through CopyProgram or CopyMachine.
 */
#include "editing/CopyClear.h"

#include "editing/MachineRecord.h"

using namespace Machine;

void CopyProgram(ControllerImage &image, int machine, int source, int dest) {
  const bool ok = machine >= 1 && machine <= Region::kMachineCount && source >= 1 &&
                  source <= kProgramCount && dest >= 1 && dest <= kProgramCount;
  if (!ok || source == dest) return;
  const int base = Region::MachineOffset(machine);
  // CopyFrom reads from this snapshot, so the source bytes are those from before any write to the
  // image.
  const ControllerImage copy = image;
  image.CopyFrom(base + ProgramOffset(dest), copy, base + ProgramOffset(source), kProgramSize);
}

void CopyMachine(ControllerImage &image, int source, int dest) {
  const auto valid = [](int m) { return m >= 1 && m <= Region::kMachineCount; };
  if (!valid(source) || !valid(dest) || source == dest) return;
  const ControllerImage copy = image;
  image.CopyFrom(Region::MachineOffset(dest), copy, Region::MachineOffset(source), Region::kMachineSize);
}

CopyPlan PlanCopy(bool programMode, int machine, int sourceIndex, int destIndex) {
  CopyPlan plan;
  const int n = programMode ? kProgramCount : Region::kMachineCount;
  // Selections outside the lists leave the default plan, InternalError with no text. destIndex
  // equal to n is the trailing "All" entry.
  if (sourceIndex < 0 || sourceIndex >= n || destIndex > n) return plan;  // InternalError
  if (destIndex < 0) {
    plan.outcome = CopyPlan::Error;
    plan.text = "No destination selected.";
    return plan;
  }
  if (sourceIndex == destIndex) {
    plan.outcome = CopyPlan::Error;
    plan.text = "Same selection for source and destination.";
    return plan;
  }
  plan.outcome = CopyPlan::Confirm;
  plan.source = sourceIndex + 1;
  // With "All", every entry except the source becomes a target. For example, four programs with
  // source 2 give targets 1, 3, 4.
  const bool all = destIndex == n;
  for (int t = 1; t <= n; ++t)
    if (t != plan.source && (all || t == destIndex + 1)) plan.targets.push_back(t);
  const QByteArray source = kProgramNames[plan.source - 1 < kProgramCount ? plan.source - 1 : 0];
  if (programMode && all) {
    plan.text = QString::asprintf("Machine %d: Copy Program: '%s' to all other Programs.\n\nAre you sure?",
                                  machine, source.constData());
  } else if (programMode) {
    plan.text = QString::asprintf("Machine %d: Copy program '%s' to '%s'.\n\nAre you sure?", machine,
                                  source.constData(), kProgramNames[destIndex]);
  } else if (all) {
    plan.text = QString::asprintf("Copy all Programs from Machine %d to all other Machines.\n\nAre you sure?",
                                  plan.source);
  } else {
    plan.text = QString::asprintf("Copy all Programs from Machine %d to Machine %d.\n\nAre you sure?",
                                  plan.source, destIndex + 1);
  }
  return plan;
}

void ApplyCopy(ControllerImage &image, bool programMode, int machine, const CopyPlan &plan) {
  if (plan.outcome != CopyPlan::Confirm) return;
  // Every target is copied from the same source in the plan's order, so the result does not depend
  // on that order.
  for (int t : plan.targets) {
    if (programMode) CopyProgram(image, machine, plan.source, t);
    else CopyMachine(image, plan.source, t);
  }
}
