// The socket port backend (the client end of a socket board) against a
// hostile server: the backend's own code over a socket whose every call
// answers as the input says: the hello's answer, port reads' answers and
// program answers of any head, count and values, in chunks of any size, with
// would-block, closed connections, errors, timed-out waits and short sends
// in between; bytes nobody asked for before a request.
//
// Checks: a program ends DONE with every value it reads, STOPPED with no
// more, or GONE; it never gives more values than it reads or than there is
// room for (the values array is exactly as large as the caller made it); a
// dead connection reads 0xFFFF, runs nothing and touches the socket no more
// until it is revived. With the flag watch (a hello answered 0x5802): a
// program (not empty) answered without a send and without a wait is the flag
// stop check, STOPPED with the one value of the last note the server sent,
// which stops it, and that note counted every write sent (the byte streams
// both ways read back as the format has them: the harness's own reading).
//
// Input: the harness's choices and the socket's answers, interleaved in the
// order they are asked for: whether the connection is made, then operations
// (a byte each: port read, port write, a program of any operations, the
// link's block read or stop check, revive) until the input ends.
#include <portio.h>

#include "fuzz/support/fuzz_input.h"
#include "platform/src/port_socket_os.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "socket port: %s\n", what);
    std::abort();
}

fuzz::Input* input = nullptr;         // the current input's stream
int socketCalls = 0;                  // calls that reached the socket
int sends = 0;                        // send calls
int waits = 0;                        // wait calls
bool open = false;                    // the socket is open
std::vector<unsigned char> sent;      // what the client sent on this connection
std::vector<unsigned char> received;  // what it received on it

constexpr PortSocketHandle kFuzzSocket = 7;

PortSocketHandle Connect(const PortEndpoint&, int, int* err) {
    ++socketCalls;
    if (input->U8() == 1) {
        *err = 111;
        return kNoSocket;
    }
    open = true;
    sent.clear();
    received.clear();
    return kFuzzSocket;
}

void CheckOpen(PortSocketHandle socket) {
    if (!open || socket != kFuzzSocket) Broken("a call on a socket that is not open");
    ++socketCalls;
}

long Send(PortSocketHandle socket, const unsigned char* bytes, std::size_t size) {
    CheckOpen(socket);
    ++sends;
    long n = static_cast<long>(size);
    switch (input->U8() % 8) {
        case 0:
            return -1;
        case 1:
            return 0;
        case 2:
            n = static_cast<long>(std::min(size, 1 + input->Below(size)));
            break;
        default:
            break;
    }
    sent.insert(sent.end(), bytes, bytes + n);
    return n;
}

long Receive(PortSocketHandle socket, unsigned char* bytes, std::size_t size) {
    CheckOpen(socket);
    if (input->Empty()) return 0;  // the server has nothing more to say
    const std::uint8_t how = input->U8();
    if (how == 0) return kSocketWouldBlock;
    if (how == 1) return 0;
    if (how == 2) return -1;
    const auto chunk = input->Take(std::min<std::size_t>(size, how - 2u));
    if (chunk.empty()) return 0;
    std::memcpy(bytes, chunk.data(), chunk.size());
    received.insert(received.end(), chunk.begin(), chunk.end());
    return static_cast<long>(chunk.size());
}

int Wait(PortSocketHandle socket, bool, int timeoutMs) {
    CheckOpen(socket);
    ++waits;
    if (timeoutMs < 0) Broken("a wait without time left");
    switch (input->U8() % 4) {
        case 0:
            return 0;
        case 1:
            return -1;
        default:
            return 1;
    }
}

void Close(PortSocketHandle socket) {
    CheckOpen(socket);
    open = false;
}

const char* ErrorText(int, char*, std::size_t) {
    return "refused";
}

// Programs as the link runs them: a block read after its stop checks, and a
// flag stop check alone (the one the watch's mirror may answer).
constexpr PortOp kBlockRead[] = {
    {PORT_OP_READ_STOP, PORT_BASE + 0x12, 0x0001}, {PORT_OP_READ_STOP, PORT_BASE + 0x10, 0x0001},
    {PORT_OP_WRITE, PORT_BASE + 0x18, 8},          {PORT_OP_READ_REPEAT, PORT_BASE, 128},
    {PORT_OP_READ, PORT_BASE + 0x10, 0},
};
constexpr unsigned char kCodes[] = {PORT_OP_READ, PORT_OP_WRITE, PORT_OP_WRITE_PAUSE,
                                    PORT_OP_READ_STOP, PORT_OP_READ_REPEAT};

std::vector<PortOp> AnyProgram(fuzz::Input& in) {
    std::vector<PortOp> ops(in.Below(17));
    for (PortOp& op : ops) {
        const std::uint8_t code = in.U8();
        op.code = code < 0xF0 ? kCodes[code % std::size(kCodes)] : code;
        const std::uint8_t offset = in.U8();
        op.port =
            offset == 0xFF ? in.U16() : static_cast<unsigned short>(PORT_BASE + offset % PORT_SPAN);
        op.arg = op.code == PORT_OP_READ_REPEAT ? in.U8() : in.U16();
    }
    return ops;
}

unsigned Word(const unsigned char* at) {
    return static_cast<unsigned>(at[0] << 8 | at[1]);
}

// The messages carrying writes in what the client sent: after the hello and
// the watch request, port form writes and programs with a write operation.
unsigned WritesSent() {
    unsigned writes = 0;
    std::size_t at = 8;
    while (at + 4 <= sent.size()) {
        const unsigned char* request = sent.data() + at;
        std::size_t size = 4;
        if (request[0] == PORT_SOCKET_OP_WRITE) ++writes;
        if (request[0] == PORT_SOCKET_OP_PROGRAM) {
            size += 4 * Word(request + 2);
            for (std::size_t op = at + 4; op + 4 <= at + size && op < sent.size(); op += 4) {
                if (sent[op] == PORT_OP_WRITE || sent[op] == PORT_OP_WRITE_PAUSE) {
                    ++writes;
                    break;
                }
            }
        }
        at += size;
    }
    return writes;
}

// The last whole note in what the server sent after the hello's answer:
// notes and program answers, in turn. nullptr: none.
const unsigned char* LastNote() {
    const unsigned char* last = nullptr;
    std::size_t at = 2;
    while (at + 4 <= received.size()) {
        const unsigned char* frame = received.data() + at;
        if (frame[0] == PORT_SOCKET_OP_WATCH) {
            last = frame;
            at += 4;
        } else if (frame[0] == PORT_SOCKET_OP_PROGRAM) {
            at += 4 + 2 * static_cast<std::size_t>(Word(frame + 2));
        } else {
            break;
        }
    }
    return last;
}

// A program answered from the watch's mirror: what the checks above say.
void CheckMirrorAnswer(const PortOp* ops, int result, std::size_t got,
                       const unsigned short* values) {
    if (ops[0].code != PORT_OP_READ_STOP || ops[0].port != PORT_BASE + PORT_SOCKET_WATCH_OFFSET)
        Broken("a program other than the flag look answered without the server");
    if (result != PORT_RUN_STOPPED || got != 1 || (values[0] & ops[0].arg) == 0)
        Broken("a mirror answer that does not stop the look");
    const unsigned char* note = LastNote();
    if (note == nullptr || Word(note + 2) != values[0])
        Broken("a mirror answer other than the last note's");
    if (note[1] != (WritesSent() & 0xFF)) Broken("a mirror answer with a write not yet served");
}

// Runs a program into values exactly as large as the input asks.
void Run(const PortBackend& backend, void* self, const PortOp* ops, std::size_t count,
         fuzz::Input& in) {
    const std::size_t capacity = in.Below16(PORT_PROGRAM_MAX_VALUES + 2);
    auto values = std::make_unique<unsigned short[]>(capacity);
    std::size_t got = 12345;
    const bool wasOpen = open;
    const int sendsBefore = sends;
    const int waitsBefore = waits;
    const int result = backend.run(self, ops, count, values.get(), capacity, &got);
    // Only with the watch: in the port form a program that reads and writes
    // nothing needs no server, and with the watch an empty one does not.
    const bool watching = received.size() >= 2 && Word(received.data()) == PORT_SOCKET_HELLO_WATCH;
    if (watching && wasOpen && open && sends == sendsBefore && waits == waitsBefore && count > 0 &&
        result != PORT_RUN_GONE)
        CheckMirrorAnswer(ops, result, got, values.get());
    const long need = PortProgramValues(ops, count);
    if (got > capacity) Broken("more values than room");
    switch (result) {
        case PORT_RUN_DONE:
            if (need < 0 || got != static_cast<std::size_t>(need))
                Broken("DONE without every value");
            break;
        case PORT_RUN_STOPPED:
            if (need < 0 || got > static_cast<std::size_t>(need)) Broken("STOPPED past the end");
            break;
        case PORT_RUN_GONE:
            break;
        default:
            Broken("a result of no meaning");
    }
}

}  // namespace

const PortSocketCalls& PortSocketOs() {
    static const PortSocketCalls calls{Connect, Send, Receive, Wait, Close, ErrorText};
    return calls;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    input = &in;
    socketCalls = 0;
    open = false;
    const PortBackend& backend = *PortUnixBackend();
    void* self = nullptr;
    char why[256] = "";
    if (backend.open("/run/orx-board", &self, why, sizeof why) != 0) {
        if (self != nullptr || why[0] == '\0') Broken("a failed open without its reason");
        if (open) Broken("a failed open left the socket open");
        input = nullptr;
        return 0;
    }
    for (int step = 0; step < 64 && !in.Empty(); ++step) {
        const bool wasOpen = open;
        const int calls = socketCalls;
        const std::uint8_t what = in.U8() % 6;
        bool outside = false;
        switch (what) {
            case 0: {
                const auto port =
                    static_cast<unsigned short>(PORT_BASE + in.U8() % (PORT_SPAN + 1));
                outside = port >= PORT_BASE + PORT_SPAN;
                const unsigned short value = backend.in16(self, port);
                if ((!wasOpen || outside) && value != 0xFFFF)
                    Broken("a dead connection or a port outside the window read a value");
                break;
            }
            case 1:
                backend.out16(self, static_cast<unsigned short>(PORT_BASE + in.U8() % PORT_SPAN),
                              in.U16());
                break;
            case 2: {
                const std::vector<PortOp> ops = AnyProgram(in);
                Run(backend, self, ops.data(), ops.size(), in);
                break;
            }
            case 3:
                Run(backend, self, kBlockRead, std::size(kBlockRead), in);
                break;
            case 4:
                Run(backend, self, kBlockRead, 1, in);
                break;
            default:
                (void)backend.revive(self);  // connects again only after its retry time
                break;
        }
        if (what != 5 && (!wasOpen || outside) && socketCalls != calls)
            Broken("a dead connection or a port outside the window reached the socket");
    }
    backend.close(self);
    if (open) Broken("closed with the socket open");
    input = nullptr;
    return 0;
}
