/*
 * Turns plain text into an encrypted handle and back. Encryption happens in the SecureString
 * constructor, while decryption runs here with a freshly built key and the IV stored beside the
 * cipher text. Every failure gives the empty text, so a caller cannot tell it from an empty value.
 */
#include "host/strguard/strguard.h"

#include "host/strguard/securestringkey.h"
#include "host/strguard/securewipe.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

kfx::SecureString SecString(const std::string& text)
{
    return kfx::SecureString(text);
}

std::string UnSecString(const kfx::SecureString& secure)
{
    const kfx::SecureStringData& data = secure.data();
    if (data.isEmpty() || data.cipherText() == nullptr || data.ivLength() != kfx::kSecureStringIVLength)
        return std::string();

    WipedBuffer key(kfx::kSecureStringKeyLength);
    if (!kfx::buildSecureStringKey(key.data()))
        return std::string();

    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // Decryption never yields more than the cipher text; one block of margin
    // for the library's own bookkeeping.
    WipedBuffer plain(data.cipherTextLength() + EVP_MAX_BLOCK_LENGTH);
    int updated = 0;
    int finalised = 0;
    // The chain stops at the first failing step. A 5-byte text has 16 bytes of cipher text: the
    // update holds that block back (updated 0) and the final call checks the padding and writes 5.
    bool ok = ctx
              && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), data.iv()) == 1
              && EVP_DecryptUpdate(ctx.get(), plain.data(), &updated, data.cipherText(),
                                   static_cast<int>(data.cipherTextLength())) == 1
              && EVP_DecryptFinal_ex(ctx.get(), plain.data() + updated, &finalised) == 1;
    if (!ok)
        return std::string();
    return std::string(reinterpret_cast<const char*>(plain.data()), static_cast<std::size_t>(updated + finalised));
}
