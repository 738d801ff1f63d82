#pragma once
// The key of the secure strings, shared by the encrypting assignment and
// UnSecString; nothing outside this library needs it.

#include <cstddef>

namespace kfx {

constexpr std::size_t kSecureStringKeyLength = 32;
constexpr std::size_t kSecureStringIVLength = 16;

// Writes the 32-byte key into key. False when the process's key material could
// not be drawn from the random generator; the key buffer is then unusable.
bool buildSecureStringKey(unsigned char* key);

} // namespace kfx
