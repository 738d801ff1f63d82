#pragma once
// Per-context state of the engine plugin and the engine callbacks it replaced.
// Internal to binding/engine.

#include "binding/engine/engine.h"

#include <chrono>
#include <string>

namespace vsc::engine {

struct EngineState {
    char sniHost[kSniHostCapacity] = {};
    soap_http_header_entry* headers = nullptr;
    bool hasServerHeader = false;
    std::string serverHeader;

    // Time limit of each direction of an exchange, in the engine's time-out
    // form (0 off); the clocks start at the first write of the request and at
    // the first read of the answer, and stop again at the next request.
    int exchangeTimeout = 0;
    bool sendStarted = false, recvStarted = false, expired = false;
    std::chrono::steady_clock::time_point sendDeadline, recvDeadline;

    // Bytes read for the answer of the current exchange, as they came off the
    // connection (head, chunked framing and body), and whether a read beyond
    // the message limit was refused.
    unsigned long long answerBytes = 0;
    bool overLimit = false;
    // While the engine parses the answer's HTTP head, and whether the input
    // ended meanwhile.
    bool readingHead = false, headCut = false;
    // The SOAP version of the request (0 when none was set).
    short requestVersion = 0;

    // The socket our connect opened last and whether it is non-blocking (it
    // is when a send or receive time-out was set): only then may a read or a
    // write be tried before the wait for the socket.
    SOAP_SOCKET openedSocket = SOAP_INVALID_SOCKET;
    bool openedNonBlocking = false;

    // The callbacks found at registration, called by ours.
    SOAP_SOCKET (*fopen)(struct soap*, const char*, const char*, int) = nullptr;
    int (*fpost)(struct soap*, const char*, const char*, int, const char*, const char*, ULONG64) = nullptr;
    int (*fposthdr)(struct soap*, const char*, const char*) = nullptr;
    int (*fparse)(struct soap*) = nullptr;
    int (*fparsehdr)(struct soap*, const char*, const char*) = nullptr;
    int (*fsslauth)(struct soap*) = nullptr;
    int (*fsend)(struct soap*, const char*, size_t) = nullptr;
    size_t (*frecv)(struct soap*, char*, size_t) = nullptr;
    int (*fclose)(struct soap*) = nullptr;
};

EngineState* state(struct soap* soap);

void clearServerHeader(EngineState& st);

// The replacements installed by the plugin.
SOAP_SOCKET tlsConnect(struct soap* soap, const char* endpoint, const char* host, int port);
int tlsContextSetup(struct soap* soap);

// True when the context's TLS flags ask for SSL 3.0 and no TLS version.
bool asksSsl3Only(unsigned short sslFlags);
// True when they ask for TLS 1.0 and nothing else.
bool asksTls10Only(unsigned short sslFlags);

}  // namespace vsc::engine
