// The HSMS side's speed on loopback, side by side with secs4js's own
// equipment side (node, from the build tree's secs4js folder) answering the
// same host, a client of the bench's own:
//   S1F1InTurns    one S1F1/S1F2 round trip on each in turn; median and p99
//                  of each, and the ratio of the medians (ours / secs4js)
//   S1F1Outstanding/ours, /secs4js
//                  64 S1F1 kept outstanding: replies a second
// Ours is the HSMS server (gem/hsms/server.h) with an endpoint that answers
// S1F1 through Session::Send as the equipment model does (from the HSMS
// thread, posted to it). Without node or secs4js (tests/gem_interop/
// secs4js.sh installs it) the secs4js figures are skipped.
#include "gem/hsms/server.h"

#include <asio.hpp>
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;

struct S1F1Endpoint : gem::Endpoint {
    gem::Session* session = nullptr;
    void OnSelected() override {}
    void OnDeselected() override {}
    void OnMessage(const gem::Message& m) override {
        if (m.stream == 1 && m.function == 1)
            static_cast<void>(session->Send({1,
                                             2,
                                             false,
                                             m.system,
                                             {0x01, 0x02, 0x41, 0x03, 'O', 'R', 'X', 0x41, 0x07,
                                              '1', '.', '0', '.', '0', '.', '1'}}));
    }
    void OnReplyTimeout(const gem::Message&) override {}
};

// secs4js's equipment, a child process.
struct Node {
    pid_t pid = -1;
    int input = -1;
    std::uint16_t port = 0;

    bool Start() {
#ifdef ORX_SECS4JS_DIR
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            setenv("SECS4JS_DIR", ORX_SECS4JS_DIR, 1);
            execlp("node", "node", ORX_BENCH_DIR "/secs4js_equipment.mjs", nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input = in[1];
        FILE* f = fdopen(out[0], "r");
        char line[64] = {};
        unsigned p = 0;
        if (f != nullptr && std::fgets(line, sizeof line, f) != nullptr &&
            std::sscanf(line, "port %u", &p) == 1)
            port = static_cast<std::uint16_t>(p);
        return port != 0;
#else
        return false;
#endif
    }
    ~Node() {
        if (input >= 0) close(input);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

Bytes Frame(std::uint8_t b2, std::uint8_t b3, std::uint8_t stype, std::uint32_t system,
            std::uint16_t session) {
    return {0,
            0,
            0,
            10,
            static_cast<std::uint8_t>(session >> 8),
            static_cast<std::uint8_t>(session),
            b2,
            b3,
            0,
            stype,
            static_cast<std::uint8_t>(system >> 24),
            static_cast<std::uint8_t>(system >> 16),
            static_cast<std::uint8_t>(system >> 8),
            static_cast<std::uint8_t>(system)};
}

// The host: blocking reads and writes.
class Host {
  public:
    bool Open(std::uint16_t port) {
        asio::error_code ec;
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        if (ec) return false;
        socket_.set_option(tcp::no_delay(true));
        Write(Frame(0, 0, 1, ++system_, 0xFFFF));
        Bytes reply;
        return Read(reply) && reply[9] == 2 && reply[7] == 0;
    }
    void Write(const Bytes& b) { asio::write(socket_, asio::buffer(b)); }
    void SendS1F1() { Write(Frame(0x81, 1, 0, ++system_, 0)); }
    // One frame (length, header, text); false when the stream ends.
    bool Read(Bytes& frame) {
        frame.resize(4);
        asio::error_code ec;
        asio::read(socket_, asio::buffer(frame), ec);
        if (ec) return false;
        const std::uint32_t n = static_cast<std::uint32_t>(frame[0]) << 24 |
                                static_cast<std::uint32_t>(frame[1]) << 16 |
                                static_cast<std::uint32_t>(frame[2]) << 8 | frame[3];
        frame.resize(4 + n);
        asio::read(socket_, asio::buffer(frame.data() + 4, n), ec);
        return !ec;
    }
    // S1F1 out, its S1F2 back (linktests and the like passed over).
    bool RoundTrip() {
        SendS1F1();
        Bytes reply;
        do {
            if (!Read(reply)) return false;
        } while (!(reply[9] == 0 && reply[7] == 2));
        return true;
    }

  private:
    asio::io_context io_;
    tcp::socket socket_{io_};
    std::uint32_t system_ = 0;
};

// Both sides and one host connection to each, for every benchmark (secs4js's
// equipment serves one connection and listens anew on another port after it).
struct Sides {
    S1F1Endpoint endpoint;
    std::unique_ptr<gem::hsms::Server> ours;
    Node node;
    bool secs4js = false;
    Host oursHost;
    Host theirsHost;
    bool oursSelected = false;

    Sides() {
        gem::hsms::ServerOptions o;
        o.port = 0;
        ours = std::make_unique<gem::hsms::Server>(o, endpoint, nullptr);
        endpoint.session = ours.get();
        std::string why;
        if (ours->Start(&why) != 0) std::fprintf(stderr, "gem_bench: %s\n", why.c_str());
        oursSelected = oursHost.Open(ours->Port());
        secs4js = node.Start() && theirsHost.Open(node.port);
    }
};

Sides& TheSides() {
    static Sides* sides = new Sides;
    return *sides;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void S1F1InTurns(benchmark::State& state) {
    Sides& s = TheSides();
    Host& ours = s.oursHost;
    Host& theirs = s.theirsHost;
    if (!s.oursSelected) {
        state.SkipWithError("our side does not select");
        return;
    }
    const bool both = s.secs4js;
    std::vector<double> a;
    std::vector<double> b;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!ours.RoundTrip()) {
            state.SkipWithError("our side stopped answering");
            return;
        }
        const auto t1 = Clock::now();
        a.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        if (both) {
            if (!theirs.RoundTrip()) {
                state.SkipWithError("secs4js stopped answering");
                return;
            }
            b.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t1).count());
        }
    }
    state.counters["ours_median_us"] = Percentile(a, 0.5);
    state.counters["ours_p99_us"] = Percentile(a, 0.99);
    if (both) {
        state.counters["secs4js_median_us"] = Percentile(b, 0.5);
        state.counters["secs4js_p99_us"] = Percentile(b, 0.99);
        state.counters["median_ratio"] = Percentile(a, 0.5) / Percentile(b, 0.5);
    } else {
        state.SetLabel("secs4js not at hand (tests/gem_interop/secs4js.sh)");
    }
}
BENCHMARK(S1F1InTurns)->Iterations(20000)->UseRealTime();

void S1F1Outstanding(benchmark::State& state, bool secs4js) {
    Sides& s = TheSides();
    if (secs4js && !s.secs4js) {
        state.SkipWithError("secs4js not at hand (tests/gem_interop/secs4js.sh)");
        return;
    }
    if (!secs4js && !s.oursSelected) {
        state.SkipWithError("our side does not select");
        return;
    }
    Host& host = secs4js ? s.theirsHost : s.oursHost;
    constexpr int kOutstanding = 64;
    for (int i = 0; i < kOutstanding; ++i) host.SendS1F1();
    Bytes reply;
    std::int64_t replies = 0;
    for (auto _ : state) {
        if (!host.Read(reply)) {
            state.SkipWithError("the stream ended");
            return;
        }
        if (reply[9] == 0 && reply[7] == 2) {
            ++replies;
            host.SendS1F1();
        }
    }
    for (int i = 0; i < kOutstanding; ++i) host.Read(reply);
    state.SetItemsProcessed(replies);
}
BENCHMARK_CAPTURE(S1F1Outstanding, ours, false)->Iterations(200000)->UseRealTime();
BENCHMARK_CAPTURE(S1F1Outstanding, secs4js, true)->Iterations(200000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
