// Text conversion of the host: multi-byte text to wide text.
#pragma once

#include <cwchar>

// Code page number of UTF-8, the only code page converted here.
constexpr unsigned int TQ_CP_UTF8 = 65001;

// Converts `len` bytes of `in` (code page `codepage`) into at most `capacity`
// wide characters at `out` and returns the count written. Reads nothing past
// `len` bytes (a negative `len` means "up to the terminating zero") and writes
// nothing past `capacity` characters; output stops at the last whole
// character that fits. Zero bytes inside `len` convert to L'\0'; no
// terminator is added. Each ill-formed part of the input (stray or missing
// continuation bytes, overlong forms, surrogates, values above U+10FFFF)
// becomes one U+FFFD. With `out` null or `capacity` 0 nothing is written and
// the count the whole input needs is returned. An unknown code page or a null
// `in` gives 0.
int tq_str_convert(unsigned int codepage, wchar_t* out, int capacity, const char* in, int len);
