// points.h: the point name tables - which points of the families A, B, C
// and D exist on this machine and what each is called.
//
// The handler's actuators, sensors, units, valves and other signals are
// addressed by point codes of one capital letter and three digits ("A007").
// Each family's table lists its existing points in ascending order, one
// entry a point in the form "A007 PUSHER 1" (the code, one blank, the name
// without its padding), and ends with an empty entry. A point a table does
// not list does not exist (its existence flag is 0) and has the blank name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orx {

// Names are padded on the right with blanks to this many characters.
inline constexpr std::size_t kPointNameSize = 16;

// Existing points of each family.
inline constexpr int kPointCountA = 107;
inline constexpr int kPointCountB = 286;
inline constexpr int kPointCountC = 104;
inline constexpr int kPointCountD = 8;

// Where a family's table entries lie, by point number:
//   A  A000..A399 are entries 0..399, A900..A939 entries 400..439 (440)
//   B  B000..B469 (470 entries)
//   C  C000..C309 (310 entries; names are kept for C000..C305)
//   D  D028, D055..D058, D073..D075 (8 entries, all existing)
// True when `number` has an entry in the table of `family` ('A'..'D').
bool PointHasEntry(char family, int number) noexcept;

// The table of `family` ('A'..'D'), its empty end entry included; nullptr
// for any other letter.
const std::string_view* PointTable(char family) noexcept;

// A point of a table: exists (flag 1) when the table lists it; its name
// without padding ("" when it does not exist).
struct PointEntry {
    bool exists;
    std::string_view name;
};
PointEntry PointTableEntry(char family, int number) noexcept;

// Walks every table (end entry present, entry form, ascending order, numbers
// with an entry, name lengths, counts) and returns one line per fault;
// empty when the tables are sound.
std::vector<std::string> PointTablesValidate();

}  // namespace orx
