// port_socket.cpp: the "unix:PATH" and "tcp:HOST:PORT" port backends, a
// board served by another process over a stream socket (see portio.h for the
// wire format).
//
// Two threads do port I/O, so one mutex keeps each request and its answer
// together on the socket. Every exchange, a whole program included, has one
// deadline; a connection that misses it, closes, errs or sends bytes nobody
// asked for is dead at once (a late answer would otherwise be taken for the
// answer of a later read) until revive connects again. An exchange makes the
// system calls it needs and no more: a send, and for an answer a wait and
// (mostly) one receive. The OS calls sit in the table of port_socket_os.h.
//
// With the flag watch on (form version 2) the server's notes keep a mirror
// of the flag register here: the poll's flag look that the mirror stops is
// answered from it, after one receive that waits for nothing; notes that
// come with an answer are taken in with it.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "port_socket_os.h"
#include "portio.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SocketPort {
    PortEndpoint endpoint{};
    std::mutex lock;                  // one exchange at a time
    PortSocketHandle fd = kNoSocket;  // kNoSocket while dead
    bool programs = false;            // the server answered the hello: programs go as one message
    bool watch = false;               // the flag watch is on: every message of the server is framed
    unsigned short mirror = 0;        // the flag register as the last note gave it
    std::uint64_t writesSent = 0;     // messages carrying writes sent since the watch began
    std::uint64_t writesNoted = 0;    // of them, those the last note counts as served
    std::uint64_t notes = 0;          // notes taken in since the watch began
    Clock::time_point lastAnswer{};   // when the server last answered a request (watch)
    std::array<unsigned char, 4> held{};  // the part of a note that has come so far
    std::size_t heldSize = 0;
    Clock::time_point lastTry{};     // when the connection last died or failed to connect
    std::vector<unsigned char> out;  // the request being sent (kept to spare allocations)
    std::vector<unsigned char> in;   // the answer being received
};

const PortSocketCalls& Os() {
    return PortSocketOs();
}

// The connection is dead: closed at once (so that the server moves on to its
// next client), and revive waits PORT_SOCKET_RETRY_MS before it connects.
void Die(SocketPort& port) {
    if (port.fd != kNoSocket) {
        Os().close(port.fd);
        port.fd = kNoSocket;
    }
    port.watch = false;
    port.heldSize = 0;
    port.lastTry = Clock::now();
}

int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? -1 : static_cast<int>(left);
}

bool SendAll(SocketPort& port, const unsigned char* bytes, std::size_t size,
             Clock::time_point deadline) {
    while (size > 0) {
        const long n = Os().send(port.fd, bytes, size);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            const int left = MsLeft(deadline);
            if (left < 0 || Os().wait(port.fd, true, left) != 1) {
                return false;
            }
            continue;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Bytes of room beyond the longest answer: bytes nobody asked for that come
// with an answer are seen.
constexpr std::size_t kUnaskedRoom = 16;

enum class Answer : std::uint8_t {
    None,          // the connection closed or failed, or the deadline passed
    Whole,         // the answer, and nothing more
    WholeAndMore,  // the answer, and bytes nobody asked for after it
};

// Receives an answer into port.in: `total` gives its length from the bytes
// that have come (0 while they do not tell yet, more than `longest` when they
// are no answer). It waits before each receive
// (right after a request its answer is not there yet), and takes whatever is
// there in one receive. Bytes beyond the answer put the stream out of step:
// the answer is still used, and the connection dies after it. (Bytes that
// come later are found ahead of the next answer, which then does not fit.)
template <class Total>
Answer ReceiveUnframed(SocketPort& port, std::size_t longest, Total total,
                       Clock::time_point deadline) {
    port.in.resize(longest + kUnaskedRoom);
    std::size_t have = 0;
    std::size_t want = total(port.in.data(), have);
    while (want == 0 || have < want) {
        const int left = MsLeft(deadline);
        if (left < 0 || Os().wait(port.fd, false, left) != 1) {
            return Answer::None;
        }
        const long n = Os().receive(port.fd, port.in.data() + have, port.in.size() - have);
        if (n == 0 || n == -1) {
            return Answer::None;
        }
        if (n == kSocketWouldBlock) {
            continue;
        }
        have += static_cast<std::size_t>(n);
        want = total(port.in.data(), have);
        if (want > longest) {
            return Answer::None;
        }
    }
    return have == want ? Answer::Whole : Answer::WholeAndMore;
}

// What `total` gives for bytes that are no answer to the request.
constexpr std::size_t kNotAnAnswer = static_cast<std::size_t>(-1);

unsigned short Word(const unsigned char* at) {
    return static_cast<unsigned short>(at[0] << 8 | at[1]);
}

// ---- the flag watch: notes -------------------------------------------------
constexpr std::size_t kNote = 4;
constexpr std::size_t kNoteRoom = 16 * kNote;  // the least room a receive of notes has

// Takes in one note. False when it is garbage: it counts writes that were
// never sent.
bool TakeNote(SocketPort& port, const unsigned char* note) {
    const auto ahead =
        static_cast<std::uint8_t>(note[1] - static_cast<std::uint8_t>(port.writesNoted));
    if (ahead > port.writesSent - port.writesNoted) return false;
    port.writesNoted += ahead;
    port.mirror = Word(note + 2);
    ++port.notes;
    return true;
}

// Takes in bytes[0, size) as notes; the start of a note cut short at the
// end is held for the next receive. False when anything else is there.
bool TakeNotes(SocketPort& port, const unsigned char* bytes, std::size_t size) {
    std::size_t at = 0;
    for (; size - at >= kNote; at += kNote) {
        if (bytes[at] != PORT_SOCKET_OP_WATCH || !TakeNote(port, bytes + at)) return false;
    }
    if (at < size && bytes[at] != PORT_SOCKET_OP_WATCH) return false;
    port.heldSize = size - at;
    std::memcpy(port.held.data(), bytes + at, port.heldSize);
    return true;
}

// One receive of notes, the part of a note held put in front: the bytes
// received (taken in), 0 when nothing is there, -1 when the connection
// closed or failed or sent something that is no note.
long ReceiveNotes(SocketPort& port) {
    if (port.in.size() < kNoteRoom) port.in.resize(kNoteRoom);
    const std::size_t heldSize = port.heldSize;
    std::memcpy(port.in.data(), port.held.data(), heldSize);
    const long n = Os().receive(port.fd, port.in.data() + heldSize, port.in.size() - heldSize);
    if (n == kSocketWouldBlock) return 0;
    if (n == 0 || n == -1) return -1;
    return TakeNotes(port, port.in.data(), heldSize + static_cast<std::size_t>(n)) ? n : -1;
}

// Takes in the notes already there without waiting: one receive, another
// only while each fills its room. False: the connection is dead.
bool DrainNotes(SocketPort& port) {
    for (;;) {
        const std::size_t room = std::max(port.in.size(), kNoteRoom) - port.heldSize;
        const long got = ReceiveNotes(port);
        if (got <= 0) return got == 0;
        if (static_cast<std::size_t>(got) < room) return true;
    }
}

// Receives notes until done() holds. False: the deadline passed first, or the
// connection closed, failed or sent something else.
template <class Done>
bool AwaitNotes(SocketPort& port, Done done, Clock::time_point deadline) {
    while (!done()) {
        const int left = MsLeft(deadline);
        if (left < 0 || Os().wait(port.fd, false, left) != 1 || ReceiveNotes(port) < 0) {
            return false;
        }
    }
    return true;
}

// A message carrying writes is about to go (watch on): counted, once the
// writes not yet noted leave room for it. False: the connection failed.
bool CountWrite(SocketPort& port, Clock::time_point deadline) {
    if (!port.watch) return true;
    const auto room = [&port] {
        return port.writesSent - port.writesNoted < PORT_SOCKET_WATCH_WRITES_MAX;
    };
    if (!AwaitNotes(port, room, deadline)) return false;
    ++port.writesSent;
    return true;
}

bool HasWrites(const PortOp* ops, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (ops[i].code == PORT_OP_WRITE || ops[i].code == PORT_OP_WRITE_PAUSE) return true;
    }
    return false;
}

// The watch form of ReceiveUnframed: notes before the answer are taken in
// and taken away (the answer then stands at the front of port.in), notes
// after it taken in (a part held); anything else after the answer is bytes
// nobody asked for.
template <class Total>
Answer ReceiveFramed(SocketPort& port, std::size_t longest, Total total,
                     Clock::time_point deadline) {
    port.in.resize(std::max(longest + kUnaskedRoom, kNoteRoom));
    std::size_t have = port.heldSize;
    std::memcpy(port.in.data(), port.held.data(), have);
    port.heldSize = 0;
    for (;;) {
        std::size_t at = 0;
        while (have - at >= kNote && port.in[at] == PORT_SOCKET_OP_WATCH) {
            if (!TakeNote(port, port.in.data() + at)) return Answer::None;
            at += kNote;
        }
        if (at > 0) {
            std::memmove(port.in.data(), port.in.data() + at, have - at);
            have -= at;
        }
        if (have > 0 && port.in[0] != PORT_SOCKET_OP_WATCH) {
            const std::size_t want = total(port.in.data(), have);
            if (want > longest) return Answer::None;
            if (want != 0 && have >= want) {
                port.lastAnswer = Clock::now();
                return TakeNotes(port, port.in.data() + want, have - want) ? Answer::Whole
                                                                           : Answer::WholeAndMore;
            }
        }
        const int left = MsLeft(deadline);
        if (left < 0 || Os().wait(port.fd, false, left) != 1) {
            return Answer::None;
        }
        const long n = Os().receive(port.fd, port.in.data() + have, port.in.size() - have);
        if (n == 0 || n == -1) {
            return Answer::None;
        }
        if (n != kSocketWouldBlock) {
            have += static_cast<std::size_t>(n);
        }
    }
}

template <class Total>
Answer ReceiveAnswer(SocketPort& port, std::size_t longest, Total total,
                     Clock::time_point deadline) {
    return port.watch ? ReceiveFramed(port, longest, total, deadline)
                      : ReceiveUnframed(port, longest, total, deadline);
}

// An answer of a known length.
Answer ReceiveFixed(SocketPort& port, std::size_t size, Clock::time_point deadline) {
    return ReceiveAnswer(
        port, size, [size](const unsigned char*, std::size_t) { return size; }, deadline);
}

Clock::time_point Deadline() {
    return Clock::now() + std::chrono::milliseconds(PORT_SOCKET_TIMEOUT_MS);
}

void PutRequest(std::vector<unsigned char>& out, unsigned char op, unsigned char offset,
                unsigned short value) {
    out.push_back(op);
    out.push_back(offset);
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value & 0xFF));
}

// One port form read; false when the connection failed (it is dead then).
bool ReadPort(SocketPort& port, unsigned char offset, unsigned short arg, unsigned short* value) {
    port.out.clear();
    PutRequest(port.out, PORT_SOCKET_OP_READ, offset, arg);
    const Clock::time_point deadline = Deadline();
    const Answer answer = SendAll(port, port.out.data(), port.out.size(), deadline)
                              ? ReceiveFixed(port, 2, deadline)
                              : Answer::None;
    if (answer == Answer::None) {
        Die(port);
        return false;
    }
    *value = Word(port.in.data());
    if (answer == Answer::WholeAndMore) Die(port);
    return true;
}

// Turns the flag watch on (after the hello agreed on form version 2): the
// request, then the first note. False: the connection failed (dead then).
bool StartWatch(SocketPort& port) {
    port.out.clear();
    PutRequest(port.out, PORT_SOCKET_OP_WATCH, PORT_SOCKET_WATCH_OFFSET, 0);
    port.watch = true;
    port.writesSent = 0;
    port.writesNoted = 0;
    port.notes = 0;
    port.heldSize = 0;
    const Clock::time_point deadline = Deadline();
    const auto noted = [&port] { return port.notes > 0; };
    if (!SendAll(port, port.out.data(), port.out.size(), deadline) ||
        !AwaitNotes(port, noted, deadline)) {
        Die(port);
        return false;
    }
    port.lastAnswer = Clock::now();
    return true;
}

// Connects and asks for the newest form. 0 connected (fd set).
int Connect(SocketPort& port, char* why, std::size_t whyLen) {
    int err = 0;
    port.fd = Os().connect(port.endpoint, PORT_SOCKET_TIMEOUT_MS, &err);
    if (port.fd == kNoSocket) {
        if (why != nullptr && whyLen > 0) {
            char text[128] = "";
            std::snprintf(why, whyLen, "connect: %s", Os().errorText(err, text, sizeof text));
        }
        return 1;
    }
    port.watch = false;
    port.heldSize = 0;
    unsigned short hello = 0;
    // (A hello answered with bytes nobody asked for leaves the connection
    // dead: no watch is asked for on it.)
    if (!ReadPort(port, PORT_SOCKET_HELLO_OFFSET, PORT_SOCKET_HELLO_WATCH, &hello) ||
        (hello == PORT_SOCKET_HELLO_WATCH && port.fd != kNoSocket && !StartWatch(port))) {
        if (why != nullptr && whyLen > 0) {
            std::snprintf(why, whyLen, "the board server does not answer");
        }
        return 1;
    }
    port.programs = hello == PORT_SOCKET_HELLO || hello == PORT_SOCKET_HELLO_WATCH;
    return 0;
}

bool InWindow(unsigned short port) {
    return port >= PORT_BASE && port < PORT_BASE + PORT_SPAN;
}

unsigned char Offset(unsigned short port) {
    return static_cast<unsigned char>(port - PORT_BASE);
}

// The value counts at which a program may stop: after each stop check.
bool StopsAt(const PortOp* ops, std::size_t count, std::size_t values) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        n += ops[i].code == PORT_OP_READ_REPEAT                                ? ops[i].arg
             : ops[i].code == PORT_OP_READ || ops[i].code == PORT_OP_READ_STOP ? 1
                                                                               : 0;
        if (ops[i].code == PORT_OP_READ_STOP && n == values) {
            return true;
        }
    }
    return false;
}

// A program as one message and its answer as one.
int RunAsMessage(SocketPort& port, const PortOp* ops, std::size_t count, std::size_t need,
                 unsigned short* values, std::size_t* got) {
    port.out.clear();
    PutRequest(port.out, PORT_SOCKET_OP_PROGRAM, 0, static_cast<unsigned short>(count));
    for (std::size_t i = 0; i < count; ++i) {
        PutRequest(port.out, ops[i].code, Offset(ops[i].port), ops[i].arg);
    }
    const Clock::time_point deadline = Deadline();
    if (HasWrites(ops, count) && !CountWrite(port, deadline)) {
        return PORT_RUN_GONE;
    }
    // The head, [op, result, count], tells the answer's length; a head that
    // answers some other question ends the exchange at once.
    const auto fits = [&](const unsigned char* head) {
        const std::size_t answered = Word(head + 2);
        return head[0] == PORT_SOCKET_OP_PROGRAM &&
               ((head[1] == PORT_RUN_DONE && answered == need) ||
                (head[1] == PORT_RUN_STOPPED && StopsAt(ops, count, answered)));
    };
    const auto total = [&](const unsigned char* in, std::size_t have) -> std::size_t {
        if (have < 4) return 0;
        return fits(in) ? 4 + 2 * static_cast<std::size_t>(Word(in + 2)) : kNotAnAnswer;
    };
    const Answer answer = SendAll(port, port.out.data(), port.out.size(), deadline)
                              ? ReceiveAnswer(port, 4 + 2 * need, total, deadline)
                              : Answer::None;
    if (answer == Answer::None) {
        return PORT_RUN_GONE;
    }
    const unsigned char* head = port.in.data();
    const std::size_t answered = Word(head + 2);
    const int result = head[1];
    for (std::size_t i = 0; i < answered; ++i) {
        values[i] = Word(head + 4 + 2 * i);
    }
    if (answer == Answer::WholeAndMore) {
        Die(port);
    }
    *got = answered;
    return result;
}

// A program in the port form: the requests up to each stop check go out
// together, then their answers are taken; one deadline for the whole.
int RunAsPortRequests(SocketPort& port, const PortOp* ops, std::size_t count,
                      unsigned short* values, std::size_t* got) {
    const Clock::time_point deadline = Deadline();
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < count) {
        port.out.clear();
        std::size_t reads = 0;
        bool stopCheck = false;
        for (; i < count && !stopCheck; ++i) {
            const PortOp& op = ops[i];
            const bool read = op.code != PORT_OP_WRITE && op.code != PORT_OP_WRITE_PAUSE;
            const unsigned repeat = op.code == PORT_OP_READ_REPEAT ? op.arg : 1;
            for (unsigned k = 0; k < repeat; ++k) {
                PutRequest(port.out, read ? PORT_SOCKET_OP_READ : PORT_SOCKET_OP_WRITE,
                           Offset(op.port), read ? 0 : op.arg);
            }
            reads += read ? repeat : 0;
            stopCheck = op.code == PORT_OP_READ_STOP;
        }
        if (!SendAll(port, port.out.data(), port.out.size(), deadline)) {
            return PORT_RUN_GONE;
        }
        const Answer answer = reads > 0 ? ReceiveFixed(port, 2 * reads, deadline) : Answer::Whole;
        if (answer == Answer::None) {
            return PORT_RUN_GONE;
        }
        for (std::size_t k = 0; k < reads; ++k) {
            values[n++] = Word(port.in.data() + 2 * k);
        }
        *got = n;
        if (answer == Answer::WholeAndMore) {
            Die(port);  // the answers so far stand; the rest of the program goes nowhere
        }
        if (stopCheck && (values[n - 1] & ops[i - 1].arg) != 0) {
            return PORT_RUN_STOPPED;
        }
        if (answer == Answer::WholeAndMore && i < count) {
            return PORT_RUN_GONE;
        }
    }
    return PORT_RUN_DONE;
}

// connectNow false: only the endpoint is checked; the board counts as gone
// until the first revive connects (at once, then at most every
// PORT_SOCKET_RETRY_MS).
int SocketOpen(const char* prefix, const char* arg, void** self, char* why, size_t whyLen,
               bool connectNow) {
    if (self == nullptr) {
        return 1;
    }
    *self = nullptr;
    char text[PORT_ENDPOINT_PATH_MAX + 16];
    std::snprintf(text, sizeof text, "%s%s", prefix, arg != nullptr ? arg : "");
    PortEndpoint endpoint{};
    if (std::strlen(arg != nullptr ? arg : "") >= PORT_ENDPOINT_PATH_MAX) {
        if (why != nullptr && whyLen > 0) {
            std::snprintf(why, whyLen, "board endpoint \"%s...\": too long", prefix);
        }
        return 1;
    }
    if (PortParseEndpoint(text, &endpoint, why, whyLen) != 0) {
        return 1;
    }
    auto* port = new (std::nothrow) SocketPort;
    if (port == nullptr) {
        if (why != nullptr && whyLen > 0) std::snprintf(why, whyLen, "out of memory");
        return 1;
    }
    port->endpoint = endpoint;
    char reason[192] = "";
    if (connectNow && Connect(*port, reason, sizeof reason) != 0) {
        if (why != nullptr && whyLen > 0) {
            std::snprintf(why, whyLen, "board socket \"%.120s\": %s", text, reason);
        }
        Die(*port);
        delete port;
        return 1;
    }
    *self = port;
    return 0;
}

int UnixOpen(const char* arg, void** self, char* why, size_t whyLen) {
    return SocketOpen("unix:", arg, self, why, whyLen, true);
}

int TcpOpen(const char* arg, void** self, char* why, size_t whyLen) {
    return SocketOpen("tcp:", arg, self, why, whyLen, true);
}

unsigned short SocketIn16(void* self, unsigned short portNumber) {
    auto* port = static_cast<SocketPort*>(self);
    if (port == nullptr || !InWindow(portNumber)) {
        return 0xFFFF;
    }
    std::lock_guard hold(port->lock);
    unsigned short value = 0xFFFF;
    if (port->fd == kNoSocket) {
        return 0xFFFF;
    }
    if (port->watch) {
        // Framed: the read travels as a program of one operation.
        const PortOp read{PORT_OP_READ, portNumber, 0};
        std::size_t got = 0;
        if (RunAsMessage(*port, &read, 1, 1, &value, &got) == PORT_RUN_GONE) {
            Die(*port);
            return 0xFFFF;
        }
        return value;
    }
    if (!ReadPort(*port, Offset(portNumber), 0, &value)) {
        return 0xFFFF;
    }
    return value;
}

void SocketOut16(void* self, unsigned short portNumber, unsigned short value) {
    auto* port = static_cast<SocketPort*>(self);
    if (port == nullptr || !InWindow(portNumber)) {
        return;
    }
    std::lock_guard hold(port->lock);
    if (port->fd == kNoSocket) {
        return;
    }
    port->out.clear();
    PutRequest(port->out, PORT_SOCKET_OP_WRITE, Offset(portNumber), value);
    const Clock::time_point deadline = Deadline();
    if (!CountWrite(*port, deadline) ||
        !SendAll(*port, port->out.data(), port->out.size(), deadline)) {
        Die(*port);
    }
}

// The flag look the mirror answers (watch on, its notes taken in): every
// write sent is served and noted, the mirror stops the look, and the server
// answered a request within PORT_SOCKET_WATCH_CHECK_MS.
bool AnswersFromMirror(const SocketPort& port, unsigned short mask) {
    return port.writesNoted == port.writesSent && (port.mirror & mask) != 0 &&
           Clock::now() - port.lastAnswer < std::chrono::milliseconds(PORT_SOCKET_WATCH_CHECK_MS);
}

int SocketRun(void* self, const PortOp* ops, size_t count, unsigned short* values, size_t capacity,
              size_t* got) {
    auto* port = static_cast<SocketPort*>(self);
    if (got != nullptr) {
        *got = 0;
    }
    const long need = PortProgramValues(ops, count);
    if (port == nullptr || got == nullptr || need < 0 || static_cast<size_t>(need) > capacity ||
        (values == nullptr && need > 0)) {
        return PORT_RUN_GONE;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!InWindow(ops[i].port)) {
            return PORT_RUN_GONE;
        }
    }
    std::lock_guard hold(port->lock);
    if (port->fd == kNoSocket) {
        return PORT_RUN_GONE;
    }
    if (port->watch && count > 0 && ops[0].code == PORT_OP_READ_STOP &&
        ops[0].port == PORT_BASE + PORT_SOCKET_WATCH_OFFSET) {
        if (!DrainNotes(*port)) {
            Die(*port);
            return PORT_RUN_GONE;
        }
        if (AnswersFromMirror(*port, ops[0].arg)) {
            values[0] = port->mirror;
            *got = 1;
            return PORT_RUN_STOPPED;
        }
    }
    const int result = port->programs
                           ? RunAsMessage(*port, ops, count, static_cast<size_t>(need), values, got)
                           : RunAsPortRequests(*port, ops, count, values, got);
    if (result == PORT_RUN_GONE) {
        Die(*port);
    }
    return result;
}

int SocketRevive(void* self) {
    auto* port = static_cast<SocketPort*>(self);
    if (port == nullptr) {
        return 1;
    }
    std::lock_guard hold(port->lock);
    if (port->fd != kNoSocket) {
        return 0;
    }
    if (Clock::now() - port->lastTry < std::chrono::milliseconds(PORT_SOCKET_RETRY_MS)) {
        return 1;
    }
    if (Connect(*port, nullptr, 0) != 0) {
        Die(*port);
        return 1;
    }
    return 0;
}

void SocketClose(void* self) {
    auto* port = static_cast<SocketPort*>(self);
    if (port == nullptr) {
        return;
    }
    Die(*port);
    delete port;
}

constexpr PortBackend kUnixBackend{PORT_BACKEND_VERSION, "unix",      UnixOpen,  SocketIn16,
                                   SocketOut16,          SocketClose, SocketRun, SocketRevive};
constexpr PortBackend kTcpBackend{PORT_BACKEND_VERSION, "tcp",       TcpOpen,   SocketIn16,
                                  SocketOut16,          SocketClose, SocketRun, SocketRevive};

}  // namespace

extern "C" const PortBackend* PortUnixBackend(void) {
    return &kUnixBackend;
}

extern "C" const PortBackend* PortTcpBackend(void) {
    return &kTcpBackend;
}

extern "C" int PortOpenDeferred(const PortBackend* backend, const char* arg, void** self, char* why,
                                size_t whyLen) {
    if (backend == &kUnixBackend) return SocketOpen("unix:", arg, self, why, whyLen, false);
    if (backend == &kTcpBackend) return SocketOpen("tcp:", arg, self, why, whyLen, false);
    if (backend == nullptr || backend->open == nullptr) return 1;
    return backend->open(arg, self, why, whyLen);
}
