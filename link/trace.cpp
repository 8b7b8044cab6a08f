// trace.cpp: the link's message trace and the SML text it is written in.
//
// The text is made from the item bytes with the link's own readers; the
// handler simulator prints the same form from its own coding, and a table of
// known byte vectors checks that both texts agree.
//
// Sections
//   1. SML text of an item stream
//   2. the trace file and the gathering of blocks
#include "link/trace.h"

#include "link/trace_secrets.h"

#include <orxclock.h>
#include <orxfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// The flag only lets callers skip the lock cheaply. It is read relaxed, so it may lag behind an
// opening or closing on another thread; the functions that write look again at the file pointer
// under the lock, and that pointer decides.
std::atomic<bool> linkTraceOn{false};

namespace {

// ---------------------------------------------------------------------------
// 1. SML text of an item stream
// ---------------------------------------------------------------------------
struct FormatName {
    std::uint8_t format;  // without length bits
    const char* name;
    bool isSigned;
};
// A format absent from this table still prints: AppendItem writes its code in hex in place of a
// name, and ValueTokens falls back to one hex token per data byte.
constexpr FormatName kFormatNames[] = {
    {kItemList, "L", false}, {kItemB, "B", false},   {kItemBoolean, "BOOLEAN", false},
    {kItemA, "A", false},    {kItemJ, "J", false},   {kItemI8, "I8", true},
    {kItemI1, "I1", true},   {kItemI2, "I2", true},  {kItemI4, "I4", true},
    {kItemF8, "F8", false},  {kItemU8, "U8", false}, {kItemU1, "U1", false},
    {kItemU2, "U2", false},  {kItemU4, "U4", false},
};

const FormatName* FindName(std::uint8_t format) {
    for (const FormatName& f : kFormatNames)
        if (f.format == format) return &f;
    return nullptr;
}

// The outermost item has depth 0, so lists down to depth 64 are accepted and an item at depth 65
// is refused. This bounds the recursion on bytes that come from the peer.
constexpr int kMaxDepth = 64;  // lists inside lists that are still printed
constexpr std::size_t kValuesPerLine = 16;
constexpr std::size_t kLeftoverShown = 64;

// digits is a minimum width padded with zeros: Hex(10, 2) gives 0x0A. The longest result, 0x with
// 16 digits, fits the buffer with its end mark.
std::string Hex(std::uint64_t value, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return buf;
}

// Where the item at `at` ends with all its elements, or nullptr when some
// part of it runs past `end` or it nests lists deeper than kMaxDepth.
const std::uint8_t* WholeItemEnd(const std::uint8_t* at, const std::uint8_t* end, int depth) {
    if (depth > kMaxDepth) return nullptr;
    const ItemView v = ItemGet(at, end);
    if (!v.valid) return nullptr;
    if (v.format != kItemList) return v.next;
    const std::uint8_t* p = v.next;
    // The walk stops at the first element that does not fit, so a list whose count claims more
    // than the bytes hold yields nullptr instead of running on through the claimed count.
    for (std::uint32_t i = 0; i < v.count && p != nullptr; ++i) p = WholeItemEnd(p, end, depth + 1);
    return p;
}

// Turns the elements of one item that is not a list into printable words; AppendItem only joins
// and wraps them. For text the words are runs of characters, so their number can differ from the
// item's element count.
std::vector<std::string> ValueTokens(const ItemView& v) {
    std::vector<std::string> tokens;
    if (v.format == kItemA) {
        std::string run;
        // Ends the current quoted run. The empty check keeps two unprintable characters in a row,
        // or one at the very start, from producing an empty pair of quotes.
        auto flush = [&] {
            if (!run.empty()) tokens.push_back('"' + run + '"');
            run.clear();
        };
        for (std::uint32_t i = 0; i < v.count; ++i) {
            const std::uint8_t c = v.data[i];
            if (c >= 0x20 && c <= 0x7E && c != '"') {
                run.push_back(static_cast<char>(c));
            } else {
                // The run is closed before the hex code is added, which keeps the characters in
                // order. The bytes 41 42 0A 43 become three words: "AB", 0x0A and "C".
                flush();
                tokens.push_back(Hex(c, 2));
            }
        }
        flush();
        return tokens;
    }
    const FormatName* name = FindName(v.format);
    const auto size = static_cast<std::size_t>(ItemElementSize(v.format));
    if (name == nullptr) {
        for (std::size_t i = 0; i < v.count * size; ++i) tokens.push_back(Hex(v.data[i], 2));
        return tokens;
    }
    for (std::uint32_t i = 0; i < v.count; ++i) {
        std::uint64_t u = 0;
        // Elements are stored with the high byte first, so 01 F4 builds up as 1, then 1 * 256 +
        // 244 = 500.
        for (std::size_t b = 0; b < size; ++b) u = u << 8 | v.data[i * size + b];
        switch (v.format) {
            case kItemB:
                tokens.push_back(Hex(u, 2));
                break;
            case kItemBoolean:
                // A BOOLEAN byte other than 0 or 1 is shown as its hex value, so the trace does
                // not hide an unusual coding behind TRUE.
                tokens.push_back(u == 0 ? "FALSE" : u == 1 ? "TRUE" : Hex(u, 2));
                break;
            case kItemF8:
                tokens.push_back(Hex(u, 8));
                break;
            default:
                // Widens a negative number to 64 bits. For I2 bytes FF FE, u is 0xFFFE with bit 15
                // set, so all bits from 16 upward are filled and the cast gives -2. Elements of 8
                // bytes already fill u, and shifting by 64 would be undefined, hence the size
                // test.
                if (name->isSigned && size < 8 && (u >> (8 * size - 1)) != 0)
                    u |= ~std::uint64_t{0} << (8 * size);
                tokens.push_back(name->isSigned ? std::to_string(static_cast<std::int64_t>(u))
                                                : std::to_string(u));
                break;
        }
    }
    return tokens;
}

// Prints the item at `at` (known to lie whole before `end`); returns the
// position after it.
const std::uint8_t* AppendItem(std::string& out, const std::uint8_t* at, const std::uint8_t* end,
                               int indent) {
    // There is no validity or depth check here: the item must have passed WholeItemEnd first, as
    // SmlMessageText ensures for the outermost item and thereby for everything nested in it.
    const ItemView v = ItemGet(at, end);
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    const FormatName* name = FindName(v.format);
    out += pad + '<' + (name != nullptr ? std::string(name->name) : Hex(v.format, 2)) + '[' +
           std::to_string(v.count) + ']';
    if (v.format == kItemList) {
        if (v.count == 0) {
            out += ">\n";
            return v.next;
        }
        out += '\n';
        const std::uint8_t* p = v.next;
        for (std::uint32_t i = 0; i < v.count; ++i) p = AppendItem(out, p, end, indent + 2);
        out += pad + ">\n";
        return p;
    }
    const std::vector<std::string> tokens = ValueTokens(v);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // With 17 values, sixteen stand on the item's own line and the last goes to a new line,
        // indented two spaces beyond the item.
        out += (i > 0 && i % kValuesPerLine == 0) ? '\n' + pad + "  " : std::string(" ");
        out += tokens[i];
    }
    out += ">\n";
    return v.next;
}

}  // namespace

std::string SmlMessageText(std::uint16_t code, std::span<const std::uint8_t> data) {
    // The high byte without its top bit is the stream and the low byte the function, so 0x0141
    // gives S1F65.
    std::string out = "S" + std::to_string((code >> 8) & 0x7F) + "F" + std::to_string(code & 0xFF) +
                      ((code & kWaitBit) != 0 ? " W" : "") + '\n';
    const std::uint8_t* p = data.data();
    const std::uint8_t* end = data.data() + data.size();
    while (p < end) {
        // The whole item is checked before any of it is printed. A damaged item therefore leaves
        // no half-written list in the text, and its bytes, with all that follow, go to the
        // leftover line below.
        if (WholeItemEnd(p, end, 0) == nullptr) break;
        p = AppendItem(out, p, end, 0);
    }
    if (p < end) {
        const auto left = static_cast<std::size_t>(end - p);
        out += "// " + std::to_string(left) + " bytes that make no item:";
        for (std::size_t i = 0; i < left && i < kLeftoverShown; ++i) {
            char buf[4];
            std::snprintf(buf, sizeof buf, " %02X", p[i]);
            out += buf;
        }
        if (left > kLeftoverShown) out += " ...";
        out += '\n';
    }
    out += ".\n";
    return out;
}

std::string SmlTraceText(std::uint16_t code, std::span<const std::uint8_t> data) {
    // Masking overwrites bytes in place, so it works on a copy and the caller's message stays
    // unchanged. It must come before the text is made, since the leftover line prints raw bytes
    // too.
    std::vector<std::uint8_t> shown(data.begin(), data.end());
    static_cast<void>(trace_secrets::MaskPasswords(code, shown));
    return SmlMessageText(code, shown);
}

// ---------------------------------------------------------------------------
// 2. the trace file and the gathering of blocks
// ---------------------------------------------------------------------------
namespace {

constexpr std::uint16_t kCodeAnnouncement = 0x0141;  // S1F65

// The blocks of one message gathered so far.
struct Partial {
    TraceDirection direction;
    std::thread::id thread;
    // Supplies the code, transaction and system word for the whole message; the headers of later
    // blocks are used only for their length and block word.
    BlockHeader first;  // of the first block
    std::vector<std::uint8_t> data;
    unsigned blocks = 0;
    bool accepted = true;  // every block was
};

// A message gathered this far without its last block is written as it is
// (a peer that never sends an end bit does not grow the trace's memory).
constexpr std::size_t kGatherMax = 45128 + kBlockDataMax;

struct TraceState {
    std::mutex lock;  // guards everything below
    std::FILE* file = nullptr;
    std::string path;              // of the open file, for the write error's message
    bool writeErrorShown = false;  // a failed write was reported (once a file)
    std::vector<Partial> partial;
    // Blocks on their way to the board, not traced yet; while there are any,
    // what the link thread writes waits in `deferred`, so that a reply (or a
    // link change) never stands before the message it follows.
    unsigned writesUnderWay = 0;
    // Filled by WriteLocked and written out by LinkTraceBlock once the last block under way has
    // been traced.
    std::string deferred;
};

// Never destroyed: the link thread may still trace while the module's
// statics go away.
TraceState& Trace() {
    static TraceState* state = new TraceState;
    return *state;
}

// "// YYYY-MM-DD HH:MM:SS.mmm " in local time.
std::string StampNow() {
    time_t seconds = 0;
    long milliseconds = 0;
    OrxWallClock(&seconds, &milliseconds);
    std::tm local{};
    long offset = 0;
    (void)OrxLocalTime(seconds, &local, &offset);
    char buf[64];
    // std::tm counts years from 1900 and months from 0, so 126 and 0 print as 2026-01.
    std::snprintf(buf, sizeof buf, "// %04d-%02d-%02d %02d:%02d:%02d.%03ld ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  milliseconds);
    return buf;
}

std::string Stamp(TraceDirection direction) {
    return StampNow() + (direction == TraceDirection::Sent ? "host -> handler" : "handler -> host");
}

// The reply code (the reply's message code) whose wait timed out, 0 none.
std::atomic<std::uint16_t> lateReply{0};

std::string CodeName(std::uint16_t code) {
    return "S" + std::to_string((code >> 8) & 0x7F) + "F" + std::to_string(code & 0xFF);
}

std::string ProgramName() {
#ifdef _WIN32
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // GetModuleFileNameA returns the buffer size when the path was cut off and 0 when it failed;
    // both give an empty name here.
    std::string name(path, n < sizeof path ? n : 0);
#else
    std::string name = program_invocation_short_name;
#endif
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string HeaderLine() {
    const char* board = std::getenv("ORX_BOARD");
    return StampNow() + "trace: " + ProgramName() + ", ORX " ORX_VERSION_TEXT ", board " +
           (board != nullptr && *board != '\0' ? board : "sim") + '\n';
}

void WriteFileLocked(TraceState& s, const std::string& text) {
    // Flushing after each text hands it to the system at once, so finished messages do not sit in
    // the program's buffer if the process dies, and a write error shows up here rather than at
    // closing.
    const bool failed = std::fputs(text.c_str(), s.file) < 0 || std::fflush(s.file) != 0;
    // Only the report is limited to once a file; later texts are still tried. CloseLocked resets
    // the mark for the next file.
    if (!failed || s.writeErrorShown) return;
    s.writeErrorShown = true;
    std::fprintf(stderr,
                 "ORX: writing the trace file \"%.200s\" failed: %s; the trace is incomplete.\n",
                 s.path.c_str(), std::strerror(errno));
    std::clearerr(s.file);
}

// The path for received messages, dropped blocks and link notes, which must wait while a block is
// being sent. Text of sent messages goes to WriteFileLocked directly.
void WriteLocked(TraceState& s, const std::string& text) {
    if (s.writesUnderWay > 0)
        s.deferred += text;
    else
        WriteFileLocked(s, text);
}

void WriteMessageLocked(TraceState& s, const Partial& m) {
    char note[96];
    std::snprintf(note, sizeof note, "  tx 0x%04X", m.first.transaction);
    std::string text;
    if (m.direction == TraceDirection::Received) {
        const auto code = static_cast<std::uint16_t>(m.first.code & 0x7FFF);
        // A failed exchange overwrites its expected value, so a copy is handed in and code stays
        // usable below.
        std::uint16_t late = code;
        // Zero in lateReply means that no reply is awaited late, so code 0 must not match it. A
        // successful exchange also clears the value, which marks one late reply once and not a
        // second message with the same code.
        if (code != 0 && lateReply.compare_exchange_strong(late, 0))
            text +=
                StampNow() + "link: " + CodeName(code) + " arrived after its request timed out\n";
        if (code == kCodeAnnouncement)
            text += StampNow() + "link: the handler announces itself (" + CodeName(code) + ")\n";
    }
    text += Stamp(m.direction) + note;
    if (m.first.systemHigh != 0) {
        std::snprintf(note, sizeof note, "  sys 0x%04X", m.first.systemHigh);
        text += note;
    }
    if (m.blocks > 1) text += "  " + std::to_string(m.blocks) + " blocks";
    if (!m.accepted) text += "  not accepted by the board";
    if (m.data.size() >= kGatherMax) text += "  cut: no last block";
    // The code goes in with its wait bit, unlike the copy used for the late reply, so that the W
    // appears in the text.
    text += '\n' + SmlTraceText(m.first.code, m.data);
    // The count of the block just sent is still up at this point, because LinkTraceBlock lowers it
    // after gathering. Sent through WriteLocked, this message would land in deferred behind the
    // very reply that has to follow it.
    if (m.direction == TraceDirection::Sent)
        WriteFileLocked(s, text);
    else
        WriteLocked(s, text);
}

// The block is taken by value because masking changes it in place.
void WriteDroppedLocked(TraceState& s, Block block) {
    const int length = block[0];
    // The check failed, so the length byte may hold anything. Only a length within the limits may
    // be used to read the header and cut out the data.
    if (length >= kBlockHeaderLength && length <= kBlockLengthMax)
        static_cast<void>(trace_secrets::MaskPasswords(
            BlockReadHeader(block).code,
            std::span(block).subspan(kBlockHeaderLength + 1,
                                     static_cast<std::size_t>(length - kBlockHeaderLength))));
    // A usable length counts header and data; the 3 adds the length byte itself and the two bytes
    // after the data. With a usable length of 12, 15 bytes are shown; with an unusable one, the
    // first 16.
    const int shown = length >= kBlockHeaderLength && length <= kBlockLengthMax ? length + 3 : 16;
    std::string text = Stamp(TraceDirection::Received) + "  block dropped, its check failed:";
    for (int i = 0; i < shown; ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, " %02X", block[static_cast<std::size_t>(i)]);
        text += buf;
    }
    WriteLocked(s, text + '\n');
}

// Adds a block to its message (per thread and direction) and writes the
// message with its last block.
void GatherLocked(TraceState& s, TraceDirection direction, const Block& block, bool accepted) {
    const BlockHeader header = BlockReadHeader(block);
    // The clamp keeps the copy below inside the block. A length that is too short becomes the bare
    // header length, for which the copied range is empty.
    const int length = header.length < kBlockHeaderLength ? kBlockHeaderLength
                       : header.length > kBlockLengthMax  ? kBlockLengthMax
                                                          : header.length;
    const std::thread::id self = std::this_thread::get_id();
    // Threads may send at the same time, so blocks are matched by thread and direction and not by
    // their order of arrival.
    auto it = std::find_if(s.partial.begin(), s.partial.end(), [&](const Partial& p) {
        return p.direction == direction && p.thread == self;
    });
    // Block number 1 starts the message afresh even if an earlier one of this thread was left
    // unfinished. A later block with nothing to join also starts an entry, so its data is still
    // written.
    if (it == s.partial.end() || (header.blockWord & 0x7FFF) == 1) {
        if (it == s.partial.end()) it = s.partial.insert(s.partial.end(), Partial{});
        *it = Partial{direction, self, header, {}, 0, true};
    }
    it->data.insert(it->data.end(), block.begin() + kBlockHeaderLength + 1,
                    block.begin() + length + 1);
    ++it->blocks;
    // One block the board did not take marks the whole message.
    it->accepted = it->accepted && accepted;
    // Keeps gathering until the end bit or the size limit. A single block that carries the end bit
    // is stored, written and erased within one call.
    if ((header.blockWord & kEndBit) == 0 && it->data.size() < kGatherMax) return;
    WriteMessageLocked(s, *it);
    s.partial.erase(it);
}

// Returns the state to that of no open trace, and may be called when none is open. The caller must
// hold the lock.
void CloseLocked(TraceState& s) {
    linkTraceOn.store(false, std::memory_order_relaxed);
    if (s.file != nullptr) std::fclose(s.file);
    s.file = nullptr;
    s.path.clear();
    s.writeErrorShown = false;
    s.partial.clear();
    s.writesUnderWay = 0;
    s.deferred.clear();
}

}  // namespace

int LinkTraceOpen(const char* path) {
    if (path == nullptr || *path == '\0') {
        std::fprintf(stderr, "ORX: no trace file named; no trace is written.\n");
        return 1;
    }
    int err = 0;
    // The file is opened before the lock is taken, so threads that trace do not wait for the file
    // system.
    std::FILE* file = OrxFileOpenAppend(path, &err);
    if (file == nullptr) {
        std::fprintf(stderr,
                     "ORX: the trace file \"%.200s\" is not used: %s; no trace is written.\n", path,
                     OrxFileErrorText(err));
        TraceState& s = Trace();
        std::lock_guard guard(s.lock);
        CloseLocked(s);
        return 1;
    }
    TraceState& s = Trace();
    std::lock_guard guard(s.lock);
    CloseLocked(s);
    s.file = file;
    s.path = path;
    // The flag is raised after the old state is cleared and the new file is in place, all under
    // one lock.
    linkTraceOn.store(true, std::memory_order_relaxed);
    WriteFileLocked(s, HeaderLine());
    return 0;
}

int LinkTraceFromEnvironment() {
    const char* path = std::getenv("ORX_TRACE");
    if (path == nullptr || *path == '\0') return 0;
    return LinkTraceOpen(path);
}

void LinkTraceClose() {
    TraceState& s = Trace();
    std::lock_guard guard(s.lock);
    CloseLocked(s);
}

void LinkTraceNote(const std::string& text) {
    if (!LinkTraceOn()) return;
    TraceState& s = Trace();
    std::lock_guard guard(s.lock);
    // The trace may have been closed between the flag check and taking the lock.
    if (s.file == nullptr) return;
    WriteLocked(s, StampNow() + "link: " + text + '\n');
}

void LinkTraceLinkStatus(std::uint16_t code) {
    LinkTraceNote("status " + std::to_string(code) + (code == 4 ? ", link down" : ""));
}

void LinkTraceWaitStarted() {
    // Forgets an earlier timeout, so that a reply to the new request with the same code is not
    // marked as late.
    lateReply.store(0);
}

void LinkTraceWaitTimedOut(std::uint16_t replyCode) {
    // The code is kept even when no trace is open, and before the note is made, so a trace opened
    // later can still mark the reply.
    lateReply.store(replyCode);
    LinkTraceNote("no " + CodeName(replyCode) + " within the reply timeout; the request ends");
}

// Each call needs a later LinkTraceBlock with Sent, also when the board refused the block. Without
// it the count stays up and received messages and notes pile up in deferred until the trace is
// closed.
void LinkTraceBlockSending() {
    TraceState& s = Trace();
    std::lock_guard guard(s.lock);
    if (s.file != nullptr) ++s.writesUnderWay;
}

void LinkTraceBlock(TraceDirection direction, const Block& block, bool accepted) {
    TraceState& s = Trace();
    std::lock_guard guard(s.lock);
    if (s.file == nullptr) return;
    if (direction == TraceDirection::Sent) {
        // The order matters: the sent message is written first, then the count drops, then the
        // waiting text follows. With two threads sending, the waiting text stays back until both
        // blocks are traced.
        GatherLocked(s, direction, block, accepted);
        // The count can already be 0 when the trace was closed and reopened while this block was
        // on its way; the test keeps the unsigned value from wrapping round.
        if (s.writesUnderWay > 0) --s.writesUnderWay;
        if (s.writesUnderWay == 0 && !s.deferred.empty()) {
            WriteFileLocked(s, s.deferred);
            s.deferred.clear();
        }
        return;
    }
    // A received block whose check failed joins no message, while a sent block that was refused is
    // still gathered and noted on its message.
    if (!accepted) {
        WriteDroppedLocked(s, block);
        return;
    }
    GatherLocked(s, direction, block, accepted);
}
