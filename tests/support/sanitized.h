// Whether the test is built with a sanitizer: a sanitizer's shadow memory
// makes the resident size of the program under test say nothing of the
// program's own, so peak-memory bounds are not measured there.
#ifndef MORVEX_TESTS_SUPPORT_SANITIZED_H_
#define MORVEX_TESTS_SUPPORT_SANITIZED_H_

namespace morvex::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace morvex::testing

#endif  // MORVEX_TESTS_SUPPORT_SANITIZED_H_
