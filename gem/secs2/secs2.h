// secs2.h: SECS-II items as the standard codes them, for the factory side.
//
// An item is a format byte (the format code in its upper six bits, the number
// of length bytes, 1..3, in its lower two), the length, big-endian, and the
// data. Unlike the handler's link, whose lengths count elements, a length here
// counts BYTES of data (an U2 of three values has length 6); a list's length
// counts the items inside it.
//
// The format codes are the standard's (octal in the standard: L 00, B 10,
// BOOLEAN 11, A 20, J 21, I8 30, I1 31, I2 32, I4 34, F8 40, F4 44, U8 50,
// U1 51, U2 52, U4 54). The handler's link uses the same codes for the formats
// it knows (a test checks them against link/link.h); this room includes the
// standard library only.
//
// Sections
//   1. formats
//   2. the writer
//   3. the reader (a view of one item; bounded by the message, never trusting
//      a length from the wire)
//   4. the tree (a whole body read into nodes, with limits)
//   5. SML text (the trace's form)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gem::secs2 {

// ---------------------------------------------------------------------------
// 1. formats
// ---------------------------------------------------------------------------
enum class Format : std::uint8_t {
    List = 0x00,
    Binary = 0x20,
    Boolean = 0x24,
    Ascii = 0x40,
    Jis8 = 0x44,
    I8 = 0x60,
    I1 = 0x64,
    I2 = 0x68,
    I4 = 0x70,
    F8 = 0x80,
    F4 = 0x90,
    U8 = 0xA0,
    U1 = 0xA4,
    U2 = 0xA8,
    U4 = 0xB0,
};

struct FormatInfo {
    Format format;
    std::uint8_t size;  // bytes of one element; 0 for a list
    const char* name;   // SML name: "L", "B", "BOOLEAN", "A", "J", "I1", ...
};

// Every format, in code order; ends with an entry without a name.
inline constexpr FormatInfo kFormats[] = {
    {Format::List, 0, "L"},     {Format::Binary, 1, "B"}, {Format::Boolean, 1, "BOOLEAN"},
    {Format::Ascii, 1, "A"},    {Format::Jis8, 1, "J"},   {Format::I8, 8, "I8"},
    {Format::I1, 1, "I1"},      {Format::I2, 2, "I2"},    {Format::I4, 4, "I4"},
    {Format::F8, 8, "F8"},      {Format::F4, 4, "F4"},    {Format::U8, 8, "U8"},
    {Format::U1, 1, "U1"},      {Format::U2, 2, "U2"},    {Format::U4, 4, "U4"},
    {Format::List, 0, nullptr},
};

// The entry of a format byte's code (its two low bits ignored); nullptr for
// a code that is no format.
const FormatInfo* FindFormat(std::uint8_t formatByte);

inline constexpr std::size_t kMaxLength = 0xFFFFFF;  // three length bytes

// ---------------------------------------------------------------------------
// 2. the writer
// ---------------------------------------------------------------------------
// Appends items to `out`. A length beyond kMaxLength (or a list of more
// items) is not written: `failed` is set and stays set, and the caller sends
// nothing it wrote (every caller checks `failed` before it sends).
struct Writer {
    std::vector<std::uint8_t> out;
    bool failed = false;

    void List(std::size_t items);
    void Ascii(std::string_view text);
    void Binary(std::span<const std::uint8_t> bytes);
    void Binary(std::uint8_t byte) { Binary(std::span<const std::uint8_t>(&byte, 1)); }
    void Boolean(bool value);
    // Integers of one element, or of several; a value is written in the
    // format's width (the caller keeps it in range).
    void Unsigned(Format format, std::uint64_t value);
    void Signed(Format format, std::int64_t value);
    void Unsigneds(Format format, std::span<const std::uint64_t> values);
    void Signeds(Format format, std::span<const std::int64_t> values);
    void F4(float value);
    void F8(double value);
    // An item header for `length` bytes of data (a list: items), then the
    // caller appends the data itself.
    void Header(Format format, std::size_t length);
    // A whole item already coded (copied unchanged).
    void Raw(std::span<const std::uint8_t> item);
};

// ---------------------------------------------------------------------------
// 3. the reader
// ---------------------------------------------------------------------------
enum class ReadResult : int {
    Ok = 0,
    End = 1,          // nothing left to read
    Truncated = 2,    // the header or the data runs past the end of the body
    BadFormat = 3,    // a format code that is no format
    BadLength = 4,    // length bytes 0, or a length that is no whole number of elements
    TooDeep = 5,      // lists inside lists beyond the reader's limit
    TooLarge = 6,     // more than kMaxNodes items
    Trailing = 7,     // bytes after the one item a body holds
};

const char* ReadResultName(ReadResult result);

// One item's header and data, read from `body` at `offset`. For a list,
// `data` is empty and `length` is its number of items (checked against what
// the rest of the body could hold: every item takes at least two bytes).
struct ItemView {
    Format format = Format::List;
    std::size_t length = 0;              // bytes of data; items for a list
    std::span<const std::uint8_t> data;  // the data bytes (not for a list)
    std::size_t next = 0;  // offset after the header (a list) or after the data
};

// Reads the item header at `offset` of `body`; never reads outside `body`.
[[nodiscard]] ReadResult ReadItem(std::span<const std::uint8_t> body, std::size_t offset,
                                  ItemView& item);

// ---------------------------------------------------------------------------
// 4. the tree
// ---------------------------------------------------------------------------
// A body read into nodes. A node keeps its data bytes as they came (big-
// endian); the accessors below convert. Limits: lists inside at most
// kMaxDepth lists; at most kMaxNodes items in all (a node takes some 60
// bytes, so a body of the largest size a host may send stays below 8 MB of
// nodes; a GEM message of every constant takes some 6,100).
inline constexpr int kMaxDepth = 32;
inline constexpr std::size_t kMaxNodes = 1u << 17;

struct Node {
    Format format = Format::List;
    std::vector<std::uint8_t> data;  // not for a list
    std::vector<Node> items;         // a list's items

    std::size_t Count() const;  // elements (a list: items)
    bool IsList() const { return format == Format::List; }
    bool IsInteger() const;  // I1..I8, U1..U8
    bool IsText() const { return format == Format::Ascii || format == Format::Jis8; }
};

// Reads the one item a body holds (and everything inside it). An empty body
// gives End; bytes after the item give Trailing.
[[nodiscard]] ReadResult ReadTree(std::span<const std::uint8_t> body, Node& root);

// Element i of an integer node (I*, U*, and B/BOOLEAN taken as unsigned) as
// a wide integer; false when there is no such element or the node holds no
// integers (an U8 above INT64_MAX does not fit AsSigned).
bool AsUnsigned(const Node& node, std::uint64_t& value, std::size_t i = 0);
bool AsSigned(const Node& node, std::int64_t& value, std::size_t i = 0);
// An F4/F8 element, or an integer element, as a double.
bool AsDouble(const Node& node, double& value, std::size_t i = 0);
// The text of an A or J node.
std::string AsText(const Node& node);

// Writes a node again (round trip: ReadTree then Write gives the same bytes).
void Write(Writer& writer, const Node& node);

// ---------------------------------------------------------------------------
// 5. SML text
// ---------------------------------------------------------------------------
// The trace's form, as the handler's link and simulator print it, with the
// standard's lengths turned into element counts:
//
//   S1F3 W
//   <L[2]
//     <U4[1] 1>
//     <A[5] "Clock">
//   >
//   .
//
// Counts always given (elements, or items of a list); B in hex, I* signed
// decimal, U* decimal, F4/F8 as the shortest decimal that reads back the
// same, BOOLEAN TRUE/FALSE, A and J in double quotes with characters outside
// 0x20..0x7E and '"' as hex codes between the quoted runs; a list one item a
// line, indented two spaces a level; more than 16 values wrap. A body that
// does not read prints what read and then a comment naming the fault
// (`// bad item at byte 12: Truncated`); the printer never fails.
std::string SmlBody(std::span<const std::uint8_t> body);
// "SxFy" (" W" when wbit), a line end, the body's items, and "." (the
// closing period on its own line).
std::string SmlMessage(std::uint8_t stream, std::uint8_t function, bool wbit,
                       std::span<const std::uint8_t> body);

}  // namespace gem::secs2
