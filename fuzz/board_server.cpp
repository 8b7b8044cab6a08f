// The board server's decoding of a socket peer's byte stream
// (BoardServeRequests) on the simulated board: port form requests and
// programs, any offset, value, count and operation, mid-transfer or not,
// with blocks and flags waiting on the machine side, arriving in pieces of
// any size as a session receives them.
//
// Checks: the server consumes whole requests only, never more than it has,
// and its answers are what a client can take: two bytes for each read, and
// for each program a head [X, DONE or STOPPED, count] with no more values
// than the program reads (all of them when DONE); with the flag watch on
// (offered with the program form), after them at most one note, of the flag
// word as it is and the writes served since the watch began, and none when
// neither changed since the last.
//
// Input: the number of blocks the machine has queued (0..3) and their 256
// bytes each, the flag bits it has raised (two bytes), a byte whose bit 0
// offers the program form and whose rest gives the size of the pieces the
// stream arrives in, then the peer's stream.
#include <portio.h>
#include <sim_board.h>

#include "fuzz/support/fuzz_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "board server: %s\n", what);
    std::abort();
}

unsigned Word(const std::uint8_t* at) {
    return static_cast<unsigned>(at[0] << 8 | at[1]);
}

// The flag watch as the harness follows it.
struct Watch {
    bool on = false;
    unsigned writes = 0;       // messages carrying writes served since it began
    bool noted = false;        // a note came since
    unsigned notedWrites = 0;  // what the last one said
    unsigned notedFlags = 0;
};

// Walks the requests the server consumed next to the answers it gave.
void CheckAnswers(const std::uint8_t* requests, std::size_t used,
                  const std::vector<std::uint8_t>& answers, Watch& watch) {
    std::size_t a = 0;
    for (std::size_t at = 0; at < used;) {
        const std::uint8_t* r = requests + at;
        if (r[0] == PORT_SOCKET_OP_READ) {
            if (watch.on) Broken("a port form read served with the watch on");
            a += 2;
            at += 4;
        } else if (r[0] == PORT_SOCKET_OP_WRITE) {
            ++watch.writes;
            at += 4;
        } else if (r[0] == PORT_SOCKET_OP_WATCH) {
            if (watch.on) Broken("the watch turned on twice");
            watch = Watch{true};
            at += 4;
        } else if (r[0] == PORT_SOCKET_OP_PROGRAM) {
            const std::size_t count = Word(r + 2);
            std::vector<PortOp> ops(count);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* op = r + 4 * (1 + i);
                ops[i] = PortOp{op[0], static_cast<unsigned short>(PORT_BASE + op[1]),
                                static_cast<unsigned short>(Word(op + 2))};
            }
            const long need = PortProgramValues(ops.data(), count);
            if (need < 0) Broken("a malformed program was run");
            for (const PortOp& op : ops) {
                if (op.code == PORT_OP_WRITE || op.code == PORT_OP_WRITE_PAUSE) {
                    ++watch.writes;
                    break;
                }
            }
            if (answers.size() < a + 4 || answers[a] != PORT_SOCKET_OP_PROGRAM)
                Broken("a program without its answer's head");
            const std::size_t got = Word(&answers[a + 2]);
            const int result = answers[a + 1];
            if (result != PORT_RUN_DONE && result != PORT_RUN_STOPPED)
                Broken("a program answer with another result");
            if (got > static_cast<std::size_t>(need) ||
                (result == PORT_RUN_DONE && got != static_cast<std::size_t>(need)))
                Broken("a program answer with another count of values");
            a += 4 + 2 * got;
            at += 4 * (1 + count);
        } else {
            Broken("a request of no known form was consumed");
        }
    }
    if (watch.on && answers.size() == a + 4) {
        const std::uint8_t* note = &answers[a];
        const unsigned flags = Word(note + 2);
        if (note[0] != PORT_SOCKET_OP_WATCH || note[1] != (watch.writes & 0xFF) ||
            flags != sim::BoardFlags())
            Broken("a note of other writes or another flag word");
        if (watch.noted && watch.notedWrites == watch.writes && watch.notedFlags == flags)
            Broken("a note of no change");
        watch.noted = true;
        watch.notedWrites = watch.writes;
        watch.notedFlags = flags;
        a += 4;
    } else if (watch.on && (!watch.noted || watch.notedWrites != watch.writes ||
                            watch.notedFlags != sim::BoardFlags())) {
        Broken("a change without its note");
    }
    if (a != answers.size()) Broken("answers nobody asked for");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sim::BoardPowerOn();
    fuzz::Input in(data, size);
    const int blocks = in.U8() % 4;
    for (int i = 0; i < blocks; ++i) {
        sim::BoardBlock block{};
        const auto bytes = in.Take(block.size());
        std::copy(bytes.begin(), bytes.end(), block.begin());
        sim::MachineQueueBlock(block);
    }
    sim::MachineRaiseFlags(in.U16());
    const std::uint8_t mode = in.U8();
    sim::BoardSession session;
    session.programs = (mode & 1) != 0;
    const std::size_t piece = (mode >> 1) == 0 ? in.Left() + 1 : (mode >> 1) * 4u - 1;

    // As a session receives it: into a buffer of the session's size, served
    // after every piece, the unfinished rest kept.
    std::vector<std::uint8_t> buffer(4 * (PORT_PROGRAM_MAX_OPS + 2));
    std::vector<std::uint8_t> answers;
    std::size_t have = 0;
    Watch watch;
    while (!in.Empty()) {
        if (have == buffer.size()) break;  // the session drops such a peer
        const auto bytes = in.Take(std::min(piece, buffer.size() - have));
        std::memcpy(buffer.data() + have, bytes.data(), bytes.size());
        have += bytes.size();
        answers.clear();
        const long used = sim::BoardServeRequests(session, buffer.data(), have, answers);
        if (used < 0) break;
        if (static_cast<std::size_t>(used) > have || used % 4 != 0)
            Broken("consumed what is not a whole request");
        CheckAnswers(buffer.data(), static_cast<std::size_t>(used), answers, watch);
        std::memmove(buffer.data(), buffer.data() + used, have - static_cast<std::size_t>(used));
        have -= static_cast<std::size_t>(used);
    }
    // What the host wrote, as the machine side takes it.
    while (sim::MachineTakeBlock(0).has_value()) {
    }
    while (sim::MachineTakeLongWrite().has_value()) {
    }
    return 0;
}
