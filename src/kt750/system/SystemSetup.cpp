/*
 * Translates between the controller image's plant-wide regions and the texts and box states of the
 * system setup editor. ResetSystemSetup and StoreSystemSetup both start by zeroing the same five
 * spans, then write each field at its fixed offset from SystemSetup and Region, sealing a block
 * only after its last write. ShowSystemSetup reads the same offsets back into a SystemSetupView.
 * Whole numbers go through ClampedNumber and keep their low byte, tenths through TenthsFromText
 * and TenthsText, and bit sets pack one bool per bit. The trigger module readers are what
 * ImageVersionInfo uses.
 */
#include "system/SystemSetup.h"

#include <algorithm>

using namespace SystemSetup;

namespace {
// B is the system setup block's start; every SystemSetup field offset is added to it.
constexpr int B = Region::kSystemSetupBlock;

// Pumps are 1-based records of kPumpNameWidth bytes: pump 3 starts 2 × 20 = 40 bytes into the pump
// name block.
int PumpNameOffset(int pump) { return Region::kPumpNameBlock + kPumpNameWidth * (pump - 1); }
int MieleKeyOffset(int key) { return Region::kMieleTextBlock + kMieleKeySize * (key - 1); }
// LED l of key k lies kMieleLed + 10 × (l - 1) into the key's 48-byte record: LED 3 of key 2 is 48
// + 18 + 20 = 86 bytes into the Miele text block.
int MieleLedOffset(int key, int led) { return MieleKeyOffset(key) + kMieleLed + kMieleLedWidth * (led - 1); }

// Zeroes the five spans both writers rebuild, so any byte no field writes reads as zero
// afterwards; the SMS span covers every group's slot from kSmsBase.
void ClearSpans(ControllerImage &image) {
  image.Fill(Region::kPumpNameBlock, Region::kPumpNameSpan, 0);
  image.Fill(Region::kSystemSetupBlock, Region::kSystemSetupSpan, 0);
  image.Fill(Region::kGsmBlock, Region::kGsmBlockSize, 0);
  image.Fill(Region::kMieleTextBlock, Region::kMieleTextSpan, 0);
  image.Fill(Region::kSmsBase, Region::kSmsSlotSize * Region::kSmsGroupCount, 0);
}

void SealFixedBlocks(ControllerImage &image) {
  image.SealBlock(Region::kPumpNameBlock, Region::kPumpNameBlockSize);
  image.SealBlock(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize);
}

// Keeps only the low 8 bits, going through unsigned so a negative value wraps: 300 gives 44, -1
// gives 255.
std::uint8_t Low8(long v) { return static_cast<std::uint8_t>(static_cast<unsigned long>(v) & 0xFF); }
// One byte field from an edit's text: the number ClampedNumber gives for the text and the field's
// limit, cut to its low byte.
void PutNumber(ControllerImage &image, int offset, const QString &text, long max) {
  image.SetByte(offset, Low8(ClampedNumber(text, max)));
}
QString Digits(int v) { return QString::number(v); }
}  // namespace

// Seals only the pump name, system setup and Miele text blocks; the zeroed GSM and SMS spans get
// no seal here. Fields not set below, such as volume reductions, start delays and alarm actions,
// stay zero.
void ResetSystemSetup(ControllerImage &image) {
  ClearSpans(image);
  static const char *const kNames[kPumpCount] = {"Hvid", "Blege", "Skylle", "Kul\xF8r", "Uld"};
  for (int p = 1; p <= kPumpCount; ++p) {
    image.SetText(PumpNameOffset(p), kPumpNameWidth, QString::fromLatin1(kNames[p - 1]),
                  kPumpNameMaxChars);
    image.SetByte(B + kPumpMaxTime + p - 1, 60);
  }
  image.SetByte(B + kTriggerWatchDog, 99);
  // The flow control limit is the only 16-bit field, written big-endian into bytes 40 and 41 of
  // the block.
  image.SetBe16(B + kFlowControlTimeLimit, 200);
  image.SetByte(B + kFlowMeterCount, 102);
  image.SetByte(B + kSkyllePump, 3);
  image.SetByte(B + kMachineActiveMask, 0xFF);
  image.SetByte(B + kIntermediateFlushTime, 9);
  image.SetByte(B + kDrainFlushTime, 3);
  image.SetByte(B + kAnalogPressureLevel, 25);
  SealFixedBlocks(image);
  image.SealBlock(Region::kMieleTextBlock, Region::kMieleTextBlockSize);
}

// Starts from zeroed spans, so nothing of the previous image survives there; every field is
// rebuilt from the view.
void StoreSystemSetup(ControllerImage &image, const SystemSetupView &v) {
  ClearSpans(image);
  for (int p = 1; p <= kPumpCount; ++p)
    image.SetText(PumpNameOffset(p), kPumpNameWidth, v.pumpName[p - 1], kPumpNameMaxChars);
  for (int p = 1; p <= kPumpCount; ++p)
    PutNumber(image, B + kPumpMaxTime + p - 1, v.pumpMaxTime[p - 1], kMaxPumpMaxTime);
  for (int p = 1; p <= kPumpCount; ++p)
    PutNumber(image, B + kVolumeReduction + p - 1, v.volumeReduction[p - 1], kMaxVolumeReduction);
  // Its limit of 999 is above a byte's 255, so this field is written as 16 bits instead of through
  // PutNumber.
  image.SetBe16(B + kFlowControlTimeLimit,
                static_cast<std::uint16_t>(ClampedNumber(v.flowControlTimeLimit, kMaxFlowControlTimeLimit)));
  PutNumber(image, B + kFlowMeterCount, v.flowMeterCount, kMaxFlowMeterCount);
  // Tenths go through TenthsFromText and are cut to a byte by Low8, with no limit of their own
  // here.
  for (int p = 1; p <= kPumpCount; ++p)
    image.SetByte(B + kStartDelayTime + p - 1, Low8(TenthsFromText(v.startDelayTime[p - 1])));
  // The pump names are the only writes into this block, so it is complete and sealed here.
  image.SealBlock(Region::kPumpNameBlock, Region::kPumpNameBlockSize);

  // Machine index m sets bit m: machines 1 and 3 active give 0b101 = 5.
  std::uint8_t mask = 0;
  for (int m = 0; m < Region::kMachineCount; ++m)
    if (v.machineActive[m]) mask |= static_cast<std::uint8_t>(1 << m);
  image.SetByte(B + kMachineActiveMask, mask);
  PutNumber(image, B + kIntermediateFlushTime, v.intermediateFlushTime, kMaxIntermediateFlushTime);
  PutNumber(image, B + kDrainFlushTime, v.drainFlushTime, kMaxDrainFlushTime);
  PutNumber(image, B + kTriggerWatchDog, v.triggerWatchDog, kMaxTriggerWatchDog);
  for (int e = 0; e < kAlarmEventCount; ++e) {
    std::uint8_t flags = 0;
    for (int a = 0; a < kAlarmActionCount; ++a)
      if (v.alarm[e][a]) flags |= static_cast<std::uint8_t>(1 << a);
    // The Miscellaneous event never keeps the Alarm action: Log, Alarm and Sms1 ticked (bits 0 to
    // 2, value 7) are stored as 5.
    if (e == AlarmMiscellaneous) flags &= static_cast<std::uint8_t>(~(1 << ActionAlarm));
    image.SetByte(B + kAlarmActions + e, flags);
  }
  PutNumber(image, B + kAlarmDelay, v.alarmDelay, kMaxAlarmDelay);
  PutNumber(image, B + kPressureSensorDelay, v.pressureSensorDelay, kMaxPressureSensorDelay);
  image.SetByte(B + kAnalogPressureLevel, Low8(TenthsFromText(v.analogPressureLevel)));
  image.SetByte(B + kStopPumpOnPressure, v.stopPumpOnPressure ? 1 : 0);
  std::uint8_t timeBased = 0;
  for (int p = 0; p < kPumpCount; ++p)
    if (v.timeBasedDispenser[p]) timeBased |= static_cast<std::uint8_t>(1 << p);
  image.SetByte(B + kTimeBasedDispenderMask, timeBased);
  image.SetByte(B + kFlushOnPressure, v.flushOnPressure ? 1 : 0);
  // Any value outside 1..kPumpCount is stored as 0, meaning none.
  image.SetByte(B + kSkyllePump,
                static_cast<std::uint8_t>(v.skyllePump >= 1 && v.skyllePump <= kPumpCount ? v.skyllePump : 0));
  // Every system setup field is written by now, so the block is sealed last.
  image.SealBlock(Region::kSystemSetupBlock, Region::kSystemSetupBlockSize);

  image.SetText(Region::kGsmBlock + kGsmPinCode, kGsmPinCodeWidth, v.gsmPinCode, kGsmPinCodeCopy);
  image.SetText(Region::kGsmBlock + kSmsServiceCenter, kSmsServiceCenterWidth, v.smsServiceCenter,
                kSmsServiceCenterMaxChars);
  // Each SMS group is its own block at SmsBlockOffset(g): two receivers, with numbers at offsets 0
  // and 68 and texts at 16 and 84, sealed once both are in.
  for (int g = 1; g <= Region::kSmsGroupCount; ++g) {
    const int base = Region::SmsBlockOffset(g);
    for (int r = 0; r < kSmsRecipientCount; ++r) {
      image.SetText(base + kSmsNumber[r], kSmsNumberWidth, v.smsNumber[g - 1][r], kSmsNumberMaxChars);
      image.SetText(base + kSmsText[r], kSmsTextWidth[r], v.smsText[g - 1][r], kSmsTextCopy);
    }
    image.SealBlock(base, Region::kSmsBlockSize);
  }
  // All four keys share the one Miele text block, sealed after the last key's LED texts.
  for (int k = 1; k <= kMieleKeyCount; ++k) {
    image.SetText(MieleKeyOffset(k), kMieleHeaderWidth, v.mieleHeader[k - 1], kMieleHeaderMaxChars);
    for (int l = 1; l <= kMieleLedCount; ++l)
      image.SetText(MieleLedOffset(k, l), kMieleLedWidth, v.mieleLed[k - 1][l - 1], kMieleLedMaxChars);
  }
  image.SealBlock(Region::kMieleTextBlock, Region::kMieleTextBlockSize);
}

// Reads the same offsets back: whole numbers as plain decimal text, the two tenths fields through
// TenthsText with sep, and bit sets one bool per bit.
SystemSetupView ShowSystemSetup(const ControllerImage &image, QChar sep) {
  SystemSetupView v;
  for (int p = 1; p <= kPumpCount; ++p) {
    v.pumpName[p - 1] = PumpName(image, p);
    v.pumpMaxTime[p - 1] = Digits(image.Byte(B + kPumpMaxTime + p - 1));
    v.volumeReduction[p - 1] = Digits(image.Byte(B + kVolumeReduction + p - 1));
    v.startDelayTime[p - 1] = TenthsText(image.Byte(B + kStartDelayTime + p - 1), sep);
  }
  const std::uint8_t mask = image.Byte(B + kMachineActiveMask);
  for (int m = 0; m < Region::kMachineCount; ++m) v.machineActive[m] = (mask >> m) & 1;
  v.intermediateFlushTime = Digits(image.Byte(B + kIntermediateFlushTime));
  v.drainFlushTime = Digits(image.Byte(B + kDrainFlushTime));
  v.triggerWatchDog = Digits(image.Byte(B + kTriggerWatchDog));
  // Read big-endian, the counterpart of SetBe16 in StoreSystemSetup.
  v.flowControlTimeLimit = Digits(image.Be16(B + kFlowControlTimeLimit));
  v.flowMeterCount = Digits(image.Byte(B + kFlowMeterCount));
  for (int e = 0; e < kAlarmEventCount; ++e) {
    const std::uint8_t flags = image.Byte(B + kAlarmActions + e);
    for (int a = 0; a < kAlarmActionCount; ++a) v.alarm[e][a] = (flags >> a) & 1;
  }
  v.alarmDelay = Digits(image.Byte(B + kAlarmDelay));
  v.pressureSensorDelay = Digits(image.Byte(B + kPressureSensorDelay));
  v.analogPressureLevel = TenthsText(image.Byte(B + kAnalogPressureLevel), sep);
  v.stopPumpOnPressure = image.Byte(B + kStopPumpOnPressure) != 0;
  const std::uint8_t timeBased = image.Byte(B + kTimeBasedDispenderMask);
  for (int p = 0; p < kPumpCount; ++p) v.timeBasedDispenser[p] = (timeBased >> p) & 1;
  v.flushOnPressure = image.Byte(B + kFlushOnPressure) != 0;
  const int skylle = image.Byte(B + kSkyllePump);
  // Normalised as on storing: a byte outside 1..kPumpCount shows as 0, none.
  v.skyllePump = skylle >= 1 && skylle <= kPumpCount ? skylle : 0;
  v.gsmPinCode = image.Text(Region::kGsmBlock + kGsmPinCode, kGsmPinCodeWidth);
  v.smsServiceCenter = image.Text(Region::kGsmBlock + kSmsServiceCenter, kSmsServiceCenterWidth);
  for (int g = 1; g <= Region::kSmsGroupCount; ++g) {
    const int base = Region::SmsBlockOffset(g);
    for (int r = 0; r < kSmsRecipientCount; ++r) {
      v.smsNumber[g - 1][r] = image.Text(base + kSmsNumber[r], kSmsNumberWidth);
      v.smsText[g - 1][r] = image.Text(base + kSmsText[r], kSmsTextWidth[r]);
    }
  }
  for (int k = 1; k <= kMieleKeyCount; ++k) {
    v.mieleHeader[k - 1] = image.Text(MieleKeyOffset(k), kMieleHeaderWidth);
    for (int l = 1; l <= kMieleLedCount; ++l)
      v.mieleLed[k - 1][l - 1] = image.Text(MieleLedOffset(k, l), kMieleLedWidth);
  }
  return v;
}

// Field by field, each with its own ==, so a single differing text or box makes two views unequal.
bool operator==(const SystemSetupView &a, const SystemSetupView &b) {
  return a.pumpName == b.pumpName && a.pumpMaxTime == b.pumpMaxTime && a.volumeReduction == b.volumeReduction &&
         a.startDelayTime == b.startDelayTime && a.timeBasedDispenser == b.timeBasedDispenser &&
         a.skyllePump == b.skyllePump && a.machineActive == b.machineActive &&
         a.flowControlTimeLimit == b.flowControlTimeLimit && a.flowMeterCount == b.flowMeterCount &&
         a.intermediateFlushTime == b.intermediateFlushTime && a.drainFlushTime == b.drainFlushTime &&
         a.triggerWatchDog == b.triggerWatchDog && a.alarm == b.alarm && a.alarmDelay == b.alarmDelay &&
         a.pressureSensorDelay == b.pressureSensorDelay && a.analogPressureLevel == b.analogPressureLevel &&
         a.stopPumpOnPressure == b.stopPumpOnPressure && a.flushOnPressure == b.flushOnPressure &&
         a.gsmPinCode == b.gsmPinCode && a.smsServiceCenter == b.smsServiceCenter && a.smsNumber == b.smsNumber &&
         a.smsText == b.smsText && a.mieleHeader == b.mieleHeader && a.mieleLed == b.mieleLed;
}

bool MieleTextValid(const ControllerImage &image) {
  return image.BlockValid(Region::kMieleTextBlock, Region::kMieleTextBlockSize);
}

QString PumpName(const ControllerImage &image, int pump) {
  // A pump outside 1..kPumpCount yields an empty text instead of reading outside the name block.
  if (pump < 1 || pump > kPumpCount) return QString();
  return image.Text(PumpNameOffset(pump), kPumpNameWidth);
}

std::uint8_t MachineActiveMask(const ControllerImage &image) {
  return image.Byte(B + kMachineActiveMask);
}

// Machines are 1-based; one out of range gives 0, which TriggerModuleName maps to an empty text.
int TriggerModuleTypeCode(const ControllerImage &image, int machine) {
  if (machine < 1 || machine > Region::kMachineCount) return 0;
  return image.Byte(Region::TriggerModuleOffset(machine));
}

// Only type codes 1 to 3 have names; 0 and any other byte give an empty text, which
// ImageVersionInfo shows as "-".
QString TriggerModuleName(int typeCode) {
  switch (typeCode) {
    case ModuleZQR610: return "ZQR610";
    case ModuleZQR620: return "ZQR620";
    case ModuleZQR621: return "ZQR621";
    default: return QString();
  }
}

ModuleVersion TriggerModuleVersionNumbers(const ControllerImage &image, int machine) {
  if (machine < 1 || machine > Region::kMachineCount) return {};
  // A machine's record holds the type byte at its offset, then the major version at +1 and the
  // minor at +2.
  const int o = Region::TriggerModuleOffset(machine);
  return {image.Byte(o + 1), image.Byte(o + 2)};
}

QString TriggerModuleVersion(const ControllerImage &image, int machine) {
  // Out of range gives an empty text rather than the "0.0" that the zero version would format to;
  // bytes 2 and 5 give "2.5".
  if (machine < 1 || machine > Region::kMachineCount) return QString();
  const ModuleVersion v = TriggerModuleVersionNumbers(image, machine);
  return QString::asprintf("%d.%d", v.major, v.minor);
}
