/*
 * Supplies the standard and the URL-safe Base64 alphabets as shared constant objects, each
 * constructor passing its characters and padding to a common base that derives the decode table
 * from them.
 */
#include "host/strguard/encoding.h"

#include <utility>

namespace kfx {

namespace {

std::array<unsigned char, 256> makeDecodeTable(const std::string& alphabet)
{
    std::array<unsigned char, 256> table;
    table.fill(0xFF);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    // The value 0 is also that of 'A', so the table alone cannot tell padding from data.
    table[static_cast<unsigned char>('=')] = 0;
    return table;
}

} // namespace

Encoding::~Encoding() = default;

// The table is built from m_alphabet, not from the moved-from parameter, so m_alphabet must stay
// declared before m_decodeTable.
AlphabetEncoding::AlphabetEncoding(std::string alphabet, std::string padding, std::string acceptedPadding)
    : m_alphabet(std::move(alphabet)),
      m_decodeTable(makeDecodeTable(m_alphabet)),
      m_padding(std::move(padding)),
      m_acceptedPadding(std::move(acceptedPadding))
{
}

Base64Encoding::Base64Encoding()
    : AlphabetEncoding("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", "=", "=")
{
}

Base64urlEncoding::Base64urlEncoding()
    : AlphabetEncoding("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", "%3D", "=")
{
}

const Base64Encoding& base64Encoding()
{
    static const Base64Encoding instance;
    return instance;
}

const Base64urlEncoding& base64urlEncoding()
{
    static const Base64urlEncoding instance;
    return instance;
}

} // namespace kfx
