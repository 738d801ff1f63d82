// Which sanitizer a test program was built with, for the few tests whose
// checks differ under one: VSC_TEST_ASAN under AddressSanitizer (g++ and
// clang), with its interface (poisoning queries) included.
#ifndef VSC_TESTS_SUPPORT_SANITIZERS_H
#define VSC_TESTS_SUPPORT_SANITIZERS_H

#if defined(__SANITIZE_ADDRESS__)
#define VSC_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VSC_TEST_ASAN 1
#endif
#endif

#ifdef VSC_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

#endif  // VSC_TESTS_SUPPORT_SANITIZERS_H
