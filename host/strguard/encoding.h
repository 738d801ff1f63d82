#pragma once
// The two Base64 alphabets. One instance of each, and the line-break text,
// are made when the library starts.

#include <array>
#include <string>

namespace kfx {

class Encoding {
public:
    virtual ~Encoding();
    // The 64 characters, in value order.
    virtual const std::string& alphabet() const = 0;
    // Indexed by a byte value: its position in the alphabet, 0 for '=', 0xFF otherwise.
    virtual const std::array<unsigned char, 256>& decodeTable() const = 0;
    virtual const std::string& padding() const = 0;
    virtual const std::string& acceptedPadding() const = 0;
    virtual bool isUrlVariant() const = 0;
};

// An alphabet with its decode table and padding; the two variants differ only in these.
class AlphabetEncoding : public Encoding {
public:
    const std::string& alphabet() const override { return m_alphabet; }
    const std::array<unsigned char, 256>& decodeTable() const override { return m_decodeTable; }
    const std::string& padding() const override { return m_padding; }
    const std::string& acceptedPadding() const override { return m_acceptedPadding; }

protected:
    AlphabetEncoding(std::string alphabet, std::string padding, std::string acceptedPadding);

private:
    std::string m_alphabet;
    std::array<unsigned char, 256> m_decodeTable;
    std::string m_padding;
    std::string m_acceptedPadding;
};

class Base64Encoding final : public AlphabetEncoding {
public:
    Base64Encoding();
    bool isUrlVariant() const override { return false; }
};

class Base64urlEncoding final : public AlphabetEncoding {
public:
    Base64urlEncoding();
    bool isUrlVariant() const override { return true; }
};

// The start-up instances (each built once, thread-safely, on first use).
const Base64Encoding& base64Encoding();
const Base64urlEncoding& base64urlEncoding();

extern const Encoding* const g_pBase64Encoding;
extern const Encoding* const g_pBase64urlEncoding;
extern const std::string g_strLineBreak;

} // namespace kfx
