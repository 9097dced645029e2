#pragma once

#include "core/LocaleInfo.h"

#include <functional>
#include <string>

namespace horavex::platform {

// The name of the locale that rules date and time texts: LC_ALL, else LC_TIME, else LANG (the
// first one set and not empty), else "C". `lookup` reads an environment variable.
std::string LcTimeLocaleName(const std::function<const char*(const char*)>& lookup);

// The regional settings of the named locale's LC_TIME category, read through the C library.
// English for the C and POSIX locales (C.UTF-8 included) and for a locale the system lacks.
core::LocaleInfo ReadLocale(const std::string& localeName);

// ReadLocale of the user's locale as the environment names it.
core::LocaleInfo ReadSystemLocale();

} // namespace horavex::platform
