// hsms_peer: a small equipment of the tests' own over the HSMS side, for a
// host library to talk to (hsms_host.mjs). It listens on 127.0.0.1 (port 0:
// a free one, printed on standard output as "port N") and answers:
//   S1F1  -> S1F2 <L[2] <A "ORX-PEER"> <A "1.0">>
//   S1F13 -> S1F14 <L[2] <B 0x00> <L[0]>>, then sends S6F11 W of its own
//   S1F3  -> S1F4 <L[1] <U4 N>>, N the S6F12 replies received so far
// and ends when its standard input ends.
#include "gem/hsms/server.h"
#include "gem/hsms/trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Peer : gem::Endpoint {
    gem::Session* session = nullptr;
    std::atomic<std::uint32_t> acknowledged{0};

    void OnSelected() override {}
    void OnDeselected() override {}
    void OnMessage(const gem::Message& m) override {
        using Bytes = std::vector<std::uint8_t>;
        if (m.stream == 1 && m.function == 1) {
            Bytes b = {0x01, 0x02, 0x41, 0x08};
            for (char c : std::string("ORX-PEER")) b.push_back(static_cast<std::uint8_t>(c));
            b.insert(b.end(), {0x41, 0x03, '1', '.', '0'});
            static_cast<void>(session->Send({1, 2, false, m.system, b}));
        } else if (m.stream == 1 && m.function == 13) {
            static_cast<void>(session->Send(
                {1, 14, false, m.system, {0x01, 0x02, 0x21, 0x01, 0x00, 0x01, 0x00}}));
            // CEID 1, no reports.
            static_cast<void>(session->Send(
                {6,
                 11,
                 true,
                 0,
                 {0x01, 0x03, 0xB1, 0x04, 0, 0, 0, 1, 0xB1, 0x04, 0, 0, 0, 1, 0x01, 0x00}}));
        } else if (m.stream == 6 && m.function == 12) {
            acknowledged.fetch_add(1);
        } else if (m.stream == 1 && m.function == 3) {
            const std::uint32_t n = acknowledged.load();
            static_cast<void>(
                session->Send({1,
                               4,
                               false,
                               m.system,
                               {0x01, 0x01, 0xB1, 0x04, static_cast<std::uint8_t>(n >> 24),
                                static_cast<std::uint8_t>(n >> 16),
                                static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)}}));
        } else if ((m.function & 1) != 0 && m.wbit) {
            static_cast<void>(session->Send({m.stream, 0, false, m.system, {}}));  // SxF0
        }
    }
    void OnReplyTimeout(const gem::Message&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    gem::hsms::ServerOptions options;
    options.port = 0;
    gem::hsms::GemTrace trace("hsms_peer");
    if (argc > 1 && trace.Open(argv[1], "hsms passive tcp:127.0.0.1:0, device 0") != 0) return 1;
    Peer peer;
    gem::hsms::Server server(options, peer, &trace);
    peer.session = &server;
    std::string why;
    if (server.Start(&why) != 0) {
        std::fprintf(stderr, "hsms_peer: %s\n", why.c_str());
        return 1;
    }
    std::printf("port %u\n", server.Port());
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    server.Stop();
    return 0;
}
