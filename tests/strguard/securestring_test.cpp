/*
 * Exercises encrypted strings from both ends: the SecString and UnSecString round trip, and the IV
 * and cipher buffers that SecureStringData exposes underneath. The layout tests fix how long those
 * buffers are for a given text length, the handle tests fix that copies share one data object
 * while a move leaves an empty one behind, and the last two cover the key and use from four
 * threads at once.
 */
#include "host/strguard/securestring.h"
#include "host/strguard/securestringkey.h"
#include "host/strguard/strguard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

using kfx::SecureString;
using kfx::SecureStringData;

// Takes the length explicitly, since cipher bytes may include zeros that would end a C string
// early.
std::string bytesOf(const SecureStringData& data)
{
    return std::string(reinterpret_cast<const char*>(data.cipherText()), data.cipherTextLength());
}

TEST(SecureString, DefaultAndEmptyTextHoldNoBuffers)
{
    for (const SecureString& s : {SecureString(), SecureString(std::string()), SecString("")}) {
        EXPECT_TRUE(s.isEmpty());
        EXPECT_EQ(nullptr, s.data().iv());
        EXPECT_EQ(0u, s.data().ivLength());
        EXPECT_EQ(nullptr, s.data().cipherText());
        EXPECT_EQ(0u, s.data().cipherTextLength());
        EXPECT_EQ("", UnSecString(s));
    }
}

TEST(SecureString, CipherTextLengthIsWhatTheCipherWroteAndTheRestStaysFF)
{
    // Padding is added even to a full block: 15 bytes give 16 of cipher text, 16 give 32. With a
    // capacity of n + 32 the unused tail is n % 16 + 16 bytes, so the 0xFF check below never runs
    // over an empty range.
    for (std::size_t n : {1u, 15u, 16u, 17u, 40u, 1000u}) {
        const std::string text(n, 'k');
        SecureString s(text);
        const SecureStringData& d = s.data();
        ASSERT_FALSE(s.isEmpty()) << n;
        EXPECT_EQ(16u, d.ivLength());
        EXPECT_EQ(n + 32, d.cipherTextCapacity());
        EXPECT_EQ((n / 16 + 1) * 16, d.cipherTextLength()) << n; // CBC with padding
        EXPECT_TRUE(std::all_of(d.cipherText() + d.cipherTextLength(), d.cipherText() + d.cipherTextCapacity(),
                                [](unsigned char c) { return c == 0xFF; }))
            << n;
        // A one-byte text turns up in random cipher bytes by chance; longer ones must not.
        if (n >= 15) {
            EXPECT_EQ(std::string::npos, bytesOf(d).find(text)) << n;
        }
    }
}

TEST(SecureString, RoundTripsThroughSecStringAndUnSecString)
{
    // The sizes include one full block and 256 of them; the embedded NUL needs the explicit length
    // 10, or the literal would stop after three characters.
    const std::string texts[] = {
        "p",
        "correct horse battery staple",
        std::string("nul\0inside", 10),
        std::string(16, 'x'),
        "p\xC3\xA4ssw\xC3\xB6rd",
        std::string(4096, 'z'),
    };
    for (const std::string& text : texts)
        EXPECT_EQ(text, UnSecString(SecString(text))) << text.size();
}

TEST(SecureString, CipherTextDiffersFromRunToRun)
{
    const std::string text = "the same secret";
    SecureString a = SecString(text);
    SecureString b = SecString(text);
    EXPECT_NE(0, std::memcmp(a.data().iv(), b.data().iv(), 16));
    EXPECT_NE(bytesOf(a.data()), bytesOf(b.data()));
    EXPECT_EQ(UnSecString(a), UnSecString(b));
}

TEST(SecureString, CopiesShareOneDataObject)
{
    SecureString a = SecString("shared");
    SecureString b = a;
    EXPECT_EQ(&a.data(), &b.data());
    a = SecureString();
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ("shared", UnSecString(b)); // the last handle keeps it alive
}

TEST(SecureString, AMovedFromSecureStringIsAnEmptyOne)
{
    SecureString constructedFrom = SecString("pw-moved-away");
    SecureString byConstruction(std::move(constructedFrom));
    SecureString assignedFrom = SecString("pw-moved-away");
    SecureString byAssignment;
    byAssignment = std::move(assignedFrom);
    // data() must still return a usable reference after a move, so both ways of moving are put
    // through the same reads, copy and reassignment.
    for (SecureString* movedFrom : {&constructedFrom, &assignedFrom}) {
        EXPECT_TRUE(movedFrom->isEmpty());
        EXPECT_EQ(nullptr, movedFrom->data().cipherText());
        EXPECT_EQ(0u, movedFrom->data().ivLength());
        EXPECT_EQ("", UnSecString(*movedFrom));
        const SecureString copy = *movedFrom;  // copies of it are empty too
        EXPECT_TRUE(copy.isEmpty());
        *movedFrom = SecString("pw-given-again");  // and it takes a new value
        EXPECT_EQ("pw-given-again", UnSecString(*movedFrom));
    }
    EXPECT_EQ("pw-moved-away", UnSecString(byConstruction));
    EXPECT_EQ("pw-moved-away", UnSecString(byAssignment));
}

TEST(SecureStringData, Reassignment)
{
    SecureStringData d;
    d.assign("first", 5);
    const unsigned char* buffer = d.cipherText();

    // The null pointer wins over the length of 5, whereas the non-null empty text further down
    // clears the object.
    d.assign(nullptr, 5); // a null text changes nothing
    EXPECT_FALSE(d.isEmpty());
    EXPECT_EQ(buffer, d.cipherText());

    d.assign("second value", 12);
    EXPECT_FALSE(d.isEmpty());
    EXPECT_EQ(12u + 32, d.cipherTextCapacity());

    d.assign("", 0); // no trace of the earlier value is kept
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(nullptr, d.cipherText());
    EXPECT_EQ(nullptr, d.iv());
}

TEST(SecureStringKey, StableWithinTheProcessAndNotTrivial)
{
    unsigned char first[32];
    unsigned char second[32];
    // Opposite fill patterns make the comparison prove that all 32 bytes were written: one left
    // alone would be 0xFF in one buffer and 0 in the other.
    std::memset(first, 0xFF, sizeof first);
    std::memset(second, 0, sizeof second);
    ASSERT_TRUE(kfx::buildSecureStringKey(first));
    ASSERT_TRUE(kfx::buildSecureStringKey(second));
    EXPECT_EQ(0, std::memcmp(first, second, 32));
    EXPECT_GT(std::set<unsigned char>(first, first + 32).size(), 8u);
}

TEST(SecureString, ConcurrentUseFromSeveralThreads)
{
    std::vector<std::thread> threads;
    // Each thread writes its own element and the vector never grows, so no lock is needed; the
    // counts are read after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                std::string text = "secret-" + std::to_string(t) + "-" + std::to_string(i);
                if (UnSecString(SecString(text)) != text)
                    ++failures[t];
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(std::vector<int>(4, 0), failures);
}

} // namespace
