/*
 * Checks the editor's machine and program views for inconsistent settings. Each finding is passed
 * to ask as a message. A true answer stops the check at once and the function returns false; a
 * false answer goes on to the next rule. CheckProgramData may also change the step fields it
 * checks, and CheckAllMachines runs both checks over every machine of an image, building the views
 * with ShowMachineView and ShowProgramView.
 */
#include "editing/ProgramCheck.h"


using namespace Machine;

namespace {
// A field counts as set when its text is not empty, so blanks alone still count.
bool Set(const QString &text) { return !text.isEmpty(); }
}  // namespace

bool CheckMachineData(int machine, const MachineView &view, const WarningAsk &ask) {
  // A null name selects the machine-only format; otherwise the name is passed as the second
  // argument.
  auto warn = [&](const char *format, const QString &name = QString()) {
    return ask(name.isNull() ? QString::asprintf(format, machine)
                             : QString::asprintf(format, machine, qUtf8Printable(name)));
  };
  // At most one warning per trigger without an input: the filter is reported first, and hold only
  // when no filter is set.
  for (int k = 1; k <= kTriggerCount; ++k) {
    if (view.HasInput(k)) continue;
    const QString &name = view.inputName[k - 1];
    if (Set(view.triggerFilter[k - 1])) {
      if (warn("Machine %d: Filter set, but no input assigned for trigger %s", name)) return false;
    } else if (Set(view.triggerHold[k - 1])) {
      if (warn("Machine %d: Hold set, but no input assigned for trigger %s", name)) return false;
    }
  }
  for (int k = 1; k <= kTriggerCount; ++k) {
    bool locked = false;
    // Trigger k counts as locked if any entry in its row or its column is set, whether it locks or
    // is locked, including its own diagonal entry.
    for (int i = 1; i <= kTriggerCount; ++i)
      locked = locked || view.triggerLock[i - 1][k - 1] || view.triggerLock[k - 1][i - 1];
    if (locked && !view.HasInput(k) &&
        warn("Machine %d: Trigger lock set, but no input assigned for trigger %s", view.inputName[k - 1]))
      return false;
  }
  for (int k = 1; k <= kTriggerCount; ++k)
    if (view.keyLock[k - 1] && !view.HasInput(k) &&
        warn("Machine %d: Keyboard lock set, but no input assigned for trigger %s", view.inputName[k - 1]))
      return false;
  // resetInput <= 0 covers both no selection (-1) and the empty entry (0).
  if (Set(view.resetDelay) && view.resetInput <= 0 &&
      warn("Machine %d: Reset delay set, but no input assigned."))
    return false;
  struct KeyRule {
    KeyBit bit;
    const char *message;
  };
  // Checked in this order, not in bit order, so ZENO is reported before the volume keys.
  static const KeyRule kKeys[] = {
      {KeyColor, "Machine %d: Keyboard: Color set as default, but not active."},
      {KeyWhite, "Machine %d: Keyboard: White set as default, but not active."},
      {KeyWool, "Machine %d: Keyboard: Wool set as default, but not active."},
      {KeyZENO, "Machine %d: Keyboard: ZENO set as default, but not active."},
      {KeyHigh, "Machine %d: Keyboard: High set as default, but not active."},
      {KeyMiddle, "Machine %d: Keyboard: Mid set as default, but not active."},
      {KeyLow, "Machine %d: Keyboard: Low set as default, but not active."},
      {KeySkylle, "Machine %d: Keyboard: Skylle set as default, but not active."},
  };
  for (const KeyRule &key : kKeys)
    if ((view.keyDefault & key.bit) && !(view.keyActive & key.bit) && warn(key.message)) return false;
  return true;
}

bool CheckProgramData(int machine, const QString &programName, int delayUnit,
                      const MachineView &view, ProgramView &program, const WarningAsk &ask) {
  const QByteArray name = programName.toUtf8();
  // Steps are checked in order, and the first warning that is answered with stop ends the whole
  // program check.
  for (int s = 1; s <= kStepCount; ++s) {
    StepView &step = program.steps[s - 1];
    auto warn = [&](const char *format) { return ask(QString::asprintf(format, machine, name.constData(), s)); };
    // Values above 250: Ignore puts 250 into the field and goes on with it.
    auto limit = [&](QString &field, const char *format, long &value) {
      // NumberRead never returns a negative value, so only the upper limit needs checking. For
      // example "300" asks, and Ignore leaves "250" in the caller's view, because program is
      // passed by reference.
      value = NumberRead(field);
      if (value <= kMaxStepValue) return true;
      if (warn(format)) return false;
      field = "250";
      value = kMaxStepValue;
      return true;
    };
    long L = 0, M = 0, H = 0, D = 0;
    if (!limit(step.low, "Machine %d, program %s, step %i: 'Low' volume greater than 250 [ml].", L) ||
        !limit(step.mid, "Machine %d, program %s, step %i: 'Mid' volume greater than 250 [ml].", M) ||
        !limit(step.high, "Machine %d, program %s, step %i: 'High' volume greater than 250 [ml].", H) ||
        !limit(step.delay, "Machine %d, program %s, step %i: 'Delay' greater than 250 [s].", D))
      return false;
    // Any selection outside 1..5, including no selection and the empty entry, is treated as no
    // trigger.
    const int trigger = step.trigger >= 1 && step.trigger <= kTriggerCount ? step.trigger : 0;
    const bool pump = step.pump > 0;
    // A step with any volume must have all three volumes, in rising order, plus a trigger and a
    // pump. A step with no volume must have nothing else set.
    if (L != 0 || M != 0 || H != 0) {
      if (L == 0 && warn("Machine %d, program %s, step %i: No 'Low' value entered.")) return false;
      if (M == 0 && warn("Machine %d, program %s, step %i: No 'Mid' value entered.")) return false;
      if (H == 0 && warn("Machine %d, program %s, step %i: No 'High' value entered.")) return false;
      if (M < L && warn("Machine %d, program %s, Step %i: 'Low' value is greater than 'Mid' value."))
        return false;
      if (H < M && warn("Machine %d, program %s, Step %i: 'Mid' value is greater than High value."))
        return false;
      if (trigger > 0) {
        if (!view.HasInput(trigger) &&
            ask(QString::asprintf("Machine %d, program %s, Step %i: No Input assigned to Trigger '%s'.",
                                  machine, name.constData(), s,
                                  qUtf8Printable(view.inputName[trigger - 1]))))
          return false;
      } else if (warn("Machine %d, program %s, Step %i: No Trigger selected.")) {
        return false;
      }
      if (pump) {
        if (trigger > 0) {
          const long hold = NumberRead(view.triggerHold[trigger - 1]);
          // Hold is in seconds while the delay is in units, so the delay is scaled first: hold 20
          // with delay 5 at 5 s per unit gives 25 > 20 and warns.
          if (hold < D * delayUnit &&
              ask(QString::asprintf(
                  "%s, Step %i: Delay is greater than Hold for selected trigger (step will never run).",
                  name.constData(), s)))
            return false;
        }
      } else if (warn("Machine %d, program %s, Step %i: No Pump selected.")) {
        return false;
      }
    } else {
      if (trigger > 0 && warn("Machine %d, program %s, Step %i: Tigger selected, but no volume entered."))
        return false;
      if (step.oneShot && warn("Machine %d, program %s, Step %i: 'OneShot' marked, but no volume entered."))
        return false;
      if (D != 0 && warn("Machine %d, program %s, Step %i: Delay entered, but no volume entered."))
        return false;
      if (pump && warn("Machine %d, program %s, Step %i: Pump selected, but no volume entered."))
        return false;
    }
  }
  return true;
}

bool CheckAllMachines(const ControllerImage &image, int m0, int p0, const WarningAsk &ask,
                      const CheckVisit &visit) {
  // The unit is read once from the image's version and used for all programs.
  const int unit = DelayUnitSeconds(image);
  MachineView view;
  for (int m = 1; m <= Region::kMachineCount; ++m) {
    // One view is reused for each machine; its trigger inputs also map each step's input to a
    // trigger.
    ShowMachineView(image, m, view);
    if (visit) visit(m, 0);
    // Machine m0, and program p0 of m0, are skipped, but visit is still called for them, always
    // before the check it precedes.
    if (m != m0 && !CheckMachineData(m, view, ask)) return false;
    for (int p = 1; p <= kProgramCount; ++p) {
      ProgramView program = ShowProgramView(image, m, p, view.triggerInput);
      if (visit) visit(m, p);
      if ((m != m0 || p != p0) && !CheckProgramData(m, kProgramNames[p - 1], unit, view, program, ask))
        return false;
    }
  }
  return true;
}
