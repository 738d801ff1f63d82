/*
 * Checks the wiping helpers by filling memory with a known pattern and looking at what is left:
 * secureZero has to clear its range and leave the neighbouring bytes alone, secureClearString has
 * to overwrite the characters as well as drop the length, and WipedBuffer has to start out zeroed.
 */
#include "host/strguard/securewipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

TEST(SecureZero, ZeroesExactlyTheGivenRange)
{
    unsigned char buffer[8];
    std::memset(buffer, 0xAA, sizeof buffer);
    secureZero(buffer + 2, 3);
    const unsigned char expected[8] = {0xAA, 0xAA, 0, 0, 0, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(0, std::memcmp(buffer, expected, sizeof buffer));
}

TEST(SecureZero, LargeUnalignedRangesWhole)
{
    // Lengths and offsets around the widths a fast wipe works in.
    std::vector<unsigned char> buffer(65536 + 64);
    // The farthest range ends at 31 + 65536 = 65567, which leaves 33 guard bytes of the 65600 to
    // show an overrun. At offset 0 there is no guard in front and that check passes on an empty
    // range.
    for (std::size_t offset : {0u, 1u, 7u, 31u})
        for (std::size_t count : {1u, 15u, 33u, 4095u, 65536u}) {
            std::fill(buffer.begin(), buffer.end(), 0xAA);
            secureZero(buffer.data() + offset, count);
            const auto begin = buffer.begin() + static_cast<std::ptrdiff_t>(offset);
            const auto end = begin + static_cast<std::ptrdiff_t>(count);
            EXPECT_TRUE(std::all_of(buffer.begin(), begin, [](unsigned char c) { return c == 0xAA; }));
            EXPECT_TRUE(std::all_of(begin, end, [](unsigned char c) { return c == 0; })) << offset << " " << count;
            EXPECT_TRUE(std::all_of(end, buffer.end(), [](unsigned char c) { return c == 0xAA; }));
        }
}

TEST(SecureZero, CountZeroTouchesNothing)
{
    unsigned char buffer[4];
    std::memset(buffer, 0xAA, sizeof buffer);
    secureZero(buffer, 0);
    EXPECT_TRUE(std::all_of(buffer, buffer + 4, [](unsigned char c) { return c == 0xAA; }));
    secureZero(nullptr, 0);
    secureZero(nullptr, 16); // a null address is never written through
}

TEST(SecureClearString, ZeroesContentInPlaceAndEmpties)
{
    std::string secret(40, 'p');
    // Kept from before the call: the equal address and capacity below show the string was not
    // reallocated, so this pointer still reaches the old characters.
    const char* buffer = secret.data();
    const std::size_t capacity = secret.capacity();
    secureClearString(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(buffer, secret.data());
    EXPECT_EQ(capacity, secret.capacity());
    EXPECT_TRUE(std::all_of(buffer, buffer + 40, [](char c) { return c == 0; }));
}

TEST(SecureClearString, EmptyAndShortStrings)
{
    std::string empty;
    secureClearString(empty);
    EXPECT_TRUE(empty.empty());

    std::string shortText("pw"); // held inside the string object itself
    const char* buffer = shortText.data();
    secureClearString(shortText);
    EXPECT_TRUE(shortText.empty());
    EXPECT_EQ(0, buffer[0]);
    // The telling byte: index 0 becomes the terminator of any empty string, while a plain clear()
    // would leave the 'w' here.
    EXPECT_EQ(0, buffer[1]);
}

TEST(WipedBuffer, OwnsZeroInitialisedBuffer)
{
    WipedBuffer buffer(32);
    ASSERT_NE(nullptr, buffer.data());
    EXPECT_EQ(32u, buffer.length());
    EXPECT_TRUE(std::all_of(buffer.data(), buffer.data() + 32, [](unsigned char c) { return c == 0; }));
    std::memset(buffer.data(), 0xFF, buffer.length()); // writable over its whole length

    WipedBuffer none(0);
    EXPECT_EQ(0u, none.length());
}

} // namespace
