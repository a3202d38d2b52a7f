// Conversions between the program editor's controls (as views) and the
// machine records in the image.
#include <gtest/gtest.h>

#include "editing/EditorView.h"
#include "check/ImageCheck.h"

using namespace Machine;

namespace {
// The image is reset first, so each test starts from the cleared record defaults.
ControllerImage NewImageBytes() {
  ControllerImage image;
  ResetImage(image);
  return image;
}

// Returns a copy of the view's trigger-to-input choices, as the program view calls take them.
std::array<int, kTriggerCount> Inputs(const MachineView &v) { return v.triggerInput; }
}  // namespace

TEST(EditTexts, NumberReadingAndFormatting) {
  struct Case {
    const char *text;
    long number;
    const char *onExit;
  } cases[] = {
      {"", 0, ""},       {"0", 0, ""},        {"  0", 0, ""},     {"5", 5, "  5"},
      {"  5", 5, "  5"}, {"250", 250, "250"}, {" 12ab", 12, " 12"}, {"1 2", 1, "  1"},
      {"-5", 0, ""},     {"x7", 0, ""},       {"9999", 9999, "9999"},
  };
  // NumberRead takes the leading digits after spaces and stops at the first other character. A
  // leading sign or letter gives 0. ValueOnExit right-aligns to three places and shows 0 as empty;
  // wider numbers such as 9999 go unpadded.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumberRead(c.text), c.number);
    EXPECT_EQ(ValueOnExit(c.text), QString(c.onExit));
  }
  // ValueOnEnter strips the padding so the field can be edited.
  EXPECT_EQ(ValueOnEnter("  5"), "5");
  EXPECT_EQ(ValueOnEnter("  "), "");
}

TEST(EditTexts, MaxWeightReadingFormattingAndCap) {
  struct Case {
    const char *text;
    const char *onExit;
    int halfSteps;
  } cases[] = {
      {"", "", 0},           {"0", "", 0},        {"7.5", " 7.5", 15},  {"12.5", "12.5", 25},
      {"99.5", "99.5", 199}, {"100", "100.0", 200}, {"150", "100.0", 200},
      {"abc", "", 0},        {" 8", " 8.0", 16},   {".5", " 0.5", 1},
  };
  // The weight is stored in half steps capped at 200. For example, 7.5 gives 15, and 150 shows as
  // 100.0 and stores 200. The text shows one decimal right-aligned to four places, and zero shows
  // empty.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MaxWeightOnExit(c.text), QString(c.onExit));
    EXPECT_EQ(MaxWeightHalfSteps(DecimalRead(c.text)), c.halfSteps);
    // What the field shows after leaving it stores the same value.
    EXPECT_EQ(MaxWeightHalfSteps(DecimalRead(MaxWeightOnExit(c.text))), c.halfSteps);
  }
}

TEST(EditTexts, EnablingRuleOfTriggerOptions) {
  struct Case {
    int position;
    bool adjust, weight, miele;
  } cases[] = {{-1, false, false, false}, {0, false, false, false}, {1, true, false, false},
               {2, true, true, false},    {3, true, true, false},   {4, true, false, true}};
  // Positions -1 and 0 disable every option. Position 1 enables only volume adjust, 2 and 3 add
  // max weight, and 4 adds the Miele weight instead.
  for (const Case &c : cases) {
    const TriggerOptionsEnabling e = EnablingForProtocolPosition(c.position);
    EXPECT_EQ(e.volumeAdjust, c.adjust) << c.position;
    EXPECT_EQ(e.maxWeight, c.weight) << c.position;
    EXPECT_EQ(e.setMieleWeight, c.miele) << c.position;
  }
}

TEST(MachineView, ClearedMachineShowsDefaultsAndStoresBackByteForByte) {
  ControllerImage image = NewImageBytes();
  MachineView v;
  ShowMachineView(image, 4, v);
  EXPECT_EQ(v.inputName[0], "Forvask");
  EXPECT_EQ(v.inputName[4], "Extra");
  for (int k = 0; k < kTriggerCount; ++k) {
    EXPECT_EQ(v.triggerInput[k], 0);
    EXPECT_EQ(v.triggerFilter[k], "");
    EXPECT_EQ(v.triggerHold[k], "");
  }
  EXPECT_EQ(v.flushTime, " 10");
  EXPECT_EQ(v.keyActive, KeyMiddle);
  EXPECT_EQ(v.keyDefault, KeyMiddle);
  EXPECT_TRUE(v.noDefaultProgram);
  EXPECT_EQ(v.protocolTypePosition, 0);
  EXPECT_EQ(v.maxWeight, "");
  EXPECT_EQ(v.resetDelay, "");
  // Storing the untouched defaults back must leave every byte, checks included, unchanged.
  const ControllerImage before = image;
  StoreMachineView(image, 4, v);
  EXPECT_TRUE(image == before);
}

TEST(MachineView, InputsLocksAndKeyboardGoThroughPhysicalInputs) {
  ControllerImage image = NewImageBytes();
  MachineRecord r(image, 2);
  r.SetTriggerInput(1, 3);
  r.SetTriggerInput(2, 5);
  r.SetInputFilter(3, 0);
  r.SetInputHold(3, 9999);
  r.SetInputFilter(5, 7);
  // The lock masks hold one bit per input, bit i-1 for input i.
  r.SetTriggerLockMask(5, 1 << 2);  // trigger 1 (input 3) locked by trigger 2's signal (input 5)
  r.SetKeyLockMask(1 << 4);         // keyboard locked by input 5 = trigger 2
  r.SetResetInput(6);
  r.SetResetDelay(999);
  r.SetKeyActive(KeyColor | KeyHigh);
  r.SetKeyDefault(KeyWhite | KeyLow);
  r.SetProtocolType(ProtocolNortec);
  r.SetMaxWeight(25);
  // Sealing both blocks makes the stored record valid before it is shown and stored back.
  r.SealToolSetup();
  r.SealConfiguration();

  MachineView v;
  ShowMachineView(image, 2, v);
  EXPECT_EQ(v.triggerInput[0], 3);
  EXPECT_EQ(v.triggerInput[1], 5);
  EXPECT_EQ(v.triggerFilter[0], "");  // 0 shows empty
  EXPECT_EQ(v.triggerHold[0], "9999");
  EXPECT_EQ(v.triggerFilter[1], "  7");
  // The view shows locks per trigger pair. Only the pair of trigger 2 locking trigger 1 may be
  // ticked.
  EXPECT_TRUE(v.triggerLock[0][1]);  // TriggerLock12
  int checked = 0;
  for (auto &col : v.triggerLock)
    for (bool b : col) checked += b;
  EXPECT_EQ(checked, 1);
  // The keyboard lock appears under trigger 2, the trigger on input 5.
  EXPECT_EQ(v.keyLock, (std::array<bool, 5>{false, true, false, false, false}));
  EXPECT_EQ(v.resetInput, 6);
  EXPECT_EQ(v.resetDelay, "999");
  EXPECT_FALSE(v.noDefaultProgram);
  EXPECT_EQ(v.protocolTypePosition, 1);
  // 25 half steps show as 12.5.
  EXPECT_EQ(v.maxWeight, "12.5");

  const ControllerImage before = image;
  StoreMachineView(image, 2, v);
  EXPECT_TRUE(image == before);
  // 9999 is 0x270F, written high byte first.
  EXPECT_EQ(image.Byte(r.offset() + kConfiguration + 6 + 4), 0x27);  // hold of input 3, big-endian
  EXPECT_EQ(image.Byte(r.offset() + kConfiguration + 6 + 5), 0x0F);

  // Moving trigger 2 to input 4 moves its filter, hold and locks with it.
  v.triggerInput[1] = 4;
  // Storing again moves trigger 2's lock mask, key lock bit (bit 4 to bit 3), and filter to input
  // 4. The two checks still pass afterwards, so storing reseals both blocks.
  StoreMachineView(image, 2, v);
  EXPECT_EQ(r.TriggerLockMask(4), 1 << 2);
  EXPECT_EQ(r.TriggerLockMask(5), 0);
  EXPECT_EQ(r.KeyLockMask(), 1 << 3);
  EXPECT_EQ(r.InputFilter(4), 7);
  EXPECT_EQ(r.InputFilter(5), 0);
  EXPECT_TRUE(r.ToolSetupValid());
  EXPECT_TRUE(r.ConfigurationValid());
}

TEST(MachineView, StoreRebuildsFromZeroAndLimitsEveryField) {
  ControllerImage image = NewImageBytes();
  MachineRecord r(image, 1);
  // Stale 0xAA bytes test that the store rebuilds the record instead of patching it.
  image.Fill(r.offset(), kStoredSpan, 0xAA);  // stale bytes, spares included
  MachineView v;
  v.inputName = {"A", "B", "C", "D", "E"};
  // Triggers 1 and 2 share input 1. Trigger 3 has no selection and trigger 4 no input, so neither
  // keeps a setting. Trigger 5 on input 6 has the unreadable hold "abc".
  v.triggerInput = {1, 1, kNoSelection, 0, 6};
  v.triggerFilter = {"10", "300", "5", "", ""};
  v.triggerHold = {"1", "12345", "5", "", "abc"};
  v.triggerLock[0][2] = true;  // trigger 3 has no input: not stored
  v.keyLock[2] = true;         // likewise
  v.changeUser = "Technician";
  v.changeDateTime = QString(40, 'x');
  v.resetDelay = "5000";
  v.resetInput = 0;
  v.keyboardLockInput = 2;
  v.resetFallingEdge = true;
  v.protocolTypePosition = kNoSelection;
  v.maxWeight = "300";
  v.highVolumeAdjust = "150";
  v.lowVolumeAdjust = "99";
  v.flushTime = "999";
  StoreMachineView(image, 1, v);

  // Trigger 2's filter 300 is capped at 250 and its hold 12345 at 9999.
  EXPECT_EQ(r.InputFilter(1), 250);  // the later trigger on input 1 wins, limited
  EXPECT_EQ(r.InputHold(1), 9999);
  EXPECT_EQ(r.TriggerInput(3), 0);
  EXPECT_EQ(r.TriggerInput(4), 0);
  EXPECT_EQ(r.InputHold(6), 0);
  for (int i = 1; i <= kInputCount; ++i) EXPECT_EQ(r.TriggerLockMask(i), 0) << i;
  EXPECT_EQ(r.KeyLockMask(), 0);
  // The user name is cut to 7 characters and the date text to 31.
  EXPECT_EQ(r.ChangeUser(), "Technic");
  EXPECT_EQ(r.ChangeDateTime(), QString(31, 'x'));
  // Reset delay is capped at 999, high volume adjust at 99, and flush time at 250. With no
  // protocol selection the type stores 0.
  EXPECT_EQ(r.ResetDelay(), 999);
  EXPECT_EQ(r.ResetInput(), 0);
  EXPECT_EQ(r.KeyboardLockInput(), 2);
  EXPECT_TRUE(r.ResetFallingEdge());
  EXPECT_EQ(r.ProtocolType(), 0);
  EXPECT_EQ(r.MaxWeight(), 200);
  EXPECT_EQ(r.HighVolumeAdjust(), 99);
  EXPECT_EQ(r.FlushTime(), 250);
  // The bytes at these offsets, spares among them, come back 0 despite the 0xAA fill.
  for (int o : {45, 146, 148, 159, kConfiguration + 18, kConfiguration + 23, kConfiguration + 30, 206, 207})
    EXPECT_EQ(image.Byte(r.offset() + o), 0) << "record offset " << o;
  EXPECT_TRUE(r.ToolSetupValid());
  EXPECT_TRUE(r.ConfigurationValid());
}

TEST(MachineView, ProtocolCodesAndOutOfRangeInputs) {
  ControllerImage image = NewImageBytes();
  MachineRecord r(image, 1);
  // Each list position stores its code, and that code shows as the same position.
  for (int pos = 0; pos < 5; ++pos) {
    r.SetProtocolType(kProtocolTypes[pos].code);
    MachineView v;
    ShowMachineView(image, 1, v);
    EXPECT_EQ(v.protocolTypePosition, pos);
    StoreMachineView(image, 1, v);
    EXPECT_EQ(r.ProtocolType(), kProtocolTypes[pos].code);
  }
  // Code 7 is not in the list, trigger input 7 and reset input 9 are out of range, and all three
  // show as no selection.
  r.SetProtocolType(7);  // not in the list: no selection, and the code is kept
  r.SetTriggerInput(2, 7);
  r.SetResetInput(9);
  MachineView v;
  // Showing overwrites the preset position with the one read from the image.
  v.protocolTypePosition = 3;
  ShowMachineView(image, 1, v);
  EXPECT_EQ(v.protocolTypePosition, kNoSelection);
  EXPECT_EQ(v.triggerInput[1], kNoSelection);
  EXPECT_EQ(v.resetInput, kNoSelection);
  // The unlisted code survives a store with no selection, but the out-of-range inputs store 0.
  StoreMachineView(image, 1, v);
  EXPECT_EQ(r.ProtocolType(), 7);
  EXPECT_EQ(r.TriggerInput(2), 0);
  EXPECT_EQ(r.ResetInput(), 0);
  v.protocolTypePosition = 2;  // the user picks a type
  StoreMachineView(image, 1, v);
  EXPECT_EQ(r.ProtocolType(), ProtocolNyborgW3);
  // A view never filled from the image stores 0 for no selection, unlike the view above that read
  // code 7.
  MachineView fresh;  // nothing read from an image: no selection stores 0
  StoreMachineView(image, 1, fresh);
  EXPECT_EQ(r.ProtocolType(), 0);
}

TEST(ProgramView, StepsShowTheFirstTriggerOnTheirInputAndStoreItsPresentInput) {
  ControllerImage image = NewImageBytes();
  MachineRecord r(image, 3);
  // Triggers 2 and 4 both sit on input 3. A step on input 3 shows trigger 2, the lower number.
  r.SetTriggerInput(2, 3);
  r.SetTriggerInput(4, 3);  // two triggers on input 3
  r.SetTriggerInput(5, 1);
  ProgramStep a;
  a.input = 3;
  a.low = 5;
  a.mid = 10;
  a.high = 250;
  a.delay = 0;
  a.pump = 5;
  a.oneShot = true;
  r.SetStep(2, 1, a);
  ProgramStep b;
  b.input = 6;  // no trigger on input 6
  b.pump = 7;   // no such pump
  r.SetStep(2, 8, b);
  r.SealProgram(2);
  MachineView mv;
  ShowMachineView(image, 3, mv);
  // Step 1 shows its numbers padded, with delay 0 empty. Step 8 has no trigger on its input and an
  // unknown pump, so it shows trigger 0 and no pump selection. The empty step 2 shows 0 and 0.
  ProgramView v = ShowProgramView(image, 3, 2, Inputs(mv));
  EXPECT_EQ(v.steps[0].trigger, 2);
  EXPECT_TRUE(v.steps[0].oneShot);
  EXPECT_EQ(v.steps[0].low, "  5");
  EXPECT_EQ(v.steps[0].high, "250");
  EXPECT_EQ(v.steps[0].delay, "");
  EXPECT_EQ(v.steps[0].pump, 5);
  EXPECT_EQ(v.steps[7].trigger, 0);
  EXPECT_EQ(v.steps[7].pump, kNoSelection);
  EXPECT_EQ(v.steps[1].trigger, 0);
  EXPECT_EQ(v.steps[1].pump, 0);

  // Trigger 2 moves from input 3 to 4: the shown program's step follows at
  // its next store; program 3's step on input 3 keeps 3.
  ProgramStep c;
  c.input = 3;
  c.low = c.mid = c.high = 1;
  r.SetStep(3, 1, c);
  r.SealProgram(3);
  mv.triggerInput[1] = 4;
  v.steps[1].low = "300";
  // The step keeps trigger 2, so its stored input follows the trigger's new input 4. Low 300 is
  // capped at 250. Step 8 stores as an empty step, and program 3 is left untouched.
  StoreProgramView(image, 3, 2, v, Inputs(mv));
  EXPECT_EQ(r.Step(2, 1).input, 4);
  EXPECT_EQ(r.Step(2, 1).pump, 5);
  EXPECT_EQ(r.Step(2, 2).low, 250);
  EXPECT_EQ(r.Step(2, 8), ProgramStep());
  EXPECT_EQ(r.Step(3, 1).input, 3);
  EXPECT_TRUE(r.ProgramValid(2));
  // Program 3 shown now: its input-3 step names trigger 4, the one left there.
  EXPECT_EQ(ShowProgramView(image, 3, 3, Inputs(mv)).steps[0].trigger, 4);
}

TEST(ProgramView, EmptyStepsStoreAZeroProgramAndTheDelayHeadingFollowsTheVersion) {
  ControllerImage image = NewImageBytes();
  MachineRecord r(image, 1);
  r.SetStep(2, 4, ProgramStep{1, true, 2, 3, 4, 5, 6});
  r.SealProgram(2);
  // An empty view writes 49 zero bytes, followed by 0xFF at byte 49.
  StoreProgramView(image, 1, 2, ProgramView(), {});
  for (int i = 0; i < 49; ++i) EXPECT_EQ(image.Byte(r.offset() + ProgramOffset(2) + i), 0);
  EXPECT_EQ(image.Byte(r.offset() + ProgramOffset(2) + 49), 0xFF);

  struct Case {
    int major, minor;
    const char *heading;
  } cases[] = {{0, 0, "Delay [* 5s]"}, {1, 9, "Delay [s]"}, {3, 3, "Delay [s]"},
               {3, 4, "Delay [* 5s]"}, {4, 0, "Delay [* 5s]"}};
  // Only the software version decides the heading. 0.0 and 3.4 onward give the 5-second unit,
  // while 1.9 and 3.3 give seconds.
  for (const Case &c : cases) {
    image.SetByte(Region::kSoftwareMajor, c.major);
    image.SetByte(Region::kSoftwareMinor, c.minor);
    EXPECT_EQ(DelayHeading(image), QString(c.heading)) << c.major << "." << c.minor;
  }
}
