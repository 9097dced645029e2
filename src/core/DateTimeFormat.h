#pragma once

#include "DateTime.h"
#include "LocaleInfo.h"

#include <string>

namespace horavex::core {

// Writes a date-time with the forms library's pattern letters (case-insensitive):
//   d dd          day of the month, without / with a leading zero
//   ddd dddd      short / long day name
//   ddddd dddddd  the locale's short / long date format
//   m mm          month number; minutes when the last letter before them was an hour letter
//   mmm mmmm      short / long month name
//   y yy          two-digit year; yyy yyyy (or more) four-digit year
//   h hh          hour 0..23, without / with a leading zero
//   n nn          minutes;  s ss  seconds;  z zzz  milliseconds
//   /  :          the locale's date and time separators
//   "..." '...'   copied as they stand
// Any other character is copied. A run of one letter counts only identical characters, so "Dd" is
// two one-letter tokens.
std::string FormatDateTime(const std::string& pattern, TDateTime value, const LocaleInfo& locale);

// The short date format as the program uses it for the whole run: the first run of y letters
// is lengthened to four letters when shorter, and a format without any y gets "yyy" in front.
std::string LengthenShortDateYear(const std::string& shortDateFormat);

} // namespace horavex::core
