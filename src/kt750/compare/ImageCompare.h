#pragma once
// Compares two controller images and lists every difference as a person
// reads it: by region and field with the editors' captions ("Machine 3,
// program Wool, step 2, Low [ml]: 10 → 12"), the logs as a summary ("Data
// log: 3 months differ"), and bytes that no field covers by address range.
// A checksum byte is listed only when nothing else in its block differs.
#include <QString>
#include <vector>

#include "image/ControllerImage.h"

struct ImageDifference {
  enum Kind {
    Field,    // a named field: mine → other
    Summary,  // a log: summary, with each image's state in mine and other
    Bytes,    // bytes no field covers: name is the address range
  };
  Kind kind = Field;
  int address = 0;  // the first byte concerned, for ordering
  int length = 0;
  QString region;  // "Header", "System setup", "Machine 3", "Error log", ...
  QString name;    // within the region: "program Wool, step 2, Low [ml]", "3 months differ"
  QString field;   // as the line names it: "Machine 3, program Wool, step 2, Low [ml]"
  QString mine;    // the value in the first image ("this image")
  QString other;   // the value in the second image
};

// Every difference between `mine` and `other` in the address range
// [start, end), in address order. A field is compared when all of its bytes
// lie in the range; the logs only when the range holds them whole.
std::vector<ImageDifference> CompareImages(const ControllerImage &mine, const ControllerImage &other,
                                           int start = 0, int end = Region::kImageSize);

// One line: "field: mine → other", or "field: summary" for a log.
QString DifferenceLine(const ImageDifference &difference);
