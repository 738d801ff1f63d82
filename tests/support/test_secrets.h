// The passwords and session keys the tests log in with. Long and distinctive,
// so the secret sweep (secret_sweep.h) can tell them apart from any other text
// of a log line; the sweep registers every one of them at start-up.
#pragma once

namespace vsc::test {

inline constexpr char kPassword[] = "pw-Zq7-alice-5c1d";    // the login password of the tests
inline constexpr char kOtherPassword[] = "pw-Zq7-bob-8e2f";  // a second user's, where two differ
inline constexpr char kSessionKey[] = "SK-Zq7-session-3a9b";       // handed out by scripted logins
inline constexpr char kOtherSessionKey[] = "SK-Zq7-session-7d41";  // a second session's

}  // namespace vsc::test
