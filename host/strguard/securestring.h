#pragma once
// The host's secure string: a shared handle to a data object that keeps the
// text only in encrypted form (AES-256-CBC under a per-process key) and wipes
// its buffers when the last handle goes. Plain text goes in through SecString
// and comes out through UnSecString (host/strguard/strguard.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kfx {

class SecureStringData {
public:
    SecureStringData();
    ~SecureStringData();
    SecureStringData(const SecureStringData&) = delete;
    SecureStringData& operator=(const SecureStringData&) = delete;

    // Encrypts length bytes of text in place of any earlier value. A null text
    // changes nothing; the empty text leaves the object empty without buffers.
    // When the encryption fails the object is empty afterwards.
    void assign(const char* text, std::size_t length);

    bool isEmpty() const { return m_bEmpty; }

    const unsigned char* iv() const { return m_pIV; }
    std::uint32_t ivLength() const { return m_nIVLen; }
    const unsigned char* cipherText() const { return m_pCipherText; }
    // Bytes the cipher wrote; the buffer itself holds text length + 32 bytes.
    std::uint32_t cipherTextLength() const { return m_nCipherTextLen; }
    std::uint32_t cipherTextCapacity() const { return m_nCipherTextCap; }

private:
    void releaseIV();
    void releaseCipherText();

    bool m_bEmpty;
    unsigned char* m_pIV;
    std::uint32_t m_nIVLen;
    unsigned char* m_pCipherText;
    std::uint32_t m_nCipherTextLen;
    std::uint32_t m_nCipherTextCap;
};

class SecureString {
public:
    SecureString();
    explicit SecureString(const std::string& text);

    // A moved-from secure string has no data object and is an empty one.
    bool isEmpty() const { return data().isEmpty(); }
    const SecureStringData& data() const { return m_data ? *m_data : emptyData(); }

private:
    static const SecureStringData& emptyData();

    // Copies share the data object; it never changes once made.
    std::shared_ptr<SecureStringData> m_data;
};

} // namespace kfx
