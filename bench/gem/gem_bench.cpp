// The factory side's speed on loopback, side by side with secs4js's own
// equipment side (node, from build/secs4js) answering the same host, a
// client of the bench's own:
//   S1F1InTurns    one S1F1/S1F2 round trip on each side in turn; median and
//                  p99 of each, and the ratios of the medians to secs4js's
//                  (and orx-gem's resident set, now and at its peak)
//   S1F1Outstanding/gem, /hsms, /secs4js
//                  64 S1F1 kept outstanding: replies a second
// The sides: "gem" is orx-gem itself (a child process on the control with
// its simulated handler, registered in a scratch class registry; S1F1 is
// answered by the equipment model from the HSMS thread); "hsms" is the HSMS
// server alone in this process with an endpoint that answers S1F1 through
// Session::Send as the model does, the floor under orx-gem; "secs4js" is
// secs4js's HsmsPassiveCommunicator. A side that is not at hand (no node or
// secs4js: tests/gem_interop/secs4js.sh installs it) is skipped.
#include "gem/hsms/server.h"

#include <asio.hpp>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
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

// A side in a child process: its standard input held open, the port read
// from the first line of its standard output (`outFd` 1) or error (2) that
// `format` reads.
struct Child {
    pid_t pid = -1;
    int input = -1;
    std::uint16_t port = 0;

    bool Start(const std::vector<std::string>& argv, int outFd, const char* format) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            // The other of stdout and stderr goes nowhere: nothing of the
            // child holds the bench's own output open.
            const int none = open("/dev/null", O_WRONLY);
            dup2(none, outFd == 1 ? 2 : 1);
            dup2(out[1], outFd);
            close(in[1]);
            close(out[0]);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input = in[1];
        FILE* f = fdopen(out[0], "r");
        char line[256] = {};
        unsigned p = 0;
        while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
            if (std::sscanf(line, format, &p) == 1) break;
        }
        port = static_cast<std::uint16_t>(p);
        return port != 0;
    }
    ~Child() {
        if (input >= 0) close(input);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

bool StartSecs4js(Child& child) {
    setenv("SECS4JS_DIR", ORX_SECS4JS_DIR, 1);
    return child.Start({"node", ORX_BENCH_DIR "/secs4js_equipment.mjs"}, 1, "port %u");
}

bool StartGem(Child& child) {
#ifdef ORX_BENCH_GEM
    char dir[] = "/tmp/orx-gem-bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    setenv("ORX_COM_REGISTRY", dir, 1);
    unsetenv("ORX_BOARD");
    unsetenv("ORX_TRACE");
    const std::string regsvr =
        std::string(ORX_BENCH_REGSVR) + " -s " + ORX_BENCH_MODULE + " >/dev/null";
    if (std::system(regsvr.c_str()) != 0) return false;
    return child.Start({ORX_BENCH_GEM, "--listen", "tcp:127.0.0.1:0"}, 2,
                       "orx-gem: serving GEM over HSMS, passive tcp:127.0.0.1:%u");
#else
    static_cast<void>(child);
    return false;
#endif
}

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
    static std::uint32_t System(const Bytes& f) {
        return static_cast<std::uint32_t>(f[10]) << 24 | static_cast<std::uint32_t>(f[11]) << 16 |
               static_cast<std::uint32_t>(f[12]) << 8 | f[13];
    }
    // One frame (length, header, text); false when the stream ends.
    // Reads what has come into a buffer of its own and takes the frames
    // from there: one read for many replies when many wait.
    bool ReadFrame(Bytes& frame) {
        while (true) {
            const std::size_t have = end_ - begin_;
            if (have >= 4) {
                const std::uint8_t* p = in_.data() + begin_;
                const std::size_t n = static_cast<std::size_t>(p[0]) << 24 |
                                      static_cast<std::size_t>(p[1]) << 16 |
                                      static_cast<std::size_t>(p[2]) << 8 | p[3];
                if (have >= 4 + n) {
                    frame.assign(p, p + 4 + n);
                    begin_ += 4 + n;
                    return true;
                }
                if (4 + n > in_.size()) in_.resize(4 + n);
            }
            if (begin_ > 0) {
                std::memmove(in_.data(), in_.data() + begin_, have);
                begin_ = 0;
                end_ = have;
            }
            asio::error_code ec;
            const std::size_t got =
                socket_.read_some(asio::buffer(in_.data() + end_, in_.size() - end_), ec);
            if (ec) return false;
            end_ += got;
        }
    }
    // S1F1 out, its S1F2 back (what else comes is served).
    bool RoundTrip() {
        SendS1F1();
        Bytes reply;
        do {
            if (!Read(reply)) return false;
        } while (!IsS1F2(reply));
        return true;
    }
    // Communications established (S1F13/S1F14).
    bool Establish() {
        Bytes b = Frame(0x81, 13, 0, ++system_, 0);
        b[3] = 12;
        b.insert(b.end(), {0x01, 0x00});
        Write(b);
        Bytes reply;
        do {
            if (!Read(reply)) return false;
        } while (!(reply[9] == 0 && reply[7] == 14));
        return true;
    }
    static bool IsS1F2(const Bytes& f) { return f[9] == 0 && f[6] == 1 && f[7] == 2; }
    // One frame; the equipment's primaries and linktests are answered on
    // the way.
    bool Read(Bytes& frame) {
        while (ReadFrame(frame)) {
            if (frame[9] == 5) {
                Write(Frame(0, 0, 6, System(frame), 0xFFFF));
                continue;
            }
            if (frame[9] == 0 && (frame[6] & 0x80) != 0) {
                Bytes r = Frame(frame[6] & 0x7F, static_cast<std::uint8_t>(frame[7] + 1), 0,
                                System(frame), 0);
                const Bytes body = (frame[6] & 0x7F) == 1 && frame[7] == 13
                                       ? Bytes{0x01, 0x02, 0x21, 0x01, 0x00, 0x01, 0x00}
                                       : Bytes{0x21, 0x01, 0x00};
                r[3] = static_cast<std::uint8_t>(10 + body.size());
                r.insert(r.end(), body.begin(), body.end());
                Write(r);
                continue;
            }
            return true;
        }
        return false;
    }

  private:
    asio::io_context io_;
    tcp::socket socket_{io_};
    std::uint32_t system_ = 0;
    Bytes in_ = Bytes(64 * 1024);
    std::size_t begin_ = 0;  // the first byte not taken
    std::size_t end_ = 0;    // past the last byte read
};

// Both sides and one host connection to each, for every benchmark (secs4js's
// equipment serves one connection and listens anew on another port after it).
struct Sides {
    S1F1Endpoint endpoint;
    std::unique_ptr<gem::hsms::Server> ours;
    Child node;
    Child gemChild;
    bool secs4js = false;
    bool gem = false;
    Host oursHost;
    Host theirsHost;
    Host gemHost;
    bool oursSelected = false;

    Sides() {
        gem::hsms::ServerOptions o;
        o.port = 0;
        ours = std::make_unique<gem::hsms::Server>(o, endpoint, nullptr);
        endpoint.session = ours.get();
        std::string why;
        if (ours->Start(&why) != 0) std::fprintf(stderr, "gem_bench: %s\n", why.c_str());
        oursSelected = oursHost.Open(ours->Port());
        secs4js = StartSecs4js(node) && theirsHost.Open(node.port);
        gem = StartGem(gemChild) && gemHost.Open(gemChild.port) && gemHost.Establish();
    }
};

// Made at the first benchmark; its children end with the program.
Sides& TheSides() {
    static Sides sides;
    return sides;
}

// A child's resident set, its peak and now, in MiB (from /proc).
double ResidentMiB(pid_t pid, const char* field) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (f == nullptr) return 0;
    char line[256];
    double kib = 0;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, field, n) == 0) kib = std::atof(line + n);
    std::fclose(f);
    return kib / 1024.0;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

enum class Side { Gem, Hsms, Secs4js };

// The host connection to a side, or nullptr when the side is not at hand.
Host* HostOf(Sides& s, Side side) {
    switch (side) {
        case Side::Gem:
            return s.gem ? &s.gemHost : nullptr;
        case Side::Hsms:
            return s.oursSelected ? &s.oursHost : nullptr;
        case Side::Secs4js:
            return s.secs4js ? &s.theirsHost : nullptr;
    }
    return nullptr;
}

constexpr const char* kSideNames[] = {"gem", "hsms", "secs4js"};

void S1F1InTurns(benchmark::State& state) {
    Sides& s = TheSides();
    Host* hosts[3] = {HostOf(s, Side::Gem), HostOf(s, Side::Hsms), HostOf(s, Side::Secs4js)};
    std::vector<double> took[3];
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            if (hosts[i] == nullptr) continue;
            const auto t0 = Clock::now();
            if (!hosts[i]->RoundTrip()) {
                state.SkipWithError("a side stopped answering");
                return;
            }
            took[i].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    }
    std::string missing;
    for (int i = 0; i < 3; ++i) {
        if (hosts[i] == nullptr) {
            missing += std::string(missing.empty() ? "not at hand:" : ",") + " " + kSideNames[i];
            continue;
        }
        state.counters[std::string(kSideNames[i]) + "_median_us"] = Percentile(took[i], 0.5);
        state.counters[std::string(kSideNames[i]) + "_p99_us"] = Percentile(took[i], 0.99);
    }
    if (hosts[2] != nullptr) {
        const double theirs = Percentile(took[2], 0.5);
        for (int i = 0; i < 2; ++i)
            if (hosts[i] != nullptr)
                state.counters[std::string(kSideNames[i]) + "_to_secs4js"] =
                    Percentile(took[i], 0.5) / theirs;
    }
    if (s.gem) {
        // orx-gem with the whole constant table, after the exchanges.
        state.counters["gem_rss_mb"] = ResidentMiB(s.gemChild.pid, "VmRSS:");
        state.counters["gem_peak_rss_mb"] = ResidentMiB(s.gemChild.pid, "VmHWM:");
    }
    if (!missing.empty()) state.SetLabel(missing);
}
BENCHMARK(S1F1InTurns)->Iterations(20000)->UseRealTime();

void S1F1Outstanding(benchmark::State& state, Side side) {
    Host* host = HostOf(TheSides(), side);
    if (host == nullptr) {
        state.SkipWithError("this side is not at hand");
        return;
    }
    constexpr int kOutstanding = 64;
    for (int i = 0; i < kOutstanding; ++i) host->SendS1F1();
    Bytes reply;
    std::int64_t replies = 0;
    for (auto _ : state) {
        if (!host->Read(reply)) {
            state.SkipWithError("the stream ended");
            return;
        }
        if (Host::IsS1F2(reply)) {
            ++replies;
            host->SendS1F1();
        }
    }
    for (int i = 0; i < kOutstanding;) {
        if (!host->Read(reply)) break;
        if (Host::IsS1F2(reply)) ++i;
    }
    state.SetItemsProcessed(replies);
}
BENCHMARK_CAPTURE(S1F1Outstanding, gem, Side::Gem)->Iterations(200000)->UseRealTime();
BENCHMARK_CAPTURE(S1F1Outstanding, hsms, Side::Hsms)->Iterations(200000)->UseRealTime();
BENCHMARK_CAPTURE(S1F1Outstanding, secs4js, Side::Secs4js)->Iterations(200000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
