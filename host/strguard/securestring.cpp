#include "host/strguard/securestring.h"

#include "host/strguard/encoding.h"
#include "host/strguard/securestringkey.h"
#include "host/strguard/securewipe.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <memory>

namespace kfx {

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Room the cipher may add: one block of padding, with margin.
constexpr std::size_t kCipherSlack = 32;

} // namespace

SecureStringData::SecureStringData()
    : m_bEmpty(true), m_pIV(nullptr), m_nIVLen(0), m_pCipherText(nullptr), m_nCipherTextLen(0), m_nCipherTextCap(0)
{
}

SecureStringData::~SecureStringData()
{
    releaseCipherText();
    releaseIV();
}

void SecureStringData::releaseIV()
{
    secureZero(m_pIV, m_nIVLen);
    delete[] m_pIV;
    m_pIV = nullptr;
    m_nIVLen = 0;
}

void SecureStringData::releaseCipherText()
{
    // The whole buffer, not only the bytes written: it may hold a partial
    // result of a failed run.
    secureZero(m_pCipherText, m_nCipherTextCap);
    delete[] m_pCipherText;
    m_pCipherText = nullptr;
    m_nCipherTextLen = 0;
    m_nCipherTextCap = 0;
}

void SecureStringData::assign(const char* text, std::size_t length)
{
    if (text == nullptr)
        return;
    m_bEmpty = (length == 0);
    if (length == 0 || length > static_cast<std::size_t>(INT_MAX) - kCipherSlack) {
        // Nothing of an earlier value stays behind an empty string.
        m_bEmpty = true;
        releaseCipherText();
        releaseIV();
        return;
    }

    WipedBuffer key(kSecureStringKeyLength);
    std::memset(key.data(), 0xFF, key.length());
    bool ok = buildSecureStringKey(key.data());

    releaseIV();
    m_pIV = new unsigned char[kSecureStringIVLength];
    std::memset(m_pIV, 0xFF, kSecureStringIVLength);
    m_nIVLen = kSecureStringIVLength;
    ok = ok && RAND_bytes(m_pIV, static_cast<int>(m_nIVLen)) == 1;

    CipherContext ctx(EVP_CIPHER_CTX_new());

    releaseCipherText();
    m_nCipherTextCap = static_cast<std::uint32_t>(length + kCipherSlack);
    m_pCipherText = new unsigned char[m_nCipherTextCap];
    std::memset(m_pCipherText, 0xFF, m_nCipherTextCap);
    m_nCipherTextLen = m_nCipherTextCap;

    int updated = 0;
    int finalised = 0;
    ok = ok && ctx
         && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), m_pIV) == 1
         && EVP_EncryptUpdate(ctx.get(), m_pCipherText, &updated, reinterpret_cast<const unsigned char*>(text),
                              static_cast<int>(length)) == 1
         && EVP_EncryptFinal_ex(ctx.get(), m_pCipherText + updated, &finalised) == 1;
    if (ok)
        m_nCipherTextLen = static_cast<std::uint32_t>(updated + finalised);
    else
        m_bEmpty = true;
    // ctx and key are released (the key wiped) here, on every path.
}

SecureString::SecureString() : m_data(std::make_shared<SecureStringData>()) {}

const SecureStringData& SecureString::emptyData()
{
    static const SecureStringData empty;
    return empty;
}

SecureString::SecureString(const std::string& text) : m_data(std::make_shared<SecureStringData>())
{
    m_data->assign(text.data(), text.size());
}

// The encoding instances are made at start-up. They live in this unit so that
// every program that uses secure strings links them in.
const Encoding* const g_pBase64Encoding = &base64Encoding();
const Encoding* const g_pBase64urlEncoding = &base64urlEncoding();
const std::string g_strLineBreak = "\r\n";

} // namespace kfx
