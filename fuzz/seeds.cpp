// fuzz_seeds: writes the seed corpus of the fuzz targets (fuzz/corpus/) in
// the input layout each harness reads: real blocks, items, port sequences,
// registry files, value texts and member calls, taken from what the tests
// and the handler simulator use, and the shipped scenario files. Run it again
// (scripts/fuzz.sh --seeds) after a harness changes its layout; it writes
// over its own files and leaves the hand-written seeds beside them alone.
//
//   fuzz_seeds DIR    writes DIR/<target>/<name> for every seed
#include "interface/dispatch_table.h"
#include "dialogue/dialogue_private.h"
#include "fuzz/support/fuzz_link.h"
#include "panel/panel.h"
#include "sim/handler/secs.h"
#include "tests/golden/item_vectors.h"

#include <oaidl.h>
#include <portio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace secs = sim::secs;
using Bytes = std::vector<std::uint8_t>;

// Set once by main from its argument before a seed function runs; every path that Write makes
// starts here.
fs::path root;
// Counts the calls of Write, not the distinct files: two seeds that end up with the same target
// and name count as two, though the second replaces the first on disk.
int written = 0;

// The one place where seeds reach the disk. The target's directory is made on demand, so a new
// target needs no setup elsewhere. Opening truncates, so a shorter seed leaves no tail of the file
// it replaces, and binary mode keeps the bytes exact. Empty `bytes` still makes a file, of length
// zero, as the registry's "empty" seed needs.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = root / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ++written;
}

// High byte first: 0x0042 becomes 00 42. Put32 and Put64 are built on this, so all three share the
// order; the saved state's stream needs the opposite one and uses PutLittle32.
void Put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v >> 16));
    Put16(out, static_cast<std::uint16_t>(v));
}
void Put64(Bytes& out, std::uint64_t v) {
    Put32(out, static_cast<std::uint32_t>(v >> 32));
    Put32(out, static_cast<std::uint32_t>(v));
}
void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}
Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// The table row a harness picks a code by.
std::uint8_t CodeIndex(std::uint16_t code) {
    // The harness's NextBlock takes this byte as an index into the same TableCodes, so a seed
    // keeps its meaning only while the table's order stays as it was when the seed was written.
    // `code` must come without the wait bit, since the match is exact. If a code had two rows, the
    // first would be given.
    const auto codes = fuzz::TableCodes();
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == code) return static_cast<std::uint8_t>(i);
    // Stopping here is deliberate in effect: any number returned instead would name some other
    // row, and the seed would quietly carry a different message.
    std::fprintf(stderr, "no table row for code %04X\n", code);
    std::exit(1);
}

// ---------------------------------------------------------------------------
// messages as the handler sends them
// ---------------------------------------------------------------------------
struct Message {
    // Also the seed's file name, used under several targets, so it has to be unique in the list:
    // the two S7F67 rows share a code but not a name.
    const char* name;
    std::uint16_t code;  // without the wait bit
    // Travels in two ways: BuiltBlock turns it into a bit of its mode byte, while PollSeeds ORs
    // kWaitBit into the code before it calls MachineBlock.
    bool wait;
    // Empty for a message that is a header alone, such as S1F67. ItemSeeds passes over those,
    // while the block seeds still send them with a data length of 0.
    Bytes data;  // item stream
};

// Gives a fresh list at each call. The order matters to Find, which takes the first row of a code:
// for S7F67 that is the parameter set with page 102 and text "6", not the read that follows it.
std::vector<Message> Messages() {
    using namespace secs;
    return {
        {"s1f65-identification", MessageCode(1, 65), true,
         Encode(L({A("12345"), A("3.03"), A("2.02"), A("C01")}))},
        {"s1f66-identification-reply", MessageCode(1, 66), false,
         Encode(L({A("12345"), A("3.03"), A("2.02"), A("C01")}))},
        {"s1f67-offline", MessageCode(1, 67), false, {}},
        {"s1f102-status", MessageCode(1, 102), false, Encode(B({1, 2, 3, 4, 5, 6, 7, 8}))},
        {"s2f102-start-ack", MessageCode(2, 102), false, Encode(B({0}))},
        {"s2f104-stop-ack", MessageCode(2, 104), false, Encode(B({0}))},
        {"s2f105-start-report", MessageCode(2, 105), true, Encode(B({3}))},
        {"s2f107-stop-report", MessageCode(2, 107), true, Encode(B({1}))},
        {"s2f112-lot-start-ack", MessageCode(2, 112), false, Encode(B({0, 0, 0, 0}))},
        {"s2f117-lot-end", MessageCode(2, 117), true, Encode(L({B({2}), U2({100}), U2({250})}))},
        {"s2f132-temperatures", MessageCode(2, 132), false,
         Encode(L({I2({250, -40}), I2({1250}), I2({300, 301, 302})}))},
        {"s2f135-temperature-alarm", MessageCode(2, 135), false, Encode(B({7}))},
        {"s2f151-display", MessageCode(2, 151), false,
         Encode(L({I2({2, 0, 2, 1}), I4({12345, 0})}))},
        {"s2f153-page-inquiry", MessageCode(2, 153), true, Encode(I2({0}))},
        {"s2f157-clock-inquiry", MessageCode(2, 157), true, {}},
        {"s5f101-alarm", MessageCode(5, 101), false,
         Encode(L({B({1, 0, 0, 0, 0, 0, 0, 0}), U4({0x01020003}), U4({7}), U4({9})}))},
        {"s7f67-remote-parameter-set", MessageCode(7, 67), true, Encode(L({I2({102, 2}), A("6")}))},
        {"s7f67-remote-parameter-read", MessageCode(7, 67), true,
         Encode(L({A("S7F67_DUMMY"), U2({810, 1})}))},
    };
}

const Message& Find(std::uint16_t code) {
    // Built at the first call and kept until the program ends, so the reference returned stays
    // valid for the caller. A code that is not in the list ends the program, as in CodeIndex.
    static const std::vector<Message> all = Messages();
    for (const Message& m : all)
        if (m.code == code) return m;
    std::fprintf(stderr, "no message %04X\n", code);
    std::exit(1);
}

// The abnormal-device report of n devices, as one item stream.
Bytes AbnormalReport(int devices) {
    // One flat list: the device count, then three one-value items for each device, with no inner
    // list. That is 1 + 3n items: 2 devices give 7, 64 give 193 and 100 give 301, which is more
    // than one byte can count.
    std::vector<secs::Item> items{secs::U2({devices})};
    for (int d = 0; d < devices; ++d) {
        items.push_back(secs::U2({d + 1}));
        items.push_back(secs::U2({2}));
        items.push_back(secs::U2({3}));
    }
    return secs::Encode(secs::L(items));
}

// A whole block as the board holds it: header, data, checksum.
Block MachineBlock(std::uint16_t codeWithWait, std::uint16_t blockWord, std::uint16_t transaction,
                   const Bytes& data) {
    // Starts all zero, so bytes 1 and 2 and the system word at 7 stay 0. The data must be at most
    // kBlockDataMax (243) bytes: from byte 11 it then ends at 253, and the checksum takes the last
    // two bytes of the 256. Nothing here checks that, so longer messages have to go through Split
    // first.
    Block b{};
    const int length = kBlockHeaderLength + static_cast<int>(data.size());
    b[0] = static_cast<std::uint8_t>(length);
    auto put16 = [&b](int at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v >> 8);
        b[at + 1] = static_cast<std::uint8_t>(v);
    };
    // `codeWithWait` goes in as given: the caller has already added kWaitBit where the message
    // wants a reply.
    put16(3, codeWithWait);
    put16(5, blockWord);
    put16(9, transaction);
    std::copy(data.begin(), data.end(), b.begin() + 11);
    std::uint16_t sum = 0;
    // Covers bytes 1 to `length`, so the length byte itself is left out and the last data byte is
    // included. The sum wraps at 16 bits.
    for (int i = 1; i <= length; ++i) sum = static_cast<std::uint16_t>(sum + b[i]);
    // The negated sum is stored, so that the summed bytes and this word add up to zero in 16 bits.
    // A sum of 0x01F4 is stored as 0xFE0C. It stands right after the last data byte, so its place
    // moves with the length.
    put16(length + 1, static_cast<std::uint16_t>(0u - sum));
    return b;
}

// ---------------------------------------------------------------------------
// receive_block: [request code+1, storage size] then built blocks
// ---------------------------------------------------------------------------
Bytes BuiltBlock(std::uint16_t code, bool wait, std::uint16_t blockWord, const Bytes& data) {
    // Mode 2 sets the wait bit, mode 0 does not. Bits 0 and 2 stay clear in both, so NextBlock
    // takes its built path and reads the data bytes one by one instead of repeating one. The
    // checksum is absent because the harness computes it.
    Bytes out{static_cast<std::uint8_t>(wait ? 2 : 0), CodeIndex(code)};
    Put16(out, blockWord);
    Put16(out, 0);       // system word
    Put16(out, 0x0042);  // transaction
    // The harness takes this byte modulo 244, so sizes up to 243 come through unchanged, while 244
    // would be read as 0 and leave the data to be taken for the next block. Callers with longer
    // messages pass the pieces that Split gives.
    out.push_back(static_cast<std::uint8_t>(data.size()));
    Append(out, data);
    return out;
}

Bytes Request(std::uint16_t replyCode, std::uint16_t capacity) {
    // The row is stored one higher so that 0 can mean no request: row 0 is written as 1, and the
    // harness subtracts the 1 again. The capacity is written even without a request, because the
    // harness reads it in either case, modulo 1024.
    Bytes out{static_cast<std::uint8_t>(replyCode == 0 ? 0 : CodeIndex(replyCode) + 1)};
    Put16(out, capacity);
    return out;
}

// The message in 243-byte blocks numbered from 1, the last with the end bit.
std::vector<Bytes> Split(const Bytes& message) {
    std::vector<Bytes> chunks;
    // `chunks.empty()` lets the loop run once for an empty message, so even that gives one block,
    // with no data. 500 bytes give pieces of 243, 243 and 14; exactly 243 give one piece and no
    // empty one after it. Only the cutting happens here: the callers add the block numbers and
    // kEndBit.
    for (std::size_t at = 0; at < message.size() || chunks.empty(); at += kBlockDataMax) {
        const std::size_t n = std::min<std::size_t>(kBlockDataMax, message.size() - at);
        chunks.emplace_back(message.begin() + static_cast<std::ptrdiff_t>(at),
                            message.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    return chunks;
}

void ReceiveBlockSeeds() {
    for (const Message& m : Messages()) {
        // Of these messages only S1F66 and S2F132 get a request waiting for them, with 64 bytes of
        // storage; the others arrive with none.
        const bool output = m.code == MessageCode(1, 66) || m.code == MessageCode(2, 132);
        Bytes seed = Request(output ? m.code : 0, output ? 64 : 0);
        // The first block and the last at once: number 1 together with the end bit.
        Append(seed, BuiltBlock(m.code, m.wait, kEndBit | 1, m.data));
        Write("receive_block", m.name, seed);
    }
    // From a report that fits one block to reports that need several: the values of 64 devices
    // alone are 193 words, 386 bytes, against the 243 that one block carries.
    for (const int devices : {2, 64, 100}) {
        Bytes seed = Request(0, 0);
        const auto chunks = Split(AbnormalReport(devices));
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            // Block numbers start at 1 and rise by one; only the last piece also has kEndBit,
            // which marks the message as complete. The other multi-block seeds number their pieces
            // in the same way.
            const auto number = static_cast<std::uint16_t>(k + 1);
            const bool last = k + 1 == chunks.size();
            Append(seed, BuiltBlock(MessageCode(5, 103), false,
                                    static_cast<std::uint16_t>(last ? kEndBit | number : number),
                                    chunks[k]));
        }
        Write("receive_block", "s5f103-abnormal-" + std::to_string(devices) + "-devices", seed);
    }
    // The replies to the control's requests, each with its request waiting
    // and the storage exactly as large as the request makes it, and the
    // handler's page change and remote access arriving while one waits.
    struct Waiting {
        const char* name;
        // The code of the block that arrives. It differs from `replyCode` in the rows where
        // something other than the awaited reply comes in: S2F155 while S2F156 is awaited, and
        // S7F67 while S7F66 is.
        std::uint16_t code;
        std::uint16_t replyCode;  // of the request waiting
        // Bytes of storage, passed on to Request. The "long" rows carry more than this: eight I2
        // values are 16 bytes against 12. A capacity of 0 beside a reply code makes a request that
        // has no room for output.
        std::uint16_t capacity;
        Bytes data;
    };
    const Waiting waiting[] = {
        {"s7f66-acknowledge", MessageCode(7, 66), MessageCode(7, 66), 4,
         secs::Encode(secs::Bool({0}))},
        {"s7f66-refused-long", MessageCode(7, 66), MessageCode(7, 66), 4,
         secs::Encode(secs::Bool({3, 1, 1, 1, 1, 1}))},
        {"s2f156-page-confirmed", MessageCode(2, 156), MessageCode(2, 156), 12,
         secs::Encode(secs::I2({0, 2, 0, 1, 0}))},
        {"s2f156-long", MessageCode(2, 156), MessageCode(2, 156), 12,
         secs::Encode(secs::I2({0, 2, 0, 1, 0, 9, 9, 9}))},
        {"s2f160-result", MessageCode(2, 160), MessageCode(2, 160), 4,
         secs::Encode(secs::I4({0x12345678}))},
        {"s2f155-page-change", MessageCode(2, 155), MessageCode(2, 156), 12,
         secs::Encode(secs::I2({2}))},
        {"s7f67-while-a-set-waits", MessageCode(7, 67), MessageCode(7, 66), 4,
         Find(MessageCode(7, 67)).data},
        {"s7f24-download-acknowledge", MessageCode(7, 24), MessageCode(7, 24), 0,
         secs::Encode(secs::B({0}))},
        {"s7f25-upload-request", MessageCode(7, 25), 0, 0, secs::Encode(secs::A("LOT7.PRM"))},
        {"s6f104-statistics", MessageCode(6, 104), MessageCode(6, 104), 0,
         secs::Encode(secs::L({secs::B({1}), secs::B({9}), secs::A("LOT-0042"),
                               secs::U4({1, 2, 3, 4}), secs::U4({5, 6})}))},
        {"s6f102-clear-acknowledge", MessageCode(6, 102), MessageCode(6, 102), 0,
         secs::Encode(secs::B({0}))},
        {"s6f105-statistics-notice", MessageCode(6, 105), 0, 0,
         secs::Encode(secs::L({secs::I2({1, 2}), secs::I4({300, 400})}))},
    };
    for (const Waiting& w : waiting) {
        Bytes seed = Request(w.replyCode, w.capacity);
        // The rows have no wait field, so the wait bit is chosen by code here: S2F155, S7F67 and
        // S7F25 get it, and the rest go without. A new row for a message that wants a reply has to
        // be added to this test.
        Append(seed, BuiltBlock(w.code,
                                w.code == MessageCode(2, 155) || w.code == MessageCode(7, 67) ||
                                    w.code == MessageCode(7, 25),
                                kEndBit | 1, w.data));
        Write("receive_block", w.name, seed);
    }
    // An S2F160 in two blocks: an I4 of 100 values for a one-word result.
    {
        // The values take 400 bytes, which is more than one block of 243 and less than two, while
        // the waiting request has room for 4 bytes.
        std::vector<std::int64_t> values(100, 7);
        const auto chunks = Split(secs::Encode(secs::Numbers(secs::Format::I4, values)));
        Bytes seed = Request(MessageCode(2, 160), 4);
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            const auto number = static_cast<std::uint16_t>(k + 1);
            const bool last = k + 1 == chunks.size();
            Append(seed, BuiltBlock(MessageCode(2, 160), false,
                                    static_cast<std::uint16_t>(last ? kEndBit | number : number),
                                    chunks[k]));
        }
        Write("receive_block", "s2f160-two-blocks", seed);
    }
    // An S7F25 whose name runs over two blocks.
    {
        const auto chunks = Split(secs::Encode(secs::A(std::string(300, 'P'))));
        Bytes seed = Request(0, 0);
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            const auto number = static_cast<std::uint16_t>(k + 1);
            const bool last = k + 1 == chunks.size();
            Append(seed, BuiltBlock(MessageCode(7, 25), true,
                                    static_cast<std::uint16_t>(last ? kEndBit | number : number),
                                    chunks[k]));
        }
        Write("receive_block", "s7f25-two-blocks", seed);
    }

    // A block as it stands, with a length byte past the block's end.
    Bytes raw = Request(0, 0);
    // Mode bit 0 selects the raw form: NextBlock copies the 256 bytes as they are and neither
    // limits the length nor renews the checksum. A built block could not carry this length,
    // because the harness keeps it in range.
    raw.push_back(1);
    Block bad =
        MachineBlock(MessageCode(2, 105) | kWaitBit, kEndBit | 1, 7, secs::Encode(secs::B({1})));
    // Changed after MachineBlock has run, so the checksum still belongs to the true length. With
    // 255 the checksum's place would be bytes 256 and 257, both beyond the block.
    bad[0] = 255;
    Append(raw, Bytes(bad.begin(), bad.end()));
    Write("receive_block", "raw-length-past-the-block", raw);
}

// ---------------------------------------------------------------------------
// poll: [clock step, cycles, request code+1, storage size] then port words
// ---------------------------------------------------------------------------
// The port words of one cycle that reads `block`: the flag word (a block
// waiting), the status (ready; byte-wide or not), the data words, the status
// after the read, then two status words for a reply the handler may send.
Bytes ReadCycle(const Block& block, bool byteWide, bool completed = true) {
    // The words stand in the order in which the ports are read, with nothing to mark which is
    // which: one word more or less shifts the meaning of all that follow.
    Bytes out;
    Put16(out, 0x0000);                      // flags: a block waits
    Put16(out, byteWide ? 0x0002 : 0x0000);  // status: ready
    if (byteWide) {
        // A byte-wide read takes 1024 words with one block byte in the low half of each; the words
        // after the 256 block bytes are zero. The same block therefore costs 2048 bytes of seed
        // here and 256 in the word-wide form.
        for (int i = 0; i < 1024; ++i) Put16(out, i < 256 ? block[static_cast<std::size_t>(i)] : 0);
    } else {
        // 128 words of two block bytes each, the even-numbered byte in the high half, which is the
        // order Put16 writes.
        for (std::size_t i = 0; i < kBlockSize; i += 2) {
            out.push_back(block[i]);
            out.push_back(block[i + 1]);
        }
    }
    Put16(out, completed ? 0x0100 : 0x0000);  // status: read completed
    Put16(out, 0x0000);                       // a reply: not busy
    Put16(out, 0x0400);                       // a reply: accepted
    return out;
}

void PollSeeds() {
    for (const Message& m : Messages()) {
        const bool output = m.code == MessageCode(1, 66) || m.code == MessageCode(2, 132);
        // Clock step 0 and four cycles; the three bytes of the request follow.
        Bytes seed{0, 4};
        Append(seed, Request(output ? m.code : 0, output ? 64 : 0));
        // The same message, block word and transaction as in the receive_block seeds, but as a
        // finished image with its checksum, because here the block comes in through the data port.
        const Block b =
            MachineBlock(m.wait ? (m.code | kWaitBit) : m.code, kEndBit | 1, 0x0042, m.data);
        Append(seed, ReadCycle(b, false));
        Write("poll", m.name, seed);
    }
    const Message& start = Find(MessageCode(2, 105));
    // Clock step 0, two cycles, then three zero bytes, which are what Request(0, 0) would give: no
    // request and no storage. The three seeds after this one also write these zeros by hand.
    Bytes wide{0, 2, 0, 0, 0};
    Append(wide, ReadCycle(MachineBlock(start.code | kWaitBit, kEndBit | 1, 1, start.data), true));
    Write("poll", "byte-wide-start-report", wide);

    Bytes incomplete{0, 2, 0, 0, 0};
    Append(incomplete, ReadCycle(MachineBlock(start.code | kWaitBit, kEndBit | 1, 1, start.data),
                                 false, false));
    Write("poll", "read-not-completed", incomplete);

    Bytes flags{5, 8, 0, 0, 0};
    // Bit 15 is set in all seven, where ReadCycle's flag word for a waiting block has it clear.
    // The low bits come one at a time, then all together, then none.
    for (const std::uint16_t f : {0x8001, 0x8002, 0x8004, 0x8010, 0x8020, 0xFFFF, 0x8000})
        Put16(flags, f);
    Write("poll", "link-status-flags", flags);

    Bytes busy{7, 3, 0, 0, 0};
    Put16(busy, 0x0000);                              // a block waits
    // These stand where ReadCycle would put the ready status, so no data words follow them.
    for (int i = 0; i < 8; ++i) Put16(busy, 0xFFF8);  // never ready
    Write("poll", "never-ready", busy);

    Bytes multi{0, 4, 0, 0, 0};
    const auto chunks = Split(AbnormalReport(90));
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        const auto number = static_cast<std::uint16_t>(k + 1);
        const bool last = k + 1 == chunks.size();
        Append(multi,
               ReadCycle(MachineBlock(MessageCode(5, 103),
                                      static_cast<std::uint16_t>(last ? kEndBit | number : number),
                                      1, chunks[k]),
                         false));
    }
    Write("poll", "s5f103-two-blocks", multi);
}

// ---------------------------------------------------------------------------
// items, handler_items: item streams
// ---------------------------------------------------------------------------
// A golden vector's seed is named after the vector ("golden-i2-extremes"), so
// vectors added later write new files instead of renumbering the old ones.
std::string GoldenName(std::string_view vector) {
    // The prefix does more than name the seed: it makes name.back() valid from the first character
    // on, and its dash swallows any punctuation at the vector's start. A vector named "-5 (I4)"
    // becomes "golden-5-i4". Vectors have to differ in more than case and punctuation, or the
    // later one writes over the earlier.
    std::string name = "golden-";
    for (const char c : vector) {
        const bool word =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (word)
            name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        else if (name.back() != '-')
            name += '-';
    }
    // Drops the dash that closing punctuation leaves, such as the one from the ")" in "-5 (I4)". A
    // vector without a letter or digit comes out as plain "golden".
    if (name.back() == '-') name.pop_back();
    return name;
}

void ItemSeeds() {
    for (const golden::ItemVector& v : golden::ItemVectors()) {
        // Keeps big vectors out of the corpus; one of exactly 4096 bytes is still written. The
        // list vectors below have no such limit.
        if (v.bytes.size() > 4096) continue;
        const std::string name = GoldenName(v.name);
        Write("items", name, v.bytes);
        Write("handler_items", name, v.bytes);
    }
    for (const golden::ListVector& v : golden::ListVectors()) {
        const std::string name = GoldenName(v.name);
        Write("items", name, v.bytes);
        Write("handler_items", name, v.bytes);
    }
    for (const Message& m : Messages()) {
        // A message without data has no item stream to offer, and its seed would be an empty file.
        if (m.data.empty()) continue;
        Write("items", m.name, m.data);
        Write("handler_items", m.name, m.data);
        Write("trace_text", m.name, m.data);
    }
    {
        // Lists of scalars inside lists: the walk visits as many elements as
        // the harness allows, each read into storage the harness keeps.
        using namespace secs;
        // `inner` stands four times in the tree, twice in the nested list and twice beside it: 800
        // scalars in six lists, 806 items in all, at most three lists deep.
        std::vector<Item> scalars;
        for (std::int64_t i = 0; i < 200; ++i) scalars.push_back(U2({i}));
        const Item inner = L(scalars);
        const auto bytes = Encode(L({L({inner, inner}), inner, inner}));
        Write("items", "lists-of-scalars-in-lists", bytes);
        Write("handler_items", "lists-of-scalars-in-lists", bytes);
    }
    for (const Message& m : Messages())
        if (m.code == MessageCode(7, 67)) Write("remote_request", m.name, m.data);
    {
        using namespace secs;
        // The first numbers item names page 810, index 1, and the last has a single number. The
        // harness aborts if a page or index is left set while `named` is false, and this seed
        // leads there.
        Write("remote_request", "numbers-last-names-nothing",
              Encode(L({U2({810, 1}), A("5"), I2({3})})));
        // Leads to the harness's rule that a text marked too long must be given as empty.
        Write("remote_request", "text-too-long",
              Encode(L({I2({102, 2}), A(std::string(64, 'x'))})));
        // The explicit length of 4 keeps the NUL and what follows it; without it the string would
        // end after the "7".
        Write("remote_request", "text-with-a-nul",
              Encode(L({I2({102, 2}), A(std::string("7\0 8", 4))})));
        Write("remote_request", "not-a-list", Encode(I2({102, 2})));
        Write("remote_request", "list-cut-short", Bytes{0x01, 0x03, 0x65, 0x04, 0x00, 0x66});
    }
    // The whole report as one stream, uncut, whereas receive_block gets the same report in blocks.
    const Bytes abnormal = AbnormalReport(64);
    Write("items", "s5f103-abnormal-64", abnormal);
    Write("handler_items", "s5f103-abnormal-64", abnormal);
}

// ---------------------------------------------------------------------------
// value_text: operations
// ---------------------------------------------------------------------------
std::uint8_t DirectoryIndex(std::int16_t page) {
    // The directory has no count; a null `record` ends it. The position is used because a page
    // number such as 645 or 810 does not fit the one byte that the seed has for it. Adding or
    // moving a page changes the positions, so older seeds then store to other pages.
    const orx::PageEntry* dir = orx::PanelDirectory();
    for (int i = 0; dir[i].record != nullptr; ++i)
        if (dir[i].page == page) return static_cast<std::uint8_t>(i);
    std::fprintf(stderr, "no page %d\n", page);
    std::exit(1);
}

void Store(Bytes& out, std::int16_t page, int index, std::string_view text) {
    out.push_back(4);  // store
    out.push_back(8);  // own type, no level test, after-change routine
    out.push_back(DirectoryIndex(page));
    // Written one above the zero-based index. Storing "6" at index 2 gives the bytes 4, 8, the
    // page's row, 00 03, 1, the character "6" and 16.
    Put16(out, static_cast<std::uint16_t>(index + 1));
    out.push_back(static_cast<std::uint8_t>(text.size()));
    Append(out, Text(text));
    out.push_back(16);  // read back into 16 bytes
}

void ValueTextSeeds() {
    Bytes reads;
    // Leading blanks, a number one past the largest signed 32-bit value, fractions with and
    // without a whole part, no text at all, and an exponent.
    for (const std::string_view t : {"  -123", "+2147483648", "12.345", "-0.5", "", "1e5"}) {
        reads.push_back(1);
        reads.push_back(2);
        reads.push_back(static_cast<std::uint8_t>(t.size()));
        Append(reads, Text(t));
    }
    Write("value_text", "readings", reads);

    Bytes texts;
    // Zero, a small number, the smallest and the largest signed 32-bit values, and -123, which is
    // 0xFFFFFF85. Each goes in twice, as operation 2 and as operation 3, with two bytes of
    // settings after it.
    for (const std::uint32_t v : {0u, 7u, 0x80000000u, 0x7FFFFFFFu, 0xFFFFFF85u}) {
        texts.push_back(2);
        Put32(texts, v);
        texts.push_back(10);
        texts.push_back(5);
        texts.push_back(3);
        Put32(texts, v);
        texts.push_back(3);
        texts.push_back(4);
    }
    Write("value_text", "texts", texts);

    struct PageSeed {
        std::int16_t page;
        // Index and text, stored in the order given. The order can matter: page 102 sets index 2
        // to "6" and then to "9", so the second store meets a value that has already been changed.
        std::vector<std::pair<int, std::string_view>> stores;
    };
    const std::vector<PageSeed> pages{
        {102, {{0, "1"}, {2, "6"}, {2, "9"}}}, {105, {{0, "1"}, {1, "0"}}},
        {106, {{2, "12"}, {19, "1"}}},         {123, {{16, "1"}, {19, "3"}, {55, "105"}}},
        {131, {{0, "2"}, {103, "55"}}},        {645, {{1, "2"}, {14, "0"}}},
        {810, {{1, "3"}, {11, "1"}}},          {140, {{0, "1"}}},
    };
    for (const PageSeed& p : pages) {
        Bytes seed{5, 7};  // access level 7 first
        for (const auto& [index, text] : p.stores) Store(seed, p.page, index, text);
        Write("value_text", "store-page-" + std::to_string(p.page), seed);
    }
}

// ---------------------------------------------------------------------------
// registry: values files
// ---------------------------------------------------------------------------
void RegistrySeeds() {
    Write("registry", "inproc-server",
          Text("@=\"/opt/orx/lib/ORX.so\"\n\"ThreadingModel\"=\"Apartment\"\n"));
    Write("registry", "progid-clsid", Text("@=\"{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}\"\n"));
    // The harness writes the input to the CLSID and CurVer files alike, under this very ProgID, so
    // here CurVer leads back to the name being looked up.
    Write("registry", "curver", Text("@=\"Fuzz.Prog.1\"\n"));
    // The harness compares the default value and "a" before and after it rewrites the file. It
    // does not ask for "Flags", so the comment line and that value are there for the parser to get
    // through.
    Write("registry", "dword-and-escapes",
          Text("; written by the registration tool\n\"Flags\"=dword:0000000a\n"
               "\"a\"=\"back\\\\slash \\\"quoted\\\" \\n\\r\\t\\x01\\x7F\"\n@=\"x\"\n"));
    Write("registry", "empty", {});
}

// ---------------------------------------------------------------------------
// invoke: member calls
// ---------------------------------------------------------------------------
std::uint8_t MemberIndex(std::int32_t dispid) {
    // The seed names a member by its row in kDispatchTable, not by its dispid, so reordering the
    // table changes which members the existing seeds call. A dispid without a row ends the
    // program.
    for (std::size_t i = 0; i < kDispatchCount; ++i)
        if (kDispatchTable[i].dispid == dispid) return static_cast<std::uint8_t>(i);
    std::fprintf(stderr, "no member %d\n", dispid);
    std::exit(1);
}

// Argument layouts of the harness (kind byte: type index | mode << 5).
constexpr std::uint8_t kI2 = 0, kI4 = 1, kBstr = 8, kI2Index = 0, kI4Index = 1;
Bytes I2(std::int16_t v) {
    Bytes out{kI2};
    Put64(out, static_cast<std::uint16_t>(v));
    return out;
}
Bytes I4(std::int32_t v) {
    Bytes out{kI4};
    Put64(out, static_cast<std::uint32_t>(v));
    return out;
}
Bytes BstrRef(std::string_view text) {
    Bytes out{static_cast<std::uint8_t>(2 << 5 | kBstr), 1, 0, 0x45};
    out.push_back(static_cast<std::uint8_t>(2 * text.size()));
    for (const char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}
Bytes ArrayRef(std::uint8_t typeIndex, std::uint16_t elements) {
    Bytes out{static_cast<std::uint8_t>(6 << 5 | typeIndex), 1, 1, typeIndex, 1};
    Put16(out, elements);
    Put32(out, 0);
    return out;
}
// A short or long by reference: the first element of the caller's array
// (the harness gives it the member's room), or a scalar.
Bytes Ref(std::uint8_t typeIndex, std::int32_t first) {
    Bytes out{static_cast<std::uint8_t>(2 << 5 | typeIndex), 1};
    const int bytes = typeIndex == kI2Index ? 2 : 4;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(first >> (8 * i)));
    return out;
}
Bytes Call(std::uint8_t options, std::int32_t dispid, std::uint8_t flags,
           const std::vector<Bytes>& argsLastFirst) {
    Bytes out{options, MemberIndex(dispid), flags, static_cast<std::uint8_t>(argsLastFirst.size()),
              0};
    for (const Bytes& a : argsLastFirst) Append(out, a);
    return out;
}
// The port words of a request that is sent and answered with `reply`.
Bytes Answered(const Block& reply) {
    Bytes out;
    Put16(out, 0x0000);  // flags: the request flag can be claimed
    Put16(out, 0x0000);  // status: not busy
    Put16(out, 0x0400);  // status: accepted
    Append(out, ReadCycle(reply, false));
    return out;
}

void InvokeSeeds() {
    constexpr std::uint8_t kLinkUp = 2;
    Write("invoke", "status-read", Call(0, 6, DISPATCH_METHOD, {I2(1), I4(0x10), I2(3)}));
    Write("invoke", "prmt-get",
          Call(0, 19, DISPATCH_METHOD, {I2(1), BstrRef("................"), I2(2), I2(102)}));
    Write("invoke", "page-fnc", Call(0, 23, DISPATCH_METHOD, {I2(0), I2(105)}));
    Write("invoke", "about-box", Call(0, kDispidAboutBox, DISPATCH_METHOD, {}));
    Write("invoke", "message-get", Call(0, 1, DISPATCH_PROPERTYGET, {}));
    Bytes put{0, MemberIndex(2), DISPATCH_PROPERTYPUT, 1, 1, static_cast<std::uint8_t>(-3)};
    Append(put, I4(5));
    Write("invoke", "handle-put", put);

    Bytes online =
        Call(kLinkUp, 4, DISPATCH_METHOD,
             {I4(0), BstrRef("................................................"),
              BstrRef("................................................................")});
    Append(online, Answered(MachineBlock(MessageCode(1, 66), kEndBit | 1, 1,
                                         Find(MessageCode(1, 66)).data)));
    Write("invoke", "online-request-answered", online);

    Bytes tempdt =
        Call(kLinkUp, 25, DISPATCH_METHOD, {I4(0), ArrayRef(kI2Index, 4), BstrRef("..........")});
    Append(tempdt, Answered(MachineBlock(MessageCode(2, 132), kEndBit | 1, 1,
                                         Find(MessageCode(2, 132)).data)));
    Write("invoke", "tempdt-request-array-answered", tempdt);

    Write("invoke", "abnormal-dut-array",
          Call(0, 30, DISPATCH_METHOD, {I4(0), ArrayRef(kI4Index, 193), BstrRef("..")}));

    // The arrays passed by their first element, each filled to its room: the
    // most values one S2F132 carries (an L,1 of one I2[119])...
    std::vector<std::int64_t> temperatures;
    for (int i = 1; i <= 119; ++i) temperatures.push_back(i);
    const Bytes values = secs::Encode(secs::L({secs::Numbers(secs::Format::I2, temperatures)}));
    Bytes tempdtRef =
        Call(kLinkUp, 25, DISPATCH_METHOD, {I4(0), Ref(kI2Index, 0), BstrRef("..........")});
    Append(tempdtRef, Answered(MachineBlock(MessageCode(2, 132), kEndBit | 1, 1, values)));
    Write("invoke", "tempdt-request-by-ref-answered", tempdtRef);
    Write("invoke", "abnormal-dut-by-ref",
          Call(0, 30, DISPATCH_METHOD, {I4(0), Ref(kI4Index, 0), BstrRef("..")}));
    // ... and the parameter block without a window: an export, a report
    // and an import of 3 records.
    for (const auto& [name, dt, first] : {std::tuple{"allprmt-set-export-by-ref", 11, 0},
                                          std::tuple{"allprmt-set-report-by-ref", 29, 0},
                                          std::tuple{"allprmt-set-import-by-ref", 1, 3}})
        Write("invoke", name,
              Call(0, 16, DISPATCH_METHOD,
                   {I4(0), I4(dt), Ref(kI2Index, 0), Ref(kI4Index, first), BstrRef("NAME"),
                    BstrRef("....")}));

    Bytes lot = Call(kLinkUp, 10, DISPATCH_METHOD,
                     {I4(0), I4(1), BstrRef("LOT-0001"), BstrRef("....................")});
    Append(lot, Answered(MachineBlock(MessageCode(2, 112), kEndBit | 1, 1,
                                      Find(MessageCode(2, 112)).data)));
    Write("invoke", "lot-start-answered", lot);

    // GetIDsOfNames with a member and two parameter names, then the call.
    Bytes names{1, 3};
    for (const std::string_view n : {"OnlineRequestCall", "string", "hwnd"}) {
        names.push_back(static_cast<std::uint8_t>(n.size()));
        Append(names, Text(n));
    }
    names.push_back(1);  // names given
    names.push_back(0);  // IID_NULL
    const Bytes call = Call(0, 4, DISPATCH_METHOD, {I4(0), BstrRef("...."), BstrRef("....")});
    names.insert(names.end(), call.begin() + 1, call.end());  // its options byte is the first
    Write("invoke", "names-then-online-request", names);
}

// ---------------------------------------------------------------------------
// board_server: machine side, the mode, then the peer's stream
// ---------------------------------------------------------------------------
void Req(Bytes& out, char op, unsigned port, std::uint16_t value = 0) {
    out.push_back(static_cast<std::uint8_t>(op));
    // One byte holds the port, so it must lie in 0x300 to 0x3FF. A request is always four bytes: a
    // write of 8 to 0x318 is 57 18 00 08, and a read carries a value of 0 that fills its place.
    out.push_back(static_cast<std::uint8_t>(port - 0x300));
    Put16(out, value);
}

// The machine side: `blocks` queued, the flag bits raised; the mode byte:
// the program form offered, pieces of `piece` bytes (0: all at once).
Bytes MachineSide(const std::vector<Block>& blocks, std::uint16_t flags, bool programs,
                  int piece = 0) {
    Bytes out{static_cast<std::uint8_t>(blocks.size())};
    for (const Block& b : blocks) Append(out, Bytes(b.begin(), b.end()));
    Put16(out, flags);
    // Bit 0 offers the program form and the bits above hold (piece + 1) / 4, so only sizes one
    // below a multiple of 4 are kept exactly: 7 gives 2, and with programs the byte is 5. A piece
    // of 5 would give the same byte as one of 3.
    out.push_back(static_cast<std::uint8_t>((piece == 0 ? 0 : (piece + 1) / 4) << 1 | programs));
    return out;
}

void BoardServerSeeds() {
    const Message& start = Find(MessageCode(2, 105));
    const Block waiting = MachineBlock(start.code | kWaitBit, kEndBit | 1, 1, start.data);

    Bytes read = MachineSide({waiting}, 0, false);
    Req(read, 'R', 0x312);
    Req(read, 'R', 0x310);
    Req(read, 'W', 0x318, 8);
    for (int i = 0; i < 128; ++i) Req(read, 'R', 0x300);
    Req(read, 'R', 0x310);
    Req(read, 'W', 0x318, 1);
    Write("board_server", "block-read", read);

    // The same transfer as the link sends it in the program form: the hello,
    // then one program, arriving in pieces of 7 bytes.
    Bytes program = MachineSide({waiting}, 0, true, 7);
    Req(program, 'R', 0x3FF);
    Req(program, 'X', 0x300, 5);
    Req(program, 'S', 0x312, 0x0001);
    Req(program, 'S', 0x310, 0x0001);
    Req(program, 'W', 0x318, 8);
    Req(program, 'N', 0x300, 128);
    Req(program, 'R', 0x310);
    Write("board_server", "block-read-program", program);

    Bytes write = MachineSide({}, 0, true);
    Req(write, 'R', 0x310);
    Req(write, 'W', 0x318, 14);
    Req(write, 'W', 0x300, 0x007F);
    Req(write, 'W', 0x300, 0x0380);
    Req(write, 'W', 0x318, 8);
    for (std::size_t i = 0; i < kBlockSize; i += 2)
        Req(write, 'W', 0x300, static_cast<std::uint16_t>(waiting[i] << 8 | waiting[i + 1]));
    Req(write, 'R', 0x310);
    Req(write, 'W', 0x318, 0);
    Write("board_server", "block-write", write);

    Bytes flags = MachineSide({}, 0x0037, false);
    Req(flags, 'R', 0x312);
    Req(flags, 'W', 0x31A, 0x0100);
    Req(flags, 'W', 0x31E, 0x0001);
    Req(flags, 'W', 0x31C, 0);
    Req(flags, 'R', 0x312);
    Req(flags, 'R', 0x31F);
    Write("board_server", "flags-and-reset", flags);

    Bytes longWrite = MachineSide({}, 0, true);
    Req(longWrite, 'W', 0x318, 10);
    Req(longWrite, 'W', 0x300, 2);
    Req(longWrite, 'W', 0x300, 0x1234);
    Req(longWrite, 'W', 0x300, 0x5678);
    for (int i = 3; i < 1024; ++i) Req(longWrite, 'W', 0x300, 0x9753);
    Req(longWrite, 'R', 0x310);
    Write("board_server", "long-write", longWrite);

    // The flag watch: the hello of form version 2, the watch, the poll's
    // program, the take's clear, a read as a program, in pieces of 5 bytes.
    Bytes watch = MachineSide({waiting}, 0x0002, true, 5);
    Req(watch, 'R', 0x3FF, 0x5802);
    Req(watch, 'F', 0x312);
    Req(watch, 'X', 0x300, 2);
    Req(watch, 'S', 0x312, 0x8037);
    Req(watch, 'S', 0x310, 0xFFFA);
    Req(watch, 'W', 0x31E, 0x0002);
    Req(watch, 'X', 0x300, 1);
    Req(watch, 'R', 0x310);
    Write("board_server", "flag-watch", watch);
}

// ---------------------------------------------------------------------------
// port_socket: the harness's choices and the socket's answers in call order
// ---------------------------------------------------------------------------
// The server's answer as the backend receives it: each chunk of at most 253
// bytes after a wait that finds it ready.
void Answer(Bytes& out, const Bytes& part) {
    for (std::size_t at = 0; at < part.size(); at += 253) {
        const std::size_t n = std::min<std::size_t>(253, part.size() - at);
        out.push_back(2);  // wait: ready
        out.push_back(static_cast<std::uint8_t>(n + 2));
        out.insert(out.end(), part.begin() + static_cast<std::ptrdiff_t>(at),
                   part.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
}

// One exchange: the request sent whole, then each part of the answer (a
// program answer's head, then its values).
void Exchange(Bytes& out, std::initializer_list<Bytes> parts) {
    out.push_back(3);  // send: all of it
    for (const Bytes& part : parts) Answer(out, part);
}

// The flag watch's receive that waits for nothing: nothing there, or notes.
void NothingThere(Bytes& out) {
    out.push_back(0);  // receive: would block
}
void NotesThere(Bytes& out, const Bytes& notes) {
    out.push_back(static_cast<std::uint8_t>(notes.size() + 2));
    Append(out, notes);
}

Bytes Cat(Bytes first, const Bytes& then) {
    Append(first, then);
    return first;
}

Bytes Note(std::uint8_t served, std::uint16_t flags) {
    Bytes note{PORT_SOCKET_OP_WATCH, served};
    Put16(note, flags);
    return note;
}

Bytes Words(const Block& block, std::size_t count) {
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) {
        // The index wraps at the block's size, so a count of 129 gives the 128 words of the block
        // and then its first word again, which stands in the place of the status read after the
        // block.
        out.push_back(block[(2 * i) % kBlockSize]);
        out.push_back(block[(2 * i + 1) % kBlockSize]);
    }
    return out;
}

void PortSocketSeeds() {
    const Message& start = Find(MessageCode(2, 105));
    const Block waiting = MachineBlock(start.code | kWaitBit, kEndBit | 1, 1, start.data);
    constexpr std::uint8_t kBlockReadOp = 3, kStopCheckOp = 4, kReadOp = 0, kWriteOp = 1;
    Bytes blockAnswer{0, 0, 0, 0};  // two stop checks that do not stop, the block, the status
    Append(blockAnswer, Words(waiting, 129));

    Bytes program{0};  // connected
    Exchange(program, {{0x58, 0x01}});
    program.push_back(kBlockReadOp);
    Put16(program, 131);  // room for the values: two stop checks, the block, the status
    Exchange(program, {{0x58, 0, 0, 131}, blockAnswer});
    program.push_back(kStopCheckOp);
    Put16(program, 1);
    Exchange(program, {{0x58, 1, 0, 1}, {0x00, 0x01}});
    Write("port_socket", "program-form", program);

    Bytes port{0};
    Exchange(port, {{0xFF, 0xFF}});  // no hello: the port form
    port.push_back(kReadOp);
    port.push_back(0x12);
    Exchange(port, {{0x00, 0x00}});
    port.push_back(kBlockReadOp);
    Put16(port, 131);
    Exchange(port, {{0x00, 0x00}});
    Exchange(port, {{0x00, 0x00}});
    Exchange(port, {Words(waiting, 129)});
    Write("port_socket", "port-form", port);

    Bytes unasked{0};
    Exchange(unasked, {{0x58, 0x01}});
    unasked.push_back(kReadOp);
    unasked.push_back(0x10);
    Exchange(unasked, {{0x00, 0x00, 0x12, 0x34}});  // two bytes nobody asked for
    unasked.push_back(kReadOp);
    unasked.push_back(0x10);
    Write("port_socket", "bytes-nobody-asked-for", unasked);

    Write("port_socket", "connect-refused", Bytes{1});

    // The flag watch: the mirror answers the stop check, a clear makes it
    // stale until its note, notes come around a block read's answer.
    Bytes watch{0};
    Exchange(watch, {{0x58, 0x02}});
    Exchange(watch, {Note(0, 0x8001)});  // the watch request and its first note
    watch.push_back(kStopCheckOp);
    Put16(watch, 1);
    NothingThere(watch);  // answered from the mirror
    watch.push_back(kWriteOp);
    watch.push_back(0x1E);
    Put16(watch, 0x0001);
    watch.push_back(3);  // the clear: sent whole
    watch.push_back(kStopCheckOp);
    Put16(watch, 1);
    NothingThere(watch);  // stale: over the wire
    Exchange(watch, {{0x58, 0, 0, 1}, {0x80, 0x00}});
    watch.push_back(kStopCheckOp);
    Put16(watch, 1);
    NotesThere(watch, Cat(Note(1, 0x8000), Note(1, 0x8001)));  // served; raised again
    watch.push_back(kBlockReadOp);
    Put16(watch, 131);
    NotesThere(watch, Note(1, 0x0000));  // a block waits: the look goes to the server
    Exchange(watch,
             {Cat(Note(1, 0x0000), Bytes{0x58, 0, 0, 131}), Cat(blockAnswer, Note(2, 0x8000))});
    watch.push_back(kReadOp);
    watch.push_back(0x10);
    Exchange(watch, {{0x58, 0, 0, 1, 0x01, 0x00}});
    watch.push_back(kStopCheckOp);
    Put16(watch, 1);
    NothingThere(watch);
    Exchange(watch, {{0x58, 0, 0, 1}, {0x80, 0x00}});
    Write("port_socket", "flag-watch", watch);

    Bytes garbage{0};
    Exchange(garbage, {{0x58, 0x02}});
    Exchange(garbage, {Note(0, 0x8001)});
    garbage.push_back(kStopCheckOp);
    Put16(garbage, 1);
    NotesThere(garbage, Note(5, 0x8001));  // five writes served, none sent
    garbage.push_back(kReadOp);
    garbage.push_back(0x10);
    Write("port_socket", "flag-watch-garbage-note", garbage);
}

// ---------------------------------------------------------------------------
// import_records: [mode] then the array's words
// ---------------------------------------------------------------------------
// The first `records` records of a group's export in the load state, counted.
std::vector<std::int32_t> GroupRecords(std::int16_t group, std::size_t records) {
    std::int32_t bytes = 0;
    (void)orx::ParameterBlockSize(orx::LongArray{&bytes, 1, true});
    std::vector<std::int32_t> all(static_cast<std::size_t>(bytes) / 4 + 1);
    (void)orx::ParameterBlockExport(orx::LongArray{all.data(), all.size(), true}, group);
    // The count comes first and grows with each record copied, so it stays right when the group
    // has fewer records than asked for.
    std::vector<std::int32_t> out{0};
    std::size_t at = 1;
    for (std::size_t r = 0; r < records && r < static_cast<std::size_t>(all[0]); ++r) {
        // The high half of a record's second word is its type. Type 2, a text, takes six words and
        // the others three, so `at` can only be moved record by record. One text and one number
        // give 1 + 6 + 3 = 10 words with a count of 2.
        const std::size_t words = (all[at + 1] >> 16) == 2 ? 6 : 3;
        out.insert(out.end(), all.begin() + static_cast<std::ptrdiff_t>(at),
                   all.begin() + static_cast<std::ptrdiff_t>(at + words));
        at += words;
        ++out[0];
    }
    return out;
}

Bytes ImportSeed(std::uint8_t mode, const std::vector<std::int32_t>& words) {
    Bytes out{mode};
    for (const std::int32_t w : words) Put32(out, static_cast<std::uint32_t>(w));
    return out;
}

void ImportRecordsSeeds() {
    // Three flag bits; the number shifted left by 3 in the calls below picks the group, 0 to 3 for
    // groups 11, 12, 13 and 17. Group 12 gives 2 + 4 + 8 = 14.
    constexpr std::uint8_t kUnbounded = 1, kMarkChanged = 2, kRoundTrip = 4;
    Write("import_records", "group-11", ImportSeed(kRoundTrip | 0 << 3, GroupRecords(11, 40)));
    Write("import_records", "group-12-marked",
          ImportSeed(kMarkChanged | kRoundTrip | 1 << 3, GroupRecords(12, 40)));
    Write("import_records", "group-13-unbounded",
          ImportSeed(kUnbounded | kRoundTrip | 2 << 3, GroupRecords(13, 40)));
    Write("import_records", "group-17", ImportSeed(kRoundTrip | 3 << 3, GroupRecords(17, 40)));
    // Page 107's limit pair, a text record, a type outside the records'
    // types, and a count past the array's end.
    const std::vector<std::int32_t> mixed{
        5,          0x006B0004, 0x00070004, 20000,      0x006B0003, 0x00070004,
        500,        0x00010000, 0x00020010, 0x41424344, 0x45464748, 0x494A4B4C,
        0x4D4E4F50, 0x00660002, 0x00630004, 0x00660002, 0x00030004, 7};
    // In these records the high half of the first word is the page, 0x006B being 107. In the
    // second word 0x0002 marks the text, with its 16 bytes in the four words after it, and 0x0063
    // is the type outside the table.
    Write("import_records", "mixed", ImportSeed(0, mixed));
    Write("import_records", "count-past-the-end", ImportSeed(0, {100, 0x00660002, 0x00030004, 6}));
}

// ---------------------------------------------------------------------------
// saved_state: [0, how, state bytes] or [1, two texts, then per property read
// how and the value]
// ---------------------------------------------------------------------------
void PutLittle32(Bytes& out, std::uint32_t v) {
    // Low byte first, because the harness's stream copies these bytes straight into the control's
    // storage: 0x00010000 becomes 00 00 01 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void SavedStateSeeds() {
    auto stream = [](std::uint32_t version, std::uint32_t cx, std::uint32_t cy) {
        // The first 0 picks the stream, the second tells its Read to answer in full. That one byte
        // stands before all twelve bytes of state, so the layout suits a load that asks for them
        // in a single read.
        Bytes out{0, 0};
        PutLittle32(out, version);
        PutLittle32(out, cx);
        PutLittle32(out, cy);
        return out;
    };
    Write("saved_state", "stream", stream(0x00010000, 661, 661));
    Write("saved_state", "stream-newer-minor", stream(0x00010007, 1000, 200));
    Write("saved_state", "stream-other-major", stream(0x00020000, 661, 661));
    Write("saved_state", "stream-negative-extent", stream(0x00010000, 0xFFFFFFFF, 661));
    Bytes cut = stream(0x00010000, 661, 661);
    // Leaves the two leading bytes and seven of the twelve state bytes: the version and three
    // quarters of the width.
    cut.resize(9);
    Write("saved_state", "stream-cut-short", cut);

    constexpr std::uint8_t kBagI4 = 3, kBagBstr = 8;  // rows of the harness's type table
    // Picks the bag, then gives two empty texts, which FuzzBag::Prepare takes before the load
    // starts. Without them the first property's bytes would be read as those texts.
    Bytes numbers{1, 0, 0};
    for (const std::uint64_t v : {0x00010000u, 2000u, 500u}) {
        numbers.push_back(kBagI4);
        Put64(numbers, v);
    }
    Write("saved_state", "bag-numbers", numbers);
    Bytes texts{1, 0, 0};
    for (const std::string_view t : {"65536", " 1200 ", "3.5e2"}) {
        texts.push_back(kBagBstr);
        // The harness takes the length modulo 24 and reads 23 as a null string, so texts here must
        // stay below 23 characters. "65536" is the version 0x00010000 in decimal.
        texts.push_back(static_cast<std::uint8_t>(t.size()));
        Append(texts, Text(t));
    }
    Write("saved_state", "bag-texts", texts);
    // After the two empty texts, three zero bytes answer the reads of three properties with "not
    // in the bag".
    Write("saved_state", "bag-empty", Bytes{1, 0, 0, 0, 0, 0});
}

// ---------------------------------------------------------------------------
// sml, scenario: the shipped scenario files
// ---------------------------------------------------------------------------
void ScenarioSeeds() {
    // Walks the directory at run time, so a scenario added there becomes a seed at the next run
    // without a change here. The source directory is fixed when the program is built.
    for (const auto& entry : fs::directory_iterator(fs::path(ORX_SOURCE_DIR) / "sim/scenarios")) {
        if (entry.path().extension() != ".sml") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        Write("sml", entry.path().filename().string(), text);
        Write("scenario", entry.path().filename().string(), text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-DIR\n", argv[0]);
        return 2;
    }
    // Has to come before the seed functions, which hand Write only a target and a name.
    root = argv[1];
    (void)fuzz::LinkSetUp();
    ReceiveBlockSeeds();
    PollSeeds();
    ItemSeeds();
    ValueTextSeeds();
    RegistrySeeds();
    InvokeSeeds();
    BoardServerSeeds();
    PortSocketSeeds();
    ScenarioSeeds();
    SavedStateSeeds();
    ImportRecordsSeeds();
    std::printf("%d seeds written under %s\n", written, root.c_str());
    return 0;
}
