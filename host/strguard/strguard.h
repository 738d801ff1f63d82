#pragma once
// Conversion between plain text and secure strings.

#include "host/strguard/securestring.h"

#include <string>

// A secure string holding text (empty for the empty text).
kfx::SecureString SecString(const std::string& text);

// The plain text of a secure string; the empty text for an empty one. The
// caller owns the copy and wipes it (secureClearString) when done.
std::string UnSecString(const kfx::SecureString& secure);
