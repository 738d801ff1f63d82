/*
 * Checks the UTF-8 decoding of tq_str_convert against exact wide strings, for valid text,
 * ill-formed sequences, short lengths and short buffers. The convert helpers own the output
 * buffer, check its edges and the returned count, and hand back the counted characters. The last
 * test calls the function directly to pass null pointers and another code page.
 */
#include "host/tq_dll/tq_dll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Converts with a buffer of exactly `capacity` characters, guarded on both
// sides, so any write out of bounds shows as a changed guard.
std::wstring convert(const std::string& in, int capacity, int len) {
    const wchar_t guard = L'#';
    std::vector<wchar_t> buf(static_cast<size_t>(capacity) + 2, guard);
    const int n = tq_str_convert(TQ_CP_UTF8, buf.data() + 1, capacity, in.data(), len);
    EXPECT_EQ(buf.front(), guard);
    EXPECT_EQ(buf.back(), guard);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, capacity);
    return std::wstring(buf.data() + 1, static_cast<size_t>(n));
}

std::wstring convert(const std::string& in) {
    // One output character per input byte is enough room, since even four ill-formed bytes give no
    // more than four U+FFFD.
    return convert(in, static_cast<int>(in.size()), static_cast<int>(in.size()));
}

struct Case {
    const char* name;
    std::string in;
    std::wstring out;
};

TEST(TqStrConvert, DecodesValidAndReplacesEachIllFormedPart) {
    const std::vector<Case> cases = {
        {"ascii", "1201", L"1201"},
        {"two bytes", "caf\xC3\xA9", L"caf\u00E9"},
        {"three bytes", "\xE2\x82\xAC", L"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", L"\U0001F600"},
        {"highest code point", "\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
        {"embedded zero", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"stray continuation", "a\x80" "b", L"a\uFFFDb"},
        {"lead without continuation", "\xC3(", L"\uFFFD("},
        {"truncated at end", "ab\xE2\x82", L"ab\uFFFD"},
        {"overlong two bytes", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead bytes", "\xF5\xFF", L"\uFFFD\uFFFD"},
        {"bad byte keeps next character", "\xE2\x82" "\xC3\xA9", L"\uFFFD\u00E9"},
    };
    for (const auto& c : cases) EXPECT_EQ(convert(c.in), c.out) << c.name;
}

TEST(TqStrConvert, NeverReadsPastLength) {
    // The bytes after `len` would complete the sequence; they must not be read.
    const std::string in = "x\xE2\x82\xAC";
    // Length 3 covers x, E2 and 82, so the cut sequence gives one U+FFFD even though AC follows in
    // memory.
    EXPECT_EQ(convert(in, 8, 3), L"x\uFFFD");
    EXPECT_EQ(convert(in, 8, 0), L"");
}

TEST(TqStrConvert, StopsAtCapacityOnWholeCharacters) {
    EXPECT_EQ(convert("abcdef", 3, 6), L"abc");
    // Capacity counts characters, not bytes: two of them use up four of the six bytes.
    EXPECT_EQ(convert("\xC3\xA9\xC3\xA9\xC3\xA9", 2, 6), L"\u00E9\u00E9");
}

TEST(TqStrConvert, SizingQueryAndEdgeArguments) {
    // A null buffer with capacity 0 asks for the size needed: 4 bytes hold 3 characters.
    EXPECT_EQ(tq_str_convert(TQ_CP_UTF8, nullptr, 0, "a\xC3\xA9z", 4), 3);
    wchar_t out[8] = {};
    EXPECT_EQ(tq_str_convert(TQ_CP_UTF8, out, 8, "zero-ended", -1), 8);  // capacity stops it
    // Length -1 reads up to the terminating zero and leaves it out of the count, so the result is
    // 2 and not 3.
    EXPECT_EQ(tq_str_convert(TQ_CP_UTF8, out, 8, "hi", -1), 2);
    EXPECT_EQ(std::wstring(out, 2), L"hi");
    EXPECT_EQ(tq_str_convert(TQ_CP_UTF8, out, 8, nullptr, 3), 0);
    EXPECT_EQ(tq_str_convert(1252, out, 8, "abc", 3), 0);
}

}  // namespace
