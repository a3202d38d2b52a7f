/*
 * Moves a machine record and its programs between the image and the editor's views. The views hold
 * edit texts and list selections. Show functions turn stored numbers into right-aligned texts,
 * with empty text for zero. Store functions clear the record part first, read the texts back, clip
 * them to their limits and seal. Triggers point to inputs, so lock masks, filters, holds and
 * program steps are mapped through each trigger's input in both directions.
 */
#include "editing/EditorView.h"

#include "app/Numbers.h"

#include <algorithm>

using namespace Machine;

long NumberRead(const QString &text) {
  // An edit's number takes no sign: a pasted sign ends it before any digit.
  const QString t = ValueOnEnter(text);
  if (t.startsWith('+') || t.startsWith('-')) return 0;
  return LeadingInteger(t);
}

// Zero shows as an empty edit; other values are right-aligned to three places, so 7 gives "  7".
QString ValueText(long value) { return value == 0 ? QString() : QString::asprintf("%3li", value); }

// Normalises an edit on leaving it: a signed, zero or non-numeric text becomes empty.
QString ValueOnExit(const QString &text) { return ValueText(NumberRead(text)); }

QString ValueOnEnter(const QString &text) {
  int i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return text.mid(i);
}

// Reads only ASCII digits with at most one point, stopping at the first other character. "12.5kg"
// reads 12.5, "12,5" reads 12, and an empty text reads 0 because the conversion fails.
double DecimalRead(const QString &text) {
  int i = 0;
  const int n = text.size();
  while (i < n && text[i] == ' ') ++i;
  QString number;
  while (i < n && text[i].isDigit() && text[i].unicode() < 128) number += text[i++];
  if (i < n && text[i] == '.') {
    number += text[i++];
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) number += text[i++];
  }
  if (number.size() > 12) return 0;  // far beyond any weight; not a number here
  bool ok = false;
  const double v = number.toDouble(&ok);
  return ok ? v : 0.0;
}

QString MaxWeightOnExit(const QString &text) {
  const double v = DecimalRead(text);
  // Zero or unreadable input leaves the edit empty; anything else is capped at the largest allowed
  // weight and shown with one decimal, e.g. 3 as " 3.0".
  if (!(v > 0)) return QString();
  return QString::asprintf("%4.1f", std::min(v, MaxWeightValue(kMaxMaxWeight)));
}

QString ChangeStampText(const QString &shortDate, const QString &longTime) {
  return shortDate + "    " + longTime;
}

// Protocol list positions enable the edits: 1 gives volume adjust only, 2 and 3 also max weight, 4
// also the Miele weight. Any other position enables nothing.
TriggerOptionsEnabling EnablingForProtocolPosition(int position) {
  TriggerOptionsEnabling e;
  switch (position) {
    case 1: e.volumeAdjust = true; break;
    case 2:
    case 3:
      e.volumeAdjust = true;
      e.maxWeight = true;
      break;
    case 4:
      e.volumeAdjust = true;
      e.setMieleWeight = true;
      break;
    default: break;
  }
  return e;
}

namespace {
bool IsInput(int input) { return input >= 1 && input <= kInputCount; }
// Stored values beyond the list's last entry show as no selection instead of an index the list
// does not have.
int ListSelection(int value, int lastEntry) { return value > lastEntry ? kNoSelection : value; }
}  // namespace

void ShowMachineView(const ControllerImage &image, int machine, MachineView &view) {
  MachineRecord r(image, machine);
  view.changeUser = r.ChangeUser();
  view.changeDateTime = r.ChangeDateTime();
  std::array<int, kTriggerCount> input{};
  for (int k = 1; k <= kTriggerCount; ++k) {
    view.inputName[k - 1] = r.InputName(k);
    // The shown input of each trigger is kept here, since the lock grids below are indexed by
    // trigger but stored by input.
    input[k - 1] = r.TriggerInputShown(k);
    view.triggerInput[k - 1] = ListSelection(r.TriggerInput(k), kInputCount);
    const bool has = IsInput(input[k - 1]);
    view.triggerFilter[k - 1] = has ? ValueText(r.InputFilter(input[k - 1])) : QString();
    view.triggerHold[k - 1] = has ? ValueText(r.InputHold(input[k - 1])) : QString();
  }
  for (int c = 1; c <= kTriggerCount; ++c)
    for (int rr = 1; rr <= kTriggerCount; ++rr) {
      const int ic = input[c - 1], ir = input[rr - 1];
      // Cell [c][rr] is set when bit (input of c - 1) is set in the lock mask of the input of rr.
      view.triggerLock[c - 1][rr - 1] =
          IsInput(ic) && IsInput(ir) && (r.TriggerLockMask(ir) & (1 << (ic - 1))) != 0;
    }
  for (int k = 1; k <= kTriggerCount; ++k) {
    const int i = input[k - 1];
    view.keyLock[k - 1] = IsInput(i) && (r.KeyLockMask() & (1 << (i - 1))) != 0;
  }
  view.keyboardLockInput = ListSelection(r.KeyboardLockInput(), kInputCount);
  view.resetDelay = ValueText(r.ResetDelay());
  view.resetInput = ListSelection(r.ResetInput(), kInputCount);
  view.resetFallingEdge = r.ResetFallingEdge();
  view.keyActive = r.KeyActive();
  view.noProgramActive = r.NoProgramActive();
  view.keyDefault = r.KeyDefault();
  view.noDefaultProgram = (view.keyDefault & (KeyColor | KeyWhite | KeyWool | KeyZENO)) == 0;
  const int position = ProtocolListPosition(r.ProtocolType());
  view.protocolTypePosition = position >= 0 ? position : kNoSelection;
  // A protocol code not in the list is kept here, so StoreMachineView can write it back unchanged.
  view.unlistedProtocolCode = position >= 0 ? -1 : r.ProtocolType();
  // The half-step weight goes through the exit formatting: 7 becomes "3.5" and then " 3.5".
  view.maxWeight = MaxWeightOnExit(QString::asprintf("%0.1f", r.MaxWeight() * 0.5));
  view.highVolumeAdjust = ValueText(r.HighVolumeAdjust());
  view.lowVolumeAdjust = ValueText(r.LowVolumeAdjust());
  view.flushTime = ValueText(r.FlushTime());
}

void StoreMachineView(ControllerImage &image, int machine, const MachineView &view) {
  MachineRecord r(image, machine);
  // Clearing first means any field not written below, such as a trigger with no selected input,
  // keeps its cleared value.
  r.ClearSetupAndConfiguration();
  for (int k = 1; k <= kTriggerCount; ++k) {
    r.SetInputName(k, view.inputName[k - 1]);
    const int input = view.triggerInput[k - 1];
    if (input > 0) {
      r.SetTriggerInput(k, input);
      if (IsInput(input)) {
        r.SetInputFilter(input, static_cast<int>(std::min<long>(NumberRead(view.triggerFilter[k - 1]), kMaxFilter)));
        r.SetInputHold(input, static_cast<int>(std::min<long>(NumberRead(view.triggerHold[k - 1]), kMaxHold)));
      }
    }
  }
  r.SetChangeUser(view.changeUser);
  r.SetChangeDateTime(view.changeDateTime);
  r.SealToolSetup();

  for (int c = 1; c <= kTriggerCount; ++c)
    for (int rr = 1; rr <= kTriggerCount; ++rr) {
      // Storing maps cells through the selected trigger inputs of the view, not through the shown
      // inputs used when showing.
      const int ic = view.triggerInput[c - 1], ir = view.triggerInput[rr - 1];
      if (view.triggerLock[c - 1][rr - 1] && IsInput(ic) && IsInput(ir))
        r.SetTriggerLockMask(ir, r.TriggerLockMask(ir) | (1 << (ic - 1)));
    }
  std::uint8_t keyLock = 0;
  for (int k = 1; k <= kTriggerCount; ++k) {
    const int i = view.triggerInput[k - 1];
    if (view.keyLock[k - 1] && IsInput(i)) keyLock |= 1 << (i - 1);
  }
  r.SetKeyLockMask(keyLock);
  // A selection of zero or less writes nothing, so the cleared value stays.
  if (view.keyboardLockInput > 0) r.SetKeyboardLockInput(view.keyboardLockInput);
  if (view.resetInput > 0) r.SetResetInput(view.resetInput);
  r.SetResetDelay(static_cast<int>(std::min<long>(NumberRead(view.resetDelay), kMaxResetDelay)));
  r.SetResetFallingEdge(view.resetFallingEdge);
  r.SetKeyActive(view.keyActive);
  r.SetKeyDefault(view.keyDefault);
  r.SetNoProgramActive(view.noProgramActive);
  const int position = view.protocolTypePosition;
  // The five list positions map to codes through kProtocolTypes; otherwise an unlisted code kept
  // from showing is written back.
  if (position >= 0 && position < 5) r.SetProtocolType(kProtocolTypes[position].code);
  else if (view.unlistedProtocolCode >= 0) r.SetProtocolType(view.unlistedProtocolCode);
  // The weight text is read as a decimal and converted to half steps, the inverse of the showing
  // side.
  r.SetMaxWeight(MaxWeightHalfSteps(DecimalRead(view.maxWeight)));
  r.SetHighVolumeAdjust(static_cast<int>(std::min<long>(NumberRead(view.highVolumeAdjust), kMaxVolumeAdjust)));
  r.SetLowVolumeAdjust(static_cast<int>(std::min<long>(NumberRead(view.lowVolumeAdjust), kMaxVolumeAdjust)));
  r.SetFlushTime(static_cast<int>(std::min<long>(NumberRead(view.flushTime), kMaxFlushTime)));
  r.SealConfiguration();
}

// Each step's stored input is mapped back to the first trigger whose input in triggerInput
// matches; a step with no match or input 0 gets trigger 0.
ProgramView ShowProgramView(const ControllerImage &image, int machine, int program,
                            const std::array<int, kTriggerCount> &triggerInput) {
  ProgramView view;
  MachineRecord r(image, machine);
  for (int s = 1; s <= kStepCount; ++s) {
    const ProgramStep step = r.Step(program, s);
    StepView &v = view.steps[s - 1];
    v.trigger = 0;
    if (step.input != 0)
      for (int k = 1; k <= kTriggerCount; ++k)
        if (triggerInput[k - 1] == step.input) {
          v.trigger = k;
          break;
        }
    v.oneShot = step.oneShot;
    v.low = ValueText(step.low);
    v.mid = ValueText(step.mid);
    v.high = ValueText(step.high);
    v.delay = ValueText(step.delay);
    v.pump = ListSelection(step.pump, SystemSetup::kPumpCount);
  }
  return view;
}

void StoreProgramView(ControllerImage &image, int machine, int program, const ProgramView &view,
                      const std::array<int, kTriggerCount> &triggerInput) {
  MachineRecord r(image, machine);
  // The program is cleared before its steps are written, so a step left empty in the view stays
  // cleared.
  r.ClearProgram(program);
  for (int s = 1; s <= kStepCount; ++s) {
    const StepView &v = view.steps[s - 1];
    ProgramStep step;
    // A negative trigger input, such as an unselected one, stores as input 0.
    if (v.trigger >= 1 && v.trigger <= kTriggerCount) step.input = std::max(triggerInput[v.trigger - 1], 0);
    step.oneShot = v.oneShot;
    step.low = static_cast<int>(std::min<long>(NumberRead(v.low), kMaxStepValue));
    step.mid = static_cast<int>(std::min<long>(NumberRead(v.mid), kMaxStepValue));
    step.high = static_cast<int>(std::min<long>(NumberRead(v.high), kMaxStepValue));
    step.delay = static_cast<int>(std::min<long>(NumberRead(v.delay), kMaxStepValue));
    if (v.pump > 0) step.pump = v.pump;
    r.SetStep(program, s, step);
  }
  r.SealProgram(program);
}

QString DelayHeading(const ControllerImage &image) {
  // A delay unit of 1 labels the column in seconds; any other unit labels it in steps of 5 s.
  return DelayUnitSeconds(image) == 1 ? "Delay [s]" : "Delay [* 5s]";
}
