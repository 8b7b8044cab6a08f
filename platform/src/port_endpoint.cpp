// port_endpoint.cpp: "unix:PATH" and "tcp:HOST:PORT", as the socket
// backends and the board server name where a board is served.
#include <cstdio>
#include <cstring>

#include "portio.h"

namespace {

void SetWhy(char* why, size_t whyLen, const char* text, const char* what) {
    // A caller that wants no reason may pass NULL or a zero length; a longer message is cut to
    // fit.
    if (why != nullptr && whyLen > 0) {
        std::snprintf(why, whyLen, "board endpoint \"%.120s\": %s", text, what);
    }
}

// A decimal number of at most `digits` digits and at most `max`; *at moves
// past it. false when there is none or it is too big.
bool Number(const char*& at, unsigned long max, int digits, unsigned long& out) {
    out = 0;
    int n = 0;
    while (*at >= '0' && *at <= '9') {
        // Counting digits before multiplying keeps out from overflowing. Leading zeros count too:
        // with a limit of 5, "00080" gives 80 but "000080" is refused.
        if (++n > digits) {
            return false;
        }
        out = out * 10 + static_cast<unsigned long>(*at - '0');
        ++at;
    }
    return n > 0 && out <= max;
}

// "a.b.c.d" up to the end of [at, end).
bool Ipv4(const char* at, const char* end, unsigned char (&address)[4]) {
    for (int i = 0; i < 4; ++i) {
        unsigned long part = 0;
        // Number does not know end, but stops there because the caller's end is the colon, which
        // is no digit.
        if (!Number(at, 255, 3, part)) {
            return false;
        }
        address[i] = static_cast<unsigned char>(part);
        if (i < 3) {
            if (at >= end || *at != '.') {
                return false;
            }
            ++at;
        }
    }
    // Refuses leftovers: "1.2.3.4.5" fills four parts but stops at the last dot, short of end.
    return at == end;
}

}  // namespace

// Tries the two prefixes in turn. Once the arguments are known to be non-NULL, out is cleared, and
// kind is set only after every check has passed, so it stays 0 on failure even if some address
// bytes were written.
extern "C" int PortParseEndpoint(const char* text, PortEndpoint* out, char* why, size_t whyLen) {
    if (text == nullptr || out == nullptr) {
        SetWhy(why, whyLen, "", "nothing given");
        return 1;
    }
    *out = PortEndpoint{};
    if (std::strncmp(text, "unix:", 5) == 0) {
        const char* path = text + 5;
        const size_t length = std::strlen(path);
        if (length == 0) {
            SetWhy(why, whyLen, text, "no socket path given (unix:PATH)");
            return 1;
        }
        // The NUL needs a place as well, so the longest path is one byte shorter than the array,
        // 107 characters.
        if (length >= sizeof out->path) {
            SetWhy(why, whyLen, text, "path too long for a Unix socket");
            return 1;
        }
        out->kind = PORT_ENDPOINT_UNIX;
        std::memcpy(out->path, path, length + 1);
        return 0;
    }
    if (std::strncmp(text, "tcp:", 4) == 0) {
        const char* host = text + 4;
        // Splitting at the last colon leaves any earlier ones in the host, which Ipv4 then
        // refuses.
        const char* colon = std::strrchr(host, ':');
        if (colon == nullptr) {
            SetWhy(why, whyLen, text, "no port given (tcp:HOST:PORT)");
            return 1;
        }
        const char* at = colon + 1;
        unsigned long port = 0;
        // The end check turns down trailing text such as "80x"; port 0 is accepted.
        if (!Number(at, 65535, 5, port) || *at != '\0') {
            SetWhy(why, whyLen, text, "the port is not a number from 0 to 65535");
            return 1;
        }
        const size_t hostLength = static_cast<size_t>(colon - host);
        // The host ends at the colon, not at a NUL, so the length is compared too; otherwise
        // "localhost2" would match.
        if (hostLength == 9 && std::strncmp(host, "localhost", 9) == 0) {
            const unsigned char loopback[4] = {127, 0, 0, 1};
            std::memcpy(out->address, loopback, sizeof loopback);
        } else if (!Ipv4(host, colon, out->address)) {
            SetWhy(why, whyLen, text,
                   "the host is not a numeric IPv4 address or localhost (no names are looked up)");
            return 1;
        }
        out->kind = PORT_ENDPOINT_TCP;
        out->port = static_cast<unsigned short>(port);
        out->loopback = out->address[0] == 127 ? 1 : 0;
        return 0;
    }
    SetWhy(why, whyLen, text, "not unix:PATH or tcp:HOST:PORT");
    return 1;
}
