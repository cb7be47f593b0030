// Locale and time-zone facts the script builtins report, in the shapes the scripts expect:
// a numeric locale identifier of the Windows family (0x0411 Japanese, 0x0409 English (US), ...)
// and a time-zone name with its bias in minutes (UTC = local time + bias).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The identifier of a POSIX locale name such as "ja_JP.UTF-8" or "en_GB@euro": language and
// territory looked up in a table, then the language alone; 0x0409 for "C", "POSIX", an empty or
// unknown name.
uint32_t GxLocaleNameToLcid(std::string_view localeName);

// The process's default locale from the environment (LC_ALL, then LC_MESSAGES, then LANG; the
// first one that is set and not empty).
uint32_t GxGetSystemDefaultLcid();

// Makes the process's character type (LC_CTYPE) a UTF-8 one before any message box is shown:
// the environment's own locale where it names one that exists here with UTF-8 characters, else
// "C.UTF-8". The window system's box takes its locale afresh from the environment, so the
// environment is made to say the same (LC_CTYPE set; an LC_ALL, which would override it, is
// spread over the other categories so that they stay as they were). Call it before any thread
// starts. The name of the character type now in use; empty when no UTF-8 one exists (the
// character type is then "C").
std::string GxUseUtf8CharacterType();

// The standard-time name of the process's time zone (tzname[0] after tzset), e.g. "JST", "UTC".
std::u16string GxGetTimeZoneStandardName();

// The standard-time bias in minutes, UTC = local time + bias: -540 in Tokyo, 0 in UTC,
// 300 in New York.
int32_t GxGetTimeZoneBias();
