#include "host/strguard/securestringkey.h"

#include <openssl/rand.h>

#include <cstdint>
#include <mutex>

namespace kfx {

namespace {

// Each key byte is the low byte of the XOR of two 32-bit values. They are drawn
// once per process from the TLS library's generator, so no key stands in the
// binary and the whole key never sits in memory between uses.
struct KeyHalves {
    std::uint32_t first[kSecureStringKeyLength];
    std::uint32_t second[kSecureStringKeyLength];
    bool ok = false;
};

const KeyHalves& keyHalves()
{
    static KeyHalves halves;
    static std::once_flag once;
    std::call_once(once, [] {
        halves.ok = RAND_bytes(reinterpret_cast<unsigned char*>(halves.first), sizeof halves.first) == 1
                    && RAND_bytes(reinterpret_cast<unsigned char*>(halves.second), sizeof halves.second) == 1;
    });
    return halves;
}

} // namespace

bool buildSecureStringKey(unsigned char* key)
{
    const KeyHalves& halves = keyHalves();
    if (!halves.ok)
        return false;
    for (std::size_t i = 0; i < kSecureStringKeyLength; ++i)
        key[i] = static_cast<unsigned char>((halves.first[i] ^ halves.second[i]) & 0xFF);
    return true;
}

} // namespace kfx
