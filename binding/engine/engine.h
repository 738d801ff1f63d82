#pragma once
// What the client adds to the gSOAP engine, hooked in through a plugin rather
// than by changing the engine: the TLS server name of the next connections,
// extra HTTP request headers, no "Accept-Encoding" request header (an answer
// a server compresses unasked is still decoded), the "Server" header of the
// last response, full TLS handshakes only with the TLS read buffer wiped, the
// TLS context options under the host's Common Criteria policy, an overall
// time limit per exchange, the message limit (the context's recv_maxlength)
// on every byte read for an answer, framing included, a cut or refused HTTP
// head reported as what it is, and no wait for a silent peer when a failed
// TLS connection is closed.
//
// The plugin replaces the context's fopen, fpost, fposthdr, fparse, fparsehdr,
// fsslauth, fsend, frecv and fclose callbacks and chains to the ones it found.
// soap_done removes every plugin and restores the engine's callbacks, so
// register again after each soap_init (the proxy does so in its constructor
// and in reset()).

#include <stdsoap2.h>

#include <cstddef>

// Largest TLS server name kept; the field holds this many characters plus the zero.
constexpr std::size_t kSniHostCapacity = 1024;

// One extra request header. The list owns the entries and both copies.
struct soap_http_header_entry {
    char* name;
    char* value;
    soap_http_header_entry* next;
};

// Plugin id and creation function, for soap_register_plugin(soap, vsc_engine).
extern const char vsc_engine_id[];
int vsc_engine(struct soap* soap, struct soap_plugin* plugin, void* arg);

// Registers the plugin unless the context already has it. SOAP_OK or the engine's error.
int vsc_engine_register(struct soap* soap);

// The TLS server name for the connections opened from now on: the whole field
// is zeroed, then at most 1023 characters of host are kept (null clears it).
// An empty name sends no server name at all. Registers the plugin when needed.
void soap_set_sni_host(struct soap* soap, const char* host);
// The current TLS server name ("" when none or without the plugin).
const char* soap_sni_host(struct soap* soap);

// Appends a copy of the pair to the extra request headers; they are written in
// list order right after "User-Agent" of every request. Nothing is added when
// memory runs out or an argument is null. Registers the plugin when needed.
void soap_add_http_header(struct soap* soap, const char* name, const char* value);
// Frees every entry and empties the list.
void soap_clr_http_headers(struct soap* soap);
// First entry of the list, or null.
const soap_http_header_entry* soap_http_headers(struct soap* soap);

// Value of the last "Server" header of the response being or last read, null
// when the current exchange has received none. The plugin keeps its own copy,
// so the pointer stays valid until the value changes, also across soap_end.
const char* soap_http_server_header(struct soap* soap);
// Empties the stored "Server" value; called at every message start (after
// soap_begin). Connects, requests and response parses empty it by themselves.
void soap_clr_http_server_header(struct soap* soap);

// Overall time limit of one exchange, in the engine's time-out form (> 0
// seconds, < 0 microseconds, 0 off). The engine's send and receive time-outs
// bound each wait alone, so a peer that trickles a byte now and then holds an
// exchange for ever; with a limit, the whole request must be written within it
// (from its first byte) and the whole answer read within it (from the first
// read after the request). Past either, the call fails as on the engine's own
// time-out: SOAP_EOF with the fault string "Timeout", and the connection is
// closed. Each request starts both clocks afresh. Registers the plugin when needed.
void soap_set_exchange_timeout(struct soap* soap, int timeout);
// The current limit (0 when none or without the plugin).
int soap_exchange_timeout(struct soap* soap);

// The message limit: every byte read for the answer of an exchange, as it comes
// off the connection (HTTP head, chunked framing, body as sent), counts against
// the context's recv_maxlength, besides the engine's own count of what it
// decodes. No read goes past it; a further read fails the answer as the
// engine's own limit does: SOAP_EOF, "max message length exceeded" in the
// fault string, and the connection is closed. Each request starts the count afresh.
