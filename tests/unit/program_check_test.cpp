// The consistency rules of the program editor, judged on views of the
// controls, and "Check all Programs" over an image.
#include <gtest/gtest.h>

#include <QStringList>
#include <deque>
#include <functional>

#include "editing/ProgramCheck.h"
#include "check/ImageCheck.h"

using namespace Machine;

namespace {
// Answers warnings from a script (true = Abort), Ignore when it runs out, and
// records every message.
struct Asker {
  // Scripted answers, used front to back: true is Abort and false is Ignore. Once the script is
  // empty, every further warning is answered with Ignore.
  std::deque<bool> stops;
  // Every message passed to the callback, in the order the checker raised it, so tests can compare
  // whole sequences.
  QStringList shown;
  WarningAsk Fn() {
    // The lambda captures this, so the Asker must stay alive and must not move while the returned
    // callback is in use.
    return [this](const QString &m) {
      shown << m;
      // Returning false is the Ignore answer, so a test without a script sees every warning the
      // checker can raise.
      if (stops.empty()) return false;
      const bool s = stops.front();
      stops.pop_front();
      return s;
    };
  }
};

// A machine as a fresh image shows it, with trigger 1 on input 1 and a hold
// of 30 s.
MachineView GoodMachine() {
  ControllerImage image;
  ResetImage(image);
  MachineView v;
  // Fills the view from machine 1 of a freshly reset image, so every case starts from the image
  // defaults rather than from a hand-built view.
  ShowMachineView(image, 1, v);
  // Only trigger 1 gets an input. Triggers 2 to 5 stay without one, and the cases below rely on
  // that to draw the no-input warnings.
  v.triggerInput[0] = 1;
  // The hold is kept as text, padded the way a field shows it. 30 s is the value the delay cases
  // compare against.
  v.triggerHold[0] = " 30";
  return v;
}

// The defaults put the step on trigger 1, the only trigger with an input in GoodMachine, and on
// pump 1 with no delay, so only the volumes can raise warnings.
StepView DosingStep(const char *low, const char *mid, const char *high, int trigger = 1, int pump = 1,
                    const char *delay = "") {
  StepView s;
  s.trigger = trigger;
  s.pump = pump;
  s.low = low;
  s.mid = mid;
  s.high = high;
  s.delay = delay;
  return s;
}
}  // namespace

TEST(CheckMachineData, EveryRuleAndMessage) {
  struct Case {
    const char *what;
    std::function<void(MachineView &)> change;
    QStringList messages;
  };
  // Each case changes one good machine and lists the exact messages expected when every warning is
  // answered Ignore. An empty list means no warning at all.
  const std::vector<Case> cases = {
      {"good machine", [](MachineView &) {}, {}},
      {"filter without input; its hold is not looked at",
       [](MachineView &v) {
         // Trigger 2 gets both a filter and a hold, yet only the filter is reported: this rule
         // gives one message per trigger.
         v.triggerFilter[1] = "  5";
         v.triggerHold[1] = "  9";
       },
       {"Machine 3: Filter set, but no input assigned for trigger Klarvask(K)"}},
      {"hold without input",
       [](MachineView &v) { v.triggerHold[4] = "  9"; },
       {"Machine 3: Hold set, but no input assigned for trigger Extra"}},
      {"filter and hold on a trigger with an input",
       [](MachineView &v) { v.triggerFilter[0] = "  5"; },
       {}},
      {"empty entry counts as no input",
       [](MachineView &v) {
         // Entry 0 is the empty selection and is treated the same as no input.
         v.triggerInput[0] = 0;
         v.triggerFilter[0] = "  5";
       },
       {"Machine 3: Filter set, but no input assigned for trigger Forvask"}},
      {"trigger lock names both the locked and the locking trigger",
       [](MachineView &v) { v.triggerLock[1][2] = true; },  // TriggerLock23
       {"Machine 3: Trigger lock set, but no input assigned for trigger Klarvask(K)",
        "Machine 3: Trigger lock set, but no input assigned for trigger Klarvask(V)"}},
      {"trigger lock between triggers with inputs",
       [](MachineView &v) {
         // Trigger 2 gets input 4, so the lock between triggers 1 and 2 has inputs on both sides
         // and passes.
         v.triggerInput[1] = 4;
         v.triggerLock[0][1] = true;
       },
       {}},
      {"keyboard lock without input",
       [](MachineView &v) {
         // Forvask has input 1, so its lock passes and only Skylle is reported.
         v.keyLock[3] = true;
         v.keyLock[0] = true;
       },
       {"Machine 3: Keyboard lock set, but no input assigned for trigger Skylle"}},
      {"reset delay without reset input",
       [](MachineView &v) {
         v.resetDelay = " 10";
         // kNoSelection here and the empty entry 0 in the next case both count as no reset input.
         v.resetInput = kNoSelection;
       },
       {"Machine 3: Reset delay set, but no input assigned."}},
      {"reset delay with the empty reset entry",
       [](MachineView &v) {
         v.resetDelay = " 10";
         v.resetInput = 0;
       },
       {"Machine 3: Reset delay set, but no input assigned."}},
      {"reset delay with an input", [](MachineView &v) {
         v.resetDelay = " 10";
         v.resetInput = 2;
       }, {}},
      {"every default key inactive, in key order",
       [](MachineView &v) {
         v.keyActive = 0;
         // With all eight default bits set and no key active, there is one message per key, in the
         // fixed key order from Color to Skylle.
         v.keyDefault = 0xFF;
       },
       {"Machine 3: Keyboard: Color set as default, but not active.",
        "Machine 3: Keyboard: White set as default, but not active.",
        "Machine 3: Keyboard: Wool set as default, but not active.",
        "Machine 3: Keyboard: ZENO set as default, but not active.",
        "Machine 3: Keyboard: High set as default, but not active.",
        "Machine 3: Keyboard: Mid set as default, but not active.",
        "Machine 3: Keyboard: Low set as default, but not active.",
        "Machine 3: Keyboard: Skylle set as default, but not active."}},
      {"rules in order",
       [](MachineView &v) {
         // The changes are made in the reverse of the checking order. The expected list shows the
         // rules run hold, trigger lock, keyboard lock, reset delay, then keyboard defaults,
         // whatever order the view was edited in. Extra locking itself gives a single message.
         v.keyDefault = KeyLow;
         v.resetDelay = "1";
         v.keyLock[2] = true;
         v.triggerLock[4][4] = true;
         v.triggerHold[3] = "1";
       },
       {"Machine 3: Hold set, but no input assigned for trigger Skylle",
        "Machine 3: Trigger lock set, but no input assigned for trigger Extra",
        "Machine 3: Keyboard lock set, but no input assigned for trigger Klarvask(V)",
        "Machine 3: Reset delay set, but no input assigned.",
        "Machine 3: Keyboard: Low set as default, but not active."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh machine for each case keeps one case's change from reaching the next.
    MachineView v = GoodMachine();
    c.change(v);
    Asker asker;
    // CheckMachineData returns true as long as no warning was answered Abort, even when warnings
    // were shown.
    EXPECT_TRUE(CheckMachineData(3, v, asker.Fn()));
    EXPECT_EQ(asker.shown, c.messages);
  }
}

TEST(CheckMachineData, AbortStopsAtOnce) {
  MachineView v = GoodMachine();
  // There are two faults: a filter on trigger 3 and a reset delay without an input. With Abort on
  // the first, the second is never shown and the call returns false.
  v.triggerFilter[2] = "1";
  v.resetDelay = "1";
  Asker asker;
  asker.stops = {true};
  EXPECT_FALSE(CheckMachineData(1, v, asker.Fn()));
  EXPECT_EQ(asker.shown.size(), 1);
}

TEST(CheckProgramData, EveryRuleAndMessage) {
  struct Case {
    const char *what;
    StepView step;
    int delayUnit;
    QStringList messages;
  };
  // A step with no trigger, no pump and no text raises no warning. It fills every other step of
  // the program.
  StepView nothing;
  nothing.trigger = 0;
  nothing.pump = 0;
  // No volume, but trigger 2, one-shot, delay and pump are set, to draw each of the four no-volume
  // messages.
  StepView idle = nothing;
  idle.trigger = 2;
  idle.oneShot = true;
  idle.delay = "  3";
  idle.pump = 1;
  // Volumes are present, so only the missing trigger and pump are reported.
  StepView noTriggerNoPump = DosingStep("1", "2", "3", kNoSelection, kNoSelection);
  // The expected messages show that checking goes on after each Ignore. Missing Low and High count
  // as 0, so a Mid of 5 is then also above High. Values above 250 are clamped before the delay is
  // compared, giving 250 s against the 30 s hold.
  const std::vector<Case> cases = {
      {"empty step", nothing, 5, {}},
      {"good step", DosingStep(" 10", " 20", " 30", 1, 1, "  6"), 5, {}},
      {"mid above high; Ignore goes on to the trigger rule", DosingStep("10", "20", "15", 2), 5,
       {"Machine 2, program Wool, Step 3: 'Mid' value is greater than High value.",
        "Machine 2, program Wool, Step 3: No Input assigned to Trigger 'Klarvask(K)'."}},
      {"low above mid", DosingStep("30", "20", "40"), 5,
       {"Machine 2, program Wool, Step 3: 'Low' value is greater than 'Mid' value."}},
      {"missing volumes", DosingStep("", "5", ""), 5,
       {"Machine 2, program Wool, step 3: No 'Low' value entered.",
        "Machine 2, program Wool, step 3: No 'High' value entered.",
        "Machine 2, program Wool, Step 3: 'Mid' value is greater than High value."}},
      {"values above 250 are warned and taken as 250", DosingStep("300", "251", "999", 1, 1, "260"), 1,
       {"Machine 2, program Wool, step 3: 'Low' volume greater than 250 [ml].",
        "Machine 2, program Wool, step 3: 'Mid' volume greater than 250 [ml].",
        "Machine 2, program Wool, step 3: 'High' volume greater than 250 [ml].",
        "Machine 2, program Wool, step 3: 'Delay' greater than 250 [s].",
        "Wool, Step 3: Delay is greater than Hold for selected trigger (step will never run)."}},
      {"no trigger and no pump", noTriggerNoPump, 5,
       {"Machine 2, program Wool, Step 3: No Trigger selected.",
        "Machine 2, program Wool, Step 3: No Pump selected."}},
      {"delay 10 in units of 5 s outlasts a hold of 30 s", DosingStep("10", "20", "30", 1, 1, "10"), 5,
       {"Wool, Step 3: Delay is greater than Hold for selected trigger (step will never run)."}},
      {"delay 10 s within a hold of 30 s", DosingStep("10", "20", "30", 1, 1, "10"), 1, {}},
      {"empty hold counts as 0", DosingStep("10", "20", "30", 3, 1, "1"), 1,
       {"Machine 2, program Wool, Step 3: No Input assigned to Trigger 'Klarvask(V)'.",
        "Wool, Step 3: Delay is greater than Hold for selected trigger (step will never run)."}},
      {"empty hold, no delay", DosingStep("10", "20", "30", 4, 1, ""), 1,
       {"Machine 2, program Wool, Step 3: No Input assigned to Trigger 'Skylle'."}},
      {"no volume but trigger, one-shot, delay and pump", idle, 5,
       {"Machine 2, program Wool, Step 3: Tigger selected, but no volume entered.",
        "Machine 2, program Wool, Step 3: 'OneShot' marked, but no volume entered.",
        "Machine 2, program Wool, Step 3: Delay entered, but no volume entered.",
        "Machine 2, program Wool, Step 3: Pump selected, but no volume entered."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const MachineView machine = GoodMachine();
    ProgramView program;
    for (StepView &s : program.steps) s = nothing;
    // Index 2 is the step reported as Step 3; all other steps are the silent empty step.
    program.steps[2] = c.step;
    Asker asker;
    // The delay unit is passed as seconds per count. Delay 10 at unit 5 is 50 s, above the 30 s
    // hold of trigger 1, while at unit 1 it is 10 s and passes. An empty hold counts as 0, so any
    // delay of 1 or more on trigger 3 is flagged.
    EXPECT_TRUE(CheckProgramData(2, "Wool", c.delayUnit, machine, program, asker.Fn()));
    EXPECT_EQ(asker.shown, c.messages);
  }
}

TEST(CheckProgramData, IgnoreOfAValueAbove250SetsTheFieldAndAbortStops) {
  const MachineView machine = GoodMachine();
  ProgramView program;
  // Step 1 passes, step 3 has High 300, and step 6 lacks Low and Mid. The script answers Ignore to
  // the first warning and Abort to the second.
  program.steps[0] = DosingStep("10", "20", "30");
  program.steps[2] = DosingStep("10", "20", "300");
  program.steps[5] = DosingStep("", "", "5");
  Asker asker;
  asker.stops = {false, true};
  EXPECT_FALSE(CheckProgramData(1, "Color", 5, machine, program, asker.Fn()));
  // Ignore on the over-250 warning writes the clamped value back into the view's field as "250".
  EXPECT_EQ(program.steps[2].high, "250");
  EXPECT_EQ(asker.shown, QStringList({"Machine 1, program Color, step 3: 'High' volume greater than 250 [ml].",
                                      "Machine 1, program Color, step 6: No 'Low' value entered."}));
  // Abort at the value leaves the field as typed.
  ProgramView again;
  again.steps[0] = DosingStep("400", "20", "30");
  Asker stop;
  stop.stops = {true};
  // With Abort on the first warning, the checker returns false without writing the clamped value.
  EXPECT_FALSE(CheckProgramData(1, "Color", 5, machine, again, stop.Fn()));
  EXPECT_EQ(again.steps[0].low, "400");
}

namespace {
// Machine m, program p: step 1 doses with a pump but no volume.
void BadProgram(ControllerImage &image, int m, int p) {
  // Writes through a record of machine m. Step 1 of program p gets pump 1 and default fields
  // otherwise, which draws the pump-without-volume warning.
  MachineRecord r(image, m);
  ProgramStep s;
  s.pump = 1;
  r.SetStep(p, 1, s);
  // SetStep leaves a program invalid until it is sealed, so sealing keeps the program valid for
  // the check.
  r.SealProgram(p);
}
void BadMachine(ControllerImage &image, int m) {
  MachineRecord r(image, m);
  // A reset delay without a reset input, sealed so the configuration stays valid.
  r.SetResetDelay(5);
  r.SealConfiguration();
}
}  // namespace

TEST(CheckAllMachines, VisitsInOrderSkipsTheShownPairAndEndsAtTheFirstAbort) {
  ControllerImage image;
  ResetImage(image);
  BadMachine(image, 1);     // shown machine: checked on the screen, skipped here
  BadProgram(image, 1, 2);  // shown program
  BadProgram(image, 1, 3);
  BadProgram(image, 2, 4);
  BadMachine(image, 5);
  BadProgram(image, 8, 1);

  Asker all;
  // Machine 1 program 2 is passed as the shown pair, so neither machine 1's configuration nor that
  // program is reported. The messages name programs 1, 3 and 4 as Color, Wool and ZENO.
  EXPECT_TRUE(CheckAllMachines(image, 1, 2, all.Fn()));
  EXPECT_EQ(all.shown, QStringList({"Machine 1, program Wool, Step 1: Pump selected, but no volume entered.",
                                    "Machine 2, program ZENO, Step 1: Pump selected, but no volume entered.",
                                    "Machine 5: Reset delay set, but no input assigned.",
                                    "Machine 8, program Color, Step 1: Pump selected, but no volume entered."}));

  Asker stop;
  // Ignore the first warning (machine 1 program 3) and Abort the second (machine 2 program 4), so
  // checking ends there and false is returned.
  stop.stops = {false, true};
  std::vector<std::pair<int, int>> visited;
  // The optional last argument is called with each machine and program pair as it is visited,
  // which records how far the walk got.
  EXPECT_FALSE(CheckAllMachines(image, 1, 2, stop.Fn(), [&](int m, int p) { visited.push_back({m, p}); }));
  EXPECT_EQ(stop.shown.size(), 2);
  ASSERT_FALSE(visited.empty());
  EXPECT_EQ(visited.back(), std::make_pair(2, 4));  // machines 3..8 not visited
  EXPECT_EQ(visited.size(), 10u);
}

TEST(CheckAllMachines, StepWillNeverRunFollowsTheControllerVersion) {
  // Volumes 10/20/30, trigger 1 with a hold of 30 s, pump 1, delay 10.
  ControllerImage image;
  ResetImage(image);
  MachineRecord r(image, 2);
  r.SetTriggerInput(1, 1);
  r.SetInputHold(1, 30);
  r.SetStep(1, 1, ProgramStep{1, false, 1, 10, 10, 20, 30});
  // Each region is sealed so the check sees valid data for machine 2.
  r.SealToolSetup();
  r.SealConfiguration();
  r.SealProgram(1);
  struct Case {
    int major, minor;
    QStringList messages;
  } cases[] = {
      {4, 0, {"Color, Step 1: Delay is greater than Hold for selected trigger (step will never run)."}},
      {3, 2, {}},
  };
  for (const Case &c : cases) {
    // Version 4.0 gives a delay unit of 5 s, so delay 10 is 50 s against the 30 s hold and the
    // step is reported. Version 3.2 gives 1 s, so 10 s fits.
    image.SetByte(Region::kSoftwareMajor, c.major);
    image.SetByte(Region::kSoftwareMinor, c.minor);
    Asker asker;
    EXPECT_TRUE(CheckAllMachines(image, 1, 1, asker.Fn()));
    EXPECT_EQ(asker.shown, c.messages) << c.major << "." << c.minor;
  }
}
