// Copy plans and block copies of programs and machine records.
#include <gtest/gtest.h>

#include "editing/CopyClear.h"
#include "editing/MachineRecord.h"
#include "check/ImageCheck.h"

using namespace Machine;

// Table of PlanCopy cases with machine 6 as the current machine. Program mode takes zero-based
// program indices 0..3 and machine mode zero-based machine indices 0..7. A destination one past
// the last index (4 or 8) means all others. A destination of -1, or equal indices, gives an Error
// with text, while an out-of-range source gives an InternalError with empty text. Targets are
// one-based and leave out the source: machine index 4 to 8 lists machines 1..8 without 5.
TEST(CopyPlan, ErrorsConfirmationsAndTargets) {
  struct Case {
    bool programMode;
    int source, dest;
    CopyPlan::Outcome outcome;
    const char *text;
    std::vector<int> targets;
  } cases[] = {
      {true, 0, -1, CopyPlan::Error, "No destination selected.", {}},
      {true, 2, 2, CopyPlan::Error, "Same selection for source and destination.", {}},
      {false, 7, 7, CopyPlan::Error, "Same selection for source and destination.", {}},
      {true, -1, 1, CopyPlan::InternalError, "", {}},
      {true, 4, 1, CopyPlan::InternalError, "", {}},
      {false, 8, 1, CopyPlan::InternalError, "", {}},
      {true, 0, 2, CopyPlan::Confirm, "Machine 6: Copy program 'Color' to 'Wool'.\n\nAre you sure?", {3}},
      {true, 1, 4, CopyPlan::Confirm, "Machine 6: Copy Program: 'White' to all other Programs.\n\nAre you sure?",
       {1, 3, 4}},
      {false, 0, 2, CopyPlan::Confirm, "Copy all Programs from Machine 1 to Machine 3.\n\nAre you sure?", {3}},
      {false, 4, 8, CopyPlan::Confirm, "Copy all Programs from Machine 5 to all other Machines.\n\nAre you sure?",
       {1, 2, 3, 4, 6, 7, 8}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.programMode << " " << c.source << " " << c.dest);
    // The second argument names the current machine; only the program-mode texts show it, as
    // "Machine 6".
    const CopyPlan plan = PlanCopy(c.programMode, 6, c.source, c.dest);
    EXPECT_EQ(plan.outcome, c.outcome);
    EXPECT_EQ(plan.text, QString(c.text));
    EXPECT_EQ(plan.targets, c.targets);
  }
}

// Machine 2 gets a sealed program 3 with one step set, and a change user in a sealed tool setup.
// Each of the three copies below starts again from the same snapshot.
TEST(CopyPlan, AppliedCopiesMoveWholeBlocksOnlyToTheTargets) {
  ControllerImage image;
  ResetImage(image);
  MachineRecord m2(image, 2);
  m2.SetStep(3, 2, ProgramStep{1, true, 2, 3, 4, 5, 6});
  m2.SealProgram(3);
  m2.SetChangeUser("Eva");
  m2.SealToolSetup();
  ControllerImage before = image;

  // Program index 2 (program 3) to destination 4 copies to programs 1..4 of machine 2 only.
  // Program 1 checks valid afterwards, so the block arrives together with its seal.
  ApplyCopy(image, true, 2, PlanCopy(true, 2, 2, 4));  // Wool to all
  for (int p = 1; p <= 4; ++p) EXPECT_EQ(m2.Step(p, 2), m2.Step(3, 2)) << p;
  EXPECT_TRUE(m2.ProgramValid(1));
  MachineRecord m1(image, 1);
  EXPECT_EQ(m1.Step(1, 2), ProgramStep());  // other machines untouched

  image = before;
  // Machine index 1 (machine 2) to destination 8 gives every machine both the change user and the
  // step whose low field is 4.
  ApplyCopy(image, false, 1, PlanCopy(false, 1, 1, 8));  // machine 2 to all
  for (int m = 1; m <= 8; ++m) {
    MachineRecord r(image, m);
    EXPECT_EQ(r.ChangeUser(), "Eva") << m;
    EXPECT_EQ(r.Step(3, 2).low, 4) << m;
  }
  // At least one image rule must exist, so the loop below cannot pass with nothing to check. Every
  // rule passing shows the copied blocks keep their checks.
  EXPECT_TRUE(ImageRules(image).size() > 0);
  for (const auto &rule : ImageRules(image)) EXPECT_TRUE(rule.passed) << rule.message.toStdString();

  image = before;
  // Destination index 5 is machine 6 alone; its neighbours 5 and 7 keep an empty change user.
  ApplyCopy(image, false, 1, PlanCopy(false, 1, 1, 5));  // machine 2 to 6 only
  EXPECT_EQ(MachineRecord(image, 6).ChangeUser(), "Eva");
  EXPECT_EQ(MachineRecord(image, 5).ChangeUser(), "");
  EXPECT_EQ(MachineRecord(image, 7).ChangeUser(), "");
}
