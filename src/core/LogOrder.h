#pragma once

#include "Log.h"

namespace horavex::core {

// The eight orders of the session log. Each returns -1 when `first` belongs before `second`,
// +1 when after it, 0 when their keys are equal. Keys:
//  - login: the whole Login value;
//  - login / logout time of day: the value less its integer part (toward zero); an unknown
//    logout (0) has the key 0, like a logout at 00:00;
//  - duration: Logout - Login in days; an unknown logout gives -Login, so such entries come
//    after every known duration longest first and before them shortest first.
// A crash entry is ordered by its recorded Logout like any other. A key that is not a number
// (only a damaged store could hold one) sorts after every number in both directions, so every
// routine stays a strict weak order.
int CompareLoginOldestFirst(const Log& first, const Log& second);
int CompareLoginNewestFirst(const Log& first, const Log& second);
int CompareLoginTimeEarliestFirst(const Log& first, const Log& second);
int CompareLoginTimeLatestFirst(const Log& first, const Log& second);
int CompareLogoutTimeEarliestFirst(const Log& first, const Log& second);
int CompareLogoutTimeLatestFirst(const Log& first, const Log& second);
int CompareDurationShortestFirst(const Log& first, const Log& second);
int CompareDurationLongestFirst(const Log& first, const Log& second);

using LogCompare = int (*)(const Log& first, const Log& second);

// Sorts the log in place by `compare`; entries with equal keys come out in no defined order.
void SortSessionLog(SessionLog& log, LogCompare compare);

} // namespace horavex::core
