#pragma once
// A commissioned plant's image for tests: versions and serial number, pump
// names, machine 3 with triggers and a Wool program, error log entries and
// months of data log. Built field by field, every block sealed.
#include <QString>

#include "image/ControllerImage.h"

ControllerImage PlantImage();

// Fills data log slot `slot` (0..23) with the month (2000 + year2, month)
// and one counter value, so months are told apart by their contents.
void SetDataLogMonth(ControllerImage &image, int slot, int year2, int month, int counter);
// Appends an error log entry with `code` and counts it.
void AppendErrorEntry(ControllerImage &image, int code, int day, int month);
// Sets a step of machine 3's program and reseals the program.
void SetPlantStep(ControllerImage &image, int machine, int program, int step, int low);
