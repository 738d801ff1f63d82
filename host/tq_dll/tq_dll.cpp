#include "host/tq_dll/tq_dll.h"

#include <climits>
#include <cstring>

static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 here");

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Decodes one character at p (end > p) and returns how many bytes it used.
// Ill-formed input yields U+FFFD over its maximal well-formed prefix, so one
// bad byte never swallows the valid character after it.
int decodeOne(const unsigned char* p, const unsigned char* end, wchar_t& ch) {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        ch = b0;
        return 1;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    wchar_t value;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;        // no overlong forms
        else if (b0 == 0xED) hi = 0x9F;   // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;        // no overlong forms
        else if (b0 == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
    } else {
        ch = kReplacement;                // continuation byte or C0, C1, F5..FF
        return 1;
    }
    int used = 1;
    for (int i = 0; i < need; ++i, lo = 0x80, hi = 0xBF) {
        if (p + used >= end || p[used] < lo || p[used] > hi) {
            ch = kReplacement;
            return used;
        }
        value = (value << 6) | (p[used] & 0x3F);
        ++used;
    }
    ch = value;
    return used;
}

}  // namespace

int tq_str_convert(unsigned int codepage, wchar_t* out, int capacity, const char* in, int len) {
    if (codepage != TQ_CP_UTF8 || in == nullptr) return 0;
    size_t bytes = len < 0 ? std::strlen(in) : static_cast<size_t>(len);
    if (bytes > INT_MAX) bytes = INT_MAX;  // the count must fit the result
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    const auto* end = p + bytes;
    const bool sizing = out == nullptr || capacity <= 0;
    int count = 0;
    while (p < end && (sizing || count < capacity)) {
        wchar_t ch;
        p += decodeOne(p, end, ch);
        if (!sizing) out[count] = ch;
        ++count;
    }
    return count;
}
