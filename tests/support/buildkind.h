#pragma once
// What the build of a test program does to its times and its memory.

#include <QtGlobal>

// Built with AddressSanitizer: every allocation and access is checked, so the
// programs run two to three times slower, and freed heap blocks are kept in
// quarantine instead of being given back.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// How long the window may stand still at most while it works through a
// flood or waits on a blocked line: a second in a normal build (the faults
// these limits catch froze it for several seconds), twice that in a
// sanitized build on a loaded machine.
constexpr qint64 kLongestStandStillMs = kSanitizedBuild ? 2000 : 1000;
