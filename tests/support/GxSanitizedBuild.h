// Whether this test program was built with a sanitizer: its instrumentation slows every memory
// access several times and replaces the allocator, which a few tests must allow for.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kGxSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kGxSanitizedBuild = true;
#else
inline constexpr bool kGxSanitizedBuild = false;
#endif
#else
inline constexpr bool kGxSanitizedBuild = false;
#endif
