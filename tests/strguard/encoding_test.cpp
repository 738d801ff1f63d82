/*
 * Checks the standard and the URL-safe Base64 encodings against literal expectations, one table
 * row per variant, and then that the global pointers name the very objects the accessor functions
 * return.
 */
#include "host/strguard/encoding.h"

#include <gtest/gtest.h>

namespace {

struct EncodingCase {
    const kfx::Encoding* encoding;
    const char* alphabet;
    const char* padding;
    bool url;
};

TEST(Encoding, AlphabetsTablesAndPadding)
{
    const EncodingCase cases[] = {
        {&kfx::base64Encoding(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", "=", false},
        {&kfx::base64urlEncoding(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", "%3D", true},
    };
    for (const EncodingCase& c : cases) {
        const kfx::Encoding& e = *c.encoding;
        EXPECT_EQ(c.alphabet, e.alphabet());
        EXPECT_EQ(c.padding, e.padding());
        EXPECT_EQ("=", e.acceptedPadding());
        EXPECT_EQ(c.url, e.isUrlVariant());
        // Alphabet characters map to their position, '=' to 0, everything else
        // (including the other variant's two characters) to 0xFF.
        const std::string alphabet = c.alphabet;
        for (int b = 0; b < 256; ++b) {
            const std::size_t pos = alphabet.find(static_cast<char>(b));
            // '/' is found at 63 in the first alphabet and so expects 63; in the URL row it is
            // missing and expects 0xFF. '=' shares the value 0 with 'A', so the table alone can't
            // tell padding from data.
            const unsigned expected = pos != std::string::npos ? static_cast<unsigned>(pos) : b == '=' ? 0u : 0xFFu;
            EXPECT_EQ(expected, e.decodeTable()[b]) << c.padding << " byte " << b;
        }
    }
}

TEST(Encoding, StartUpInstances)
{
    EXPECT_EQ(&kfx::base64Encoding(), kfx::g_pBase64Encoding);
    EXPECT_EQ(&kfx::base64urlEncoding(), kfx::g_pBase64urlEncoding);
    EXPECT_EQ("\r\n", kfx::g_strLineBreak);
}

} // namespace
