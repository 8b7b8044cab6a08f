// clang-format off
// (the catalogue is laid out as its tables are, one run a line)
// The page catalogue as data, in the form the handler's documentation lists
// it: page lists by group, entry level and member words, runs of parameters
// and fields with their description, and the values at load. The model
// (panel/build.cpp) is expanded from these tables once, before first use.
//
// Internal to the panel model.
#pragma once

#include "panel/model.h"

#include <array>
#include <cstdint>
#include <span>

namespace orx::cat {

inline constexpr std::int32_t kM = 2147483647;  // "M" in the catalogue

inline constexpr PrmtType T0 = PrmtType::Empty;
inline constexpr PrmtType T1 = PrmtType::Command;
inline constexpr PrmtType T2 = PrmtType::Text;
inline constexpr PrmtType T3 = PrmtType::Byte;
inline constexpr PrmtType T4 = PrmtType::Int;
inline constexpr PrmtType T6 = PrmtType::Fix1;
inline constexpr PrmtType T7 = PrmtType::Fix2;
inline constexpr PrmtType T9 = PrmtType::Fix1b;
inline constexpr PrmtType T10 = PrmtType::Fix2b;
inline constexpr PrmtType T12 = PrmtType::Local;

// Run flags.
inline constexpr std::uint8_t kA = 1;   // common after-change routine (change marker)
inline constexpr std::uint8_t kC = 2;   // the page's check routine
inline constexpr std::uint8_t kX = 4;   // the page's own after-change routine
inline constexpr std::uint8_t kW = 8;   // each parameter refers to the next level word
inline constexpr std::uint8_t kAC = kA | kC;

// ---------------------------------------------------------------------------
// Where a run's values (or a limit) live.
// ---------------------------------------------------------------------------
enum class Src : std::uint8_t {
  Default,  // a word (or text buffer) of its own per entry; none for types 0 and 1
  Own,      // a word of its own per entry, also for commands (page 140)
  One,      // one word of its own shown by every entry of the run
  Prmt,     // the value of parameter (page, index + i) of another table
  Field,    // the value of field (page, index + i)
  Level,    // word (index + i) of page's level array
  Array,    // named word words[i]
  Shared,   // named word words[0] for every entry
  Slot,     // text slot `index`
  KindName, // kind name (index + i)
  KindValue,// KindValues[k][v] with k * 80 + v = index + i
};

struct Ref {
  Src src = Src::Default;
  std::int16_t page = 0;
  std::int16_t index = 0;
  Word* words = nullptr;
};

constexpr Ref Own() { return {Src::Own}; }
constexpr Ref One() { return {Src::One}; }
constexpr Ref P(std::int16_t page, std::int16_t index) { return {Src::Prmt, page, index}; }
constexpr Ref F(std::int16_t page, std::int16_t index) { return {Src::Field, page, index}; }
constexpr Ref Lv(std::int16_t page, std::int16_t word) { return {Src::Level, page, word}; }
constexpr Ref Arr(Word* words) { return {Src::Array, 0, 0, words}; }
constexpr Ref Sh(Word* word) { return {Src::Shared, 0, 0, word}; }
constexpr Ref Slot(std::int16_t slot) { return {Src::Slot, 0, slot}; }
constexpr Ref Kind(std::int16_t first) { return {Src::KindName, 0, first}; }
constexpr Ref KindVal(std::int16_t first) { return {Src::KindValue, 0, first}; }

// Limits of one member of a repeating group (pages 350, 351).
struct Limits {
  std::int32_t min = 0;
  std::int32_t max = 0;
};

// A run of parameters with one description: indexes first..last, type,
// level word (its value at load as the catalogue gives it, and which word of
// the page's level array it is), limits at load, flags, and where values and
// limits live. `cycle` (pages 350, 351) gives the limits of a repeating
// group of four instead of min/max.
struct PrmtRun {
  std::int16_t first = 0;
  std::int16_t last = 0;
  PrmtType type = T0;
  std::int8_t lk = 0;     // level at load
  std::int8_t word = 0;   // level word (first one with kW)
  std::int32_t min = 0;
  std::int32_t max = 0;
  std::uint8_t flags = 0;
  Ref value{};
  Ref minimum{};          // Default: a limit word of its own per parameter
  Ref maximum{};
  const Limits* cycle = nullptr;
};

// A run of fields. Text fields have a size (characters) and a load text;
// `blank` fills the field with `size` blanks at load.
struct PfldRun {
  std::int16_t first = 0;
  std::int16_t last = 0;
  PrmtType type = T0;
  Ref value{};
  std::uint8_t size = 0;
  const char* text = nullptr;
  bool blank = false;
  std::int32_t load = 0;  // numeric fields of their own: value at load
};

template <class Run>
struct PageTable {
  std::int16_t page = 0;
  std::span<const Run> runs;
};

// A page's level array beyond word 0 (word 0 is its entry level).
struct LevelRow {
  std::int16_t page = 0;
  std::uint8_t count = 0;              // words, word 0 included
  std::array<std::int8_t, 16> words{}; // words[0] unused (entry level list)
};

// Page routine declarations: which pages have which routines.
inline constexpr std::uint8_t kE = 1;   // enter
inline constexpr std::uint8_t kR = 2;   // refresh
inline constexpr std::uint8_t kK = 4;   // function keys
inline constexpr std::uint8_t kChk = 8; // check routines
inline constexpr std::uint8_t kAft = 16; // an after-change routine of its own

struct RoutineRow {
  std::int16_t first = 0;   // page range
  std::int16_t last = 0;
  std::uint8_t kinds = 0;
  std::uint8_t keys = 0;    // entries in the key list (entry 0 may be empty)
  bool keyZeroEmpty = false;
  std::uint32_t idleKeys = 0;  // keys that do nothing and answer 0: bit k for key k
};

// A list of pages given as ranges (first..last, pages between that the
// directory does not hold are skipped).
struct PageRange {
  std::int16_t first = 0;
  std::int16_t last = 0;
};

struct GroupRow {
  std::int16_t group = 0;
  std::span<const PageRange> pages;
};

struct EntryLevelRow {
  std::int8_t level = 0;
  std::span<const PageRange> pages;
};

struct MemberRow {
  std::uint8_t mem1 = 0, mem2 = 0, mem3 = 0;
  std::span<const PageRange> pages;
};

struct LoadValue {
  std::int16_t page = 0;
  std::int16_t first = 0;
  std::int16_t last = 0;
  std::int32_t value = 0;
};

struct LoadText {
  std::int16_t page = 0;
  std::int16_t index = 0;
  const char* text = "";
};

// The tables (catalogue_*.cpp).
extern const std::array<std::int16_t, kDirectoryEntries> kDirectoryOrder;
std::span<const GroupRow> Groups();
std::int16_t DefaultGroup();
std::span<const EntryLevelRow> EntryLevels();
std::span<const MemberRow> Members();
std::span<const LevelRow> LevelRows();
std::span<const RoutineRow> RoutineRows();
// Parameter tables (catalogue_prmt_low.cpp, catalogue_prmt_high.cpp).
extern const PageTable<PrmtRun> kPrmtTablesLow[];
extern const std::size_t kPrmtTablesLowCount;
extern const PageTable<PrmtRun> kPrmtTablesHigh[];
extern const std::size_t kPrmtTablesHighCount;
// The parameter table of `page`, or nullptr.
const PageTable<PrmtRun>* FindPrmtTable(std::int16_t page);
std::span<const PageTable<PfldRun>> FieldTables();
std::span<const LoadValue> LoadValues();
std::span<const LoadText> LoadTexts();
// Page 310's values at load (generated by its stated structure).
std::int32_t Page310LoadValue(int index);

// Page 127's level array begins at this word of page 110's.
inline constexpr std::int16_t kAliasLevelPage = 127;
inline constexpr std::int16_t kAliasLevelBase = 110;
inline constexpr std::int16_t kAliasLevelWord = 1;
inline constexpr std::uint8_t kAliasLevelCount = 2;

}  // namespace orx::cat
