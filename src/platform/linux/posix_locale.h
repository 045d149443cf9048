// The regional settings of POSIX locale names, as the Linux build reads them from the locale
// variables and ICU. ProcessRegionalSettings (platform/regional_settings.h) is built on these.
#ifndef TOLMREPORTS_PLATFORM_LINUX_POSIX_LOCALE_H_
#define TOLMREPORTS_PLATFORM_LINUX_POSIX_LOCALE_H_

#include <functional>
#include <string_view>

#include "platform/regional_settings.h"

namespace tolmreports::platform {

// Looks up an environment variable; returns nullptr when it is unset.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The settings of a POSIX locale name: language, optional territory, codeset and modifier
// ("pt_BR.UTF-8", "en_US", "de_DE@euro"). Brazilian Portuguese ("pt", "pt_BR" with any
// codeset) gives PtBr(); other locales come from ICU. An empty name, "C", "POSIX", a
// malformed name or a locale ICU has no data for also gives PtBr(). Never throws.
RegionalSettings RegionalSettingsForLocale(std::string_view posix_name);

// The settings of the locale variables that `lookup` reads: each part from LC_ALL when set,
// else from its category (numbers from LC_NUMERIC, money from LC_MONETARY, dates, times and
// names from LC_TIME, letter case from LC_CTYPE), else from LANG; a category left unset, "C"
// or "POSIX" takes Brazilian Portuguese. ProcessRegionalSettings reads the process's own
// environment so. Never throws.
RegionalSettings RegionalSettingsFromEnvironment(const EnvironmentLookup& lookup);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_LINUX_POSIX_LOCALE_H_
