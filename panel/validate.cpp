// The catalogue validator: walks the directory and every table once and
// reports each place where the model disagrees with the catalogue's own
// lists or breaks a rule of the records. Run by the test suite over the
// load state.
#include "panel/validate.h"

#include "panel/catalogue.h"
#include "panel/panel.h"
#include "panel/store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace orx {
namespace {

// The directory order and the table sizes (fields/parameters/function keys)
// as the catalogue lists them.
constexpr const char* kOrderText =
    "0, 1, 2, 3, 4, 10, 11, 12, 15, 20, 21, 22, 30, 31, 50, 51, 52, 53, 70, 99, 100, 101, 102, "
    "103, "
    "104, 105, 106, 123, 124, 127, 107, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, "
    "121, "
    "122, 127, 130, 131, 132, 133, 140, 141, 151, 152, 154, 170, 200, 201, 202, 203, 204, 205, "
    "206, "
    "209, 210, 301, 302, 303, 304, 305, 310, 311, 312, 313, 314, 315, 316, 317, 318, 319, 320, "
    "321, "
    "322, 323, 324, 325, 350, 351, 352, 360, 361, 362, 363, 400, 401, 402, 403, 410, 411, 412, "
    "414, "
    "416, 417, 418, 419, 420, 421, 422, 423, 424, 425, 426, 427, 428, 429, 430, 431, 432, 440, "
    "441, "
    "442, 443, 444, 445, 450, 451, 452, 453, 455, 456, 457, 460, 461, 467, 470, 471, 480, 490, "
    "491, "
    "492, 493, 494, 495, 496, 499, 500, 58, 600, 601, 602, 61, 62, 610, 611, 620, 621, 622, 623, "
    "624, 630, 631, 632, 633, 634, 635, 636, 637, 638, 639, 640, 641, 642, 643, 644, 645, 646, "
    "660, "
    "661, 670, 671, 680, 681, 690, 691, 700, 704, 710, 711, 712, 713, 714, 715, 716, 717, 718, "
    "720, "
    "730, 740, 750, 760, 770, 771, 772, 773, 774, 775, 776, 800, 810, 811, 830, 153, 6, 155, 156, "
    "108, 171, 120, 157, 60, 158, 129, 667, 692, 41, 42, 43";
// Each item gives a page or page range, then fields/parameters/function keys. A page that is
// absent here is expected to have none of the three, because CheckSizes falls back to a zeroed
// Sizes for it.
constexpr const char* kSizesText =
    "0: 6/0/0; 1: 191/0/0; 10: 0/0/1; 11: 0/26/0; 12: 0/1/1; 20: 4/0/0; 50: 0/1/1; 70: 0/3/0; 101: "
    "0/8/0; 102: 0/13/2; 103: 0/12/2; 104: 0/8/0; 105: 0/128/2; 106: 1/42/3; 107: 0/27/6; 108: "
    "0/6/1; 109: 0/8/0; 110: 0/2/0; 111: 0/31/0; 112: 1/18/20; 113: 0/128/0; 114: 0/3/0; 116: "
    "0/5/0; "
    "117: 0/0/2; 120: 0/4/0; 121: 0/5/0; 122: 0/5/0; 123: 0/90/3; 124: 0/15/1; 127: 0/108/0; 129: "
    "0/19/0; 130: 20/21/20; 131: 2/1703/13 (key entry 0 empty); 132: 0/83/1; 140: 12/20/1; 141: "
    "0/10/8; 151: 0/12/2; 152: 0/6/3; 153: 0/1/0; 154: 0/12/0; 155: 0/2/0; 156: 0/2/0; 157: 0/5/0; "
    "158: 0/4/0; 170: 0/5/0; 171: 0/14/0; 209: 0/2/0; 303: 0/1/0; 310: 0/1480/0; 311-325: 0/2/0 "
    "each; 350: 0/136/0; 351: 1/128/0; 352: 0/66/0; 360: 0/50/0; 361: 0/110/0; 362: 0/36/0; 363: "
    "0/6/0; 400: 0/4/0; 426: 0/2/0; 444: 0/24/0; 445: 0/12/0; 467: 0/7/0; 471: 0/5/0; 490: 5/5/0; "
    "491: 6/0/0; 492: 8/6/0; 493: 6/0/0; 494: 6/0/0; 495: 1/5/0; 500: 8/2/12; 601: 4/0/0; 602: "
    "41/0/0; 610: 0/8/0; 620: 0/12/2; 623: 0/9/0; 624: 0/3/0; 631: 0/10/0; 632: 0/6/0; 633: "
    "0/13/0; "
    "634: 0/9/0; 635: 0/2/0; 636: 0/9/0; 637: 0/8/0; 638: 0/12/0; 639: 0/15/0; 640: 0/9/0; 641: "
    "0/3/0; 642: 0/2/0; 643: 0/13/0; 644: 0/6/0; 645: 0/15/0; 646: 0/11/0; 660: 0/10/3; 667: "
    "1/1/0; "
    "680: 0/21/0; 681: 0/64/0; 690: 0/12/0; 691: 0/7/0; 692: 0/9/0; 710: 0/19/0; 711: 0/21/0; 712: "
    "0/9/0; 713: 0/16/0; 714: 0/33/0; 715: 0/33/0; 716: 0/35/0; 717: 0/13/1; 720: 0/9/0; 730: "
    "0/7/0; "
    "770: 0/449/0; 771: 0/449/0; 810: 0/34/3";

// Level words the transfer preparation raises: page, words counted from 0.
struct RaiseReach {
    std::int16_t page;
    int words;
};
// CheckDirectory asks for at least this many level words on each page: page 101 passes with 8 and
// is reported with 7.
constexpr RaiseReach kRaiseReach[] = {
    {101, 8},  {102, 8},  {103, 14}, {104, 9}, {105, 5}, {106, 6}, {107, 8}, {109, 10}, {110, 3},
    {111, 12}, {112, 14}, {113, 5},  {114, 2}, {116, 6}, {117, 5}, {118, 6}, {121, 4},  {122, 6},
    {123, 4},  {124, 7},  {130, 2},  {131, 1}, {132, 1}, {140, 5}, {152, 2}, {200, 2},
};

struct Sizes {
    int fields = 0, prmts = 0, keys = 0;
    bool keyZeroEmpty = false;
};

// Collects each run of digits as one number and treats every other character as a separator. A
// minus sign is therefore never a sign: "311-325" gives 311 and 325, and "0/13/2" gives 0, 13, 2.
std::vector<int> Numbers(std::string_view text) {
    std::vector<int> out;
    int v = 0;
    bool in = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            in = true;
        } else if (in) {
            out.push_back(v);
            v = 0;
            in = false;
        }
    }
    // A number that ends the text has no separator after it to push it out, so it is added here.
    if (in) out.push_back(v);
    return out;
}

// "0: 6/0/0; 311-325: 0/2/0 each; 131: 2/1703/13 (key entry 0 empty)"
std::map<int, Sizes> ParseSizes(std::string_view text) {
    // Splits at semicolons, then at the first colon. "311-325: 0/2/0 each" yields pages {311, 325}
    // and values {0, 2, 0}, and the loop at the end stores that size for all fifteen pages. Items
    // without a colon, a page or three values are skipped, and a later item for the same page
    // replaces an earlier one.
    std::map<int, Sizes> out;
    while (!text.empty()) {
        // The last item has no semicolon; find then returns npos and min turns that into the end
        // of the text, which also ends the loop.
        const std::size_t end = std::min(text.find(';'), text.size());
        const std::string_view item = text.substr(0, end);
        text = end < text.size() ? text.substr(end + 1) : std::string_view{};
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) continue;
        const std::vector<int> pages = Numbers(item.substr(0, colon));
        const std::vector<int> v = Numbers(item.substr(colon + 1));
        if (pages.empty() || v.size() < 3) continue;
        // Only the first three values count. For page 131 the note adds a fourth number, the 0 of
        // "entry 0 empty", which is ignored here while the note itself sets the flag.
        Sizes s{v[0], v[1], v[2], item.find("entry 0 empty") != std::string_view::npos};
        const int last = pages.size() > 1 ? pages[1] : pages[0];
        for (int p = pages[0]; p <= last; ++p) out[p] = s;
    }
    return out;
}

// Gathers the problem lines of all checks in the order they are found, so one run reports
// everything instead of stopping at the first disagreement.
class Report {
  public:
    template <class... A>
    void Add(const char* format, A... args) {
        // A longer message is cut to 255 characters by snprintf. The arguments pass through a
        // template unchecked, so each must have exactly the type its format specifier expects.
        char line[256];
        std::snprintf(line, sizeof line, format, args...);
        problems_.emplace_back(line);
    }
    // Moves the list out, so call it once, after the last check.
    std::vector<std::string> Take() { return std::move(problems_); }

  private:
    std::vector<std::string> problems_;
};

// Both ends of a range are inclusive, and an empty list contains no page.
bool InRanges(std::span<const cat::PageRange> ranges, int page) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [page](const auto& r) { return page >= r.first && page <= r.last; });
}

// Compares the directory with the order list first and fills `seen` on the way. The later steps,
// covering groups, entry levels, member rows and level rows, use that map to tell whether a page
// exists.
void CheckDirectory(Report& report) {
    const PageEntry* dir = PanelDirectory();
    const std::vector<int> order = Numbers(kOrderText);
    if (order.size() != static_cast<std::size_t>(kDirectoryEntries))
        report.Add("order list holds %zu pages", order.size());
    std::map<int, const PageRec*> seen;
    for (int i = 0; i < kDirectoryEntries; ++i) {
        const PageEntry& e = dir[i];
        if (e.record == nullptr) {
            report.Add("directory entry %d has no record", i);
            continue;
        }
        // The index test keeps the comparison inside the order list when its length was already
        // reported as wrong.
        if (i < static_cast<int>(order.size()) && e.page != order[static_cast<std::size_t>(i)]) {
            report.Add("directory entry %d is page %d, the catalogue lists %d", i, e.page,
                       order[static_cast<std::size_t>(i)]);
        }
        // emplace keeps the first record of a page. The order list names page 127 twice, so a
        // repeat is accepted for that page alone, and only when both entries point to the same
        // record.
        auto [it, fresh] = seen.emplace(e.page, e.record);
        if (!fresh && (e.page != 127 || it->second != e.record))
            report.Add("page %d occurs twice", e.page);
    }
    // Other walks, such as PanelTransferCount, run until they meet a null record, so the entry
    // after the last page must have none.
    if (dir[kDirectoryEntries].record != nullptr) report.Add("directory has no end entry");
    // The map is keyed by page, so the two entries of page 127 count once.
    if (seen.size() != 225) report.Add("directory holds %zu distinct pages", seen.size());

    auto exists = [&](int page) { return seen.count(page) != 0; };
    // Page lists: endpoints are pages; groups and members cover pages once.
    std::map<int, int> groupCount;
    std::map<int, int> groupOf;
    for (const cat::GroupRow& row : cat::Groups()) {
        for (const cat::PageRange& r : row.pages) {
            // Only the endpoints must be real pages. Numbers inside a range may be gaps, which the
            // loop below passes over.
            if (!exists(r.first) || !exists(r.last))
                report.Add("group %d names page range %d-%d", row.group, r.first, r.last);
            for (int p = r.first; p <= r.last; ++p) {
                if (!exists(p)) continue;
                if (groupOf.count(p) != 0) report.Add("page %d in two groups", p);
                groupOf[p] = row.group;
                ++groupCount[row.group];
            }
        }
    }
    // Indexing the map creates a zero count for a group that has no rows, so a missing group is
    // reported as well.
    if (groupCount[11] != 80 || groupCount[12] != 6 || groupCount[13] != 2) {
        report.Add("groups hold %d/%d/%d pages", groupCount[11], groupCount[12], groupCount[13]);
    }
    for (int i = 0; i < kDirectoryEntries; ++i) {
        // A page that no group row names must carry group 17. Testing count first avoids adding an
        // entry for it to groupOf.
        const int want = groupOf.count(dir[i].page) != 0 ? groupOf[dir[i].page] : 17;
        if (dir[i].group != want) report.Add("page %d group %d", dir[i].page, dir[i].group);
    }
    for (const cat::EntryLevelRow& row : cat::EntryLevels()) {
        for (const cat::PageRange& r : row.pages) {
            if (!exists(r.first) || !exists(r.last))
                report.Add("entry level list names %d-%d", r.first, r.last);
        }
    }
    for (const auto& [page, rec] : seen) {
        int rows = 0;
        for (const cat::MemberRow& row : cat::Members()) {
            for (const cat::PageRange& r : row.pages) {
                if (!exists(r.first) || !exists(r.last))
                    report.Add("member list names %d-%d", r.first, r.last);
            }
            // A row counts once even if several of its ranges hold the page. Each page needs
            // exactly one row: 0 means no row covers it, 2 or more means the rows overlap.
            if (InRanges(row.pages, page)) ++rows;
        }
        if (rows != 1) report.Add("page %d has %d member rows", page, rows);
        // Pages outside the entry level list are expected at level 0; where several rows match,
        // the last one decides.
        int entry = 0;
        for (const cat::EntryLevelRow& row : cat::EntryLevels()) {
            if (InRanges(row.pages, page)) entry = row.level;
        }
        // Word 0 of the level array is the entry level. The count is tested first so that an empty
        // array is reported without being read.
        if (rec->levels.count == 0 || rec->levels.words[0].load() != entry) {
            report.Add("page %d entry level differs from its list", page);
        }
    }
    for (const cat::LevelRow& row : cat::LevelRows()) {
        if (!exists(row.page))
            report.Add("level row for page %d, which is not in the directory", row.page);
    }
    for (const RaiseReach& r : kRaiseReach) {
        if (PanelLevelCount(r.page) < r.words)
            report.Add("page %d level array shorter than %d", r.page, r.words);
    }
}

// Checks sizes in both directions: every directory entry against the size list, and at the end
// every listed page against the directory. For each table the count must match, and the pointer
// must be null exactly when the expected count is 0.
void CheckSizes(Report& report) {
    const std::map<int, Sizes> sizes = ParseSizes(kSizesText);
    const PageEntry* dir = PanelDirectory();
    for (int i = 0; i < kDirectoryEntries; ++i) {
        const int page = dir[i].page;
        const PageRec& rec = *dir[i].record;
        const auto it = sizes.find(page);
        const Sizes want = it != sizes.end() ? it->second : Sizes{};
        if (rec.fieldCount != want.fields || (rec.fields == nullptr) != (want.fields == 0)) {
            report.Add("page %d has %d fields, the catalogue %d", page, rec.fieldCount,
                       want.fields);
        }
        if (rec.prmtCount != want.prmts || (rec.prmts == nullptr) != (want.prmts == 0)) {
            report.Add("page %d has %d parameters, the catalogue %d", page, rec.prmtCount,
                       want.prmts);
        }
        if (rec.keyCount != want.keys || (rec.keys == nullptr) != (want.keys == 0)) {
            report.Add("page %d has %d keys, the catalogue %d", page, rec.keyCount, want.keys);
        }
        // The entry just past the last key must hold no routine, since it marks the end of the
        // list.
        if (rec.keys != nullptr && rec.keys[rec.keyCount].fn.load() != nullptr)
            report.Add("page %d key list has no end", page);
        if (want.keyZeroEmpty && rec.keys != nullptr && rec.keys[0].fn.load() != nullptr) {
            report.Add("page %d key entry 0 is not empty", page);
        }
        // Only the end of a list (and page 131's entry 0) may stop the key walk.
        for (int k = want.keyZeroEmpty ? 1 : 0; rec.keys != nullptr && k < rec.keyCount; ++k) {
            if (rec.keys[k].fn.load() == nullptr) report.Add("page %d key %d is empty", page, k);
        }
    }
    for (const cat::RoutineRow& row : cat::RoutineRows()) {
        // idleKeys has one bit per key number, so shifting by the key count leaves only bits
        // beyond the list. With 2 keys and bit 2 set the result is 1 and the row is reported. The
        // guard keeps out counts of 32 and more, for which shifting a 32-bit word is undefined.
        if (row.keys < 32 && (row.idleKeys >> row.keys) != 0)
            report.Add("pages %d-%d name an idle key past their list", row.first, row.last);
    }
    for (const auto& [page, s] : sizes) {
        if (!PanelPageExists(static_cast<std::int16_t>(page)))
            report.Add("sizes name page %d", page);
    }
}

template <class Run>
void CheckRuns(Report& report, int page, std::span<const Run> runs, const char* what) {
    // Counts how many runs cover each index; every index up to the highest one must end at exactly
    // 1. Runs 0-3 and 3-5 cover index 3 twice, while 0-2 and 4-5 leave it at 0, and both cases are
    // reported. Indexes above the highest run are not seen here.
    std::vector<int> cover;
    for (const Run& r : runs) {
        if (r.first > r.last || r.first < 0)
            report.Add("page %d %s run %d-%d", page, what, r.first, r.last);
        for (int i = r.first; i <= r.last; ++i) {
            if (static_cast<std::size_t>(i) >= cover.size())
                cover.resize(static_cast<std::size_t>(i) + 1, 0);
            ++cover[static_cast<std::size_t>(i)];
        }
    }
    for (std::size_t i = 0; i < cover.size(); ++i) {
        if (cover[i] != 1) report.Add("page %d %s %zu covered %d times", page, what, i, cover[i]);
    }
}

void CheckTables(Report& report) {
    const PageEntry* dir = PanelDirectory();
    std::set<int> done;
    for (int i = 0; i < kDirectoryEntries; ++i) {
        const int page = dir[i].page;
        // Page 127 is in the directory twice with a shared record, so its second entry is skipped
        // to avoid repeated messages.
        if (!done.insert(page).second) continue;
        const PageRec& rec = *dir[i].record;
        const auto p16 = static_cast<std::int16_t>(page);

        if (rec.fields != nullptr) {
            for (int f = 0; f < rec.fieldCount; ++f) {
                const PfldRec& r = rec.fields[f];
                const auto t = static_cast<std::int32_t>(r.type);
                if (t < 0 || t >= kTypeEnd) report.Add("field %d.%d type %d", page, f, t);
                // Types 3 to 12 work on a value word. Type 2 is text, which lives either in a
                // buffer of its own or in a shared text slot, so one of the two must be set.
                if (t >= 3 && t <= 12 && r.value == nullptr)
                    report.Add("field %d.%d has no value", page, f);
                if (t == 2 && r.text.buf == nullptr && r.text.slot < 0)
                    report.Add("field %d.%d has no text", page, f);
                if (t == 2 && r.text.size > kTextMax)
                    report.Add("field %d.%d holds more than %zu characters", page, f, kTextMax);
            }
            // The record after the last field ends the table and carries a type of kTypeEnd or
            // above.
            if (static_cast<std::int32_t>(rec.fields[rec.fieldCount].type) < kTypeEnd)
                report.Add("page %d field table has no end", page);
        }
        // Done before the test for a parameter table, so the runs are checked even when the page
        // record has no parameters.
        if (const cat::PageTable<cat::PrmtRun>* t = cat::FindPrmtTable(p16))
            CheckRuns(report, page, t->runs, "parameter");
        if (rec.prmts == nullptr) continue;
        if (static_cast<std::int32_t>(rec.prmts[rec.prmtCount].type) < kTypeEnd)
            report.Add("page %d parameter table has no end", page);
        const cat::PageTable<cat::PrmtRun>* table = cat::FindPrmtTable(p16);
        bool anyCheck = false;
        // Walking by run rather than by index gives each record the level and flags of the run it
        // was listed under.
        for (const cat::PrmtRun& run : table->runs) {
            for (int x = run.first; x <= run.last; ++x) {
                const PrmtRec& r = rec.prmts[x];
                const auto t = static_cast<std::int32_t>(r.type);
                if (t < 0 || t >= kTypeEnd) report.Add("parameter %d.%d type %d", page, x, t);
                // Type 0 is an unused index inside the table. It must refer to nothing, and the
                // remaining rules do not apply to it.
                if (t == 0) {
                    if (r.level || r.value || r.minimum || r.maximum || r.check || r.after)
                        report.Add("empty slot %d.%d has references", page, x);
                    continue;
                }
                if (r.level == nullptr) {
                    report.Add("parameter %d.%d has no level word", page, x);
                } else if (r.level->load() != run.lk) {
                    report.Add("parameter %d.%d level word holds %d, the catalogue L%d", page, x,
                               r.level->load(), run.lk);
                }
                // Text and numeric parameters both need limits; type 1 is exempt. The pointers are
                // tested before the values are read.
                if (t >= 2) {
                    if (r.minimum == nullptr || r.maximum == nullptr) {
                        report.Add("parameter %d.%d has no limits", page, x);
                    } else if (r.minimum->load() > r.maximum->load()) {
                        report.Add("parameter %d.%d limits %d..%d", page, x, r.minimum->load(),
                                   r.maximum->load());
                    }
                }
                if (t >= 3 && r.value == nullptr)
                    report.Add("parameter %d.%d has no value", page, x);
                if (t == 2 && r.text.buf == nullptr && r.text.slot < 0)
                    report.Add("parameter %d.%d has no text", page, x);
                // For text the maximum limit is a length, so the buffer must be able to hold that
                // many characters.
                if (t == 2 && r.maximum != nullptr && r.maximum->load() > r.text.size)
                    report.Add("parameter %d.%d text buffer shorter than its maximum", page, x);
                if (t == 2 && r.text.size > kTextMax)
                    report.Add("parameter %d.%d holds more than %zu characters", page, x, kTextMax);
                if ((run.flags & cat::kC) != 0) {
                    anyCheck = true;
                    if (r.check == nullptr)
                        report.Add("parameter %d.%d has no check routine slot", page, x);
                }
                // An after-change slot is required with kX and forbidden when neither kA nor kX is
                // set. With kA alone either state passes.
                if ((run.flags & cat::kX) != 0 && r.after == nullptr)
                    report.Add("parameter %d.%d has no after-change slot", page, x);
                if ((run.flags & (cat::kA | cat::kX)) == 0 && r.after != nullptr)
                    report.Add("parameter %d.%d has an after-change routine", page, x);
                // The stored value is what the catalogue lists at load.
                if (t >= 3 && r.value != nullptr && r.value->load() != PanelPrmtLoadValue(p16, x)) {
                    report.Add("parameter %d.%d holds %d at load, the catalogue %d", page, x,
                               r.value->load(), PanelPrmtLoadValue(p16, x));
                }
            }
        }
        // The page has a check routine slot exactly when at least one of its non-empty parameters
        // is flagged kC. A flag on a type 0 index does not count, because the loop leaves that
        // index earlier.
        if ((rec.check != nullptr) != anyCheck)
            report.Add("page %d check routine declared %d, used %d", page, rec.check != nullptr,
                       anyCheck);
    }
}

void CheckLoadLists(Report& report) {
    int prev = -1;
    const PageEntry* dir = PanelDirectory();
    // Returns the first directory index of a page, so page 127 is placed at its earlier entry, or
    // -1 for an unknown page.
    auto position = [&](int page) {
        for (int i = 0; i < kDirectoryEntries; ++i) {
            if (dir[i].page == page) return i;
        }
        return -1;
    };
    for (const cat::LoadValue& v : cat::LoadValues()) {
        const int pos = position(v.page);
        // Equal positions are fine, since one page may have several rows. Keeping the maximum in
        // prev means a misplaced page does not lower the mark for the rows after it.
        if (pos < prev) report.Add("load values of page %d out of directory order", v.page);
        prev = std::max(prev, pos);
        for (int i = v.first; i <= v.last; ++i) {
            const std::int32_t type = PanelReadPrmt(v.page, i, {}, 0);
            // The type alone is not enough: reading past the end of a table gives a standby
            // record, so the index is compared with the parameter count too.
            if (i >= PanelPrmtCount(v.page) || !PanelPageExists(v.page) || type < 3 || type > 12) {
                report.Add("load value for %d.%d, which is no numeric parameter", v.page, i);
            }
        }
    }
    for (const cat::LoadText& t : cat::LoadTexts()) {
        const PrmtRec* r = PanelPrmtRecord(t.page, t.index);
        if (r == nullptr || r->type != PrmtType::Text || t.index >= PanelPrmtCount(t.page)) {
            report.Add("load text for %d.%d, which is no text parameter", t.page, t.index);
            continue;
        }
        // A text kept in a shared slot is compared with the slot's constant load text, because the
        // slot's content can change at run time. Other texts are read as they stand now.
        const std::string now = r->text.slot >= 0 ? std::string(TextSlotLoadText(r->text.slot))
                                                  : PanelPrmtText(t.page, t.index);
        if (now != t.text)
            report.Add("text %d.%d holds \"%s\" at load", t.page, t.index, now.c_str());
    }
}

}  // namespace

// An empty result means no disagreement was found. Call it while the model is in its load state:
// CheckTables compares stored values and levels with the load values, so a changed parameter would
// be reported.
std::vector<std::string> PanelValidate() {
    Report report;
    CheckDirectory(report);
    CheckSizes(report);
    CheckTables(report);
    CheckLoadLists(report);
    return report.Take();
}

// Lists the hooks that exist but have no routine plugged in. Records are visited once by address,
// so directory entries that share a record give one set of results.
std::vector<EmptyRoutine> PanelEmptyRoutines() {
    std::vector<EmptyRoutine> out;
    // A null slot pointer means the page has no such hook and is not reported; only an existing
    // slot without a routine counts as empty.
    auto empty = [](const HookSlot* slot) { return slot != nullptr && slot->fn.load() == nullptr; };
    bool markerUsed = false;
    std::set<const PageRec*> done;
    const PageEntry* dir = PanelDirectory();
    for (int i = 0; dir[i].record != nullptr; ++i) {
        const PageRec& rec = *dir[i].record;
        if (!done.insert(&rec).second) continue;
        const std::int16_t page = dir[i].page;
        if (empty(rec.enter)) out.push_back({page, RoutineKind::Enter, 0});
        if (empty(rec.refresh)) out.push_back({page, RoutineKind::Refresh, 0});
        if (empty(rec.check)) out.push_back({page, RoutineKind::Check, 0});
        if (empty(rec.after)) out.push_back({page, RoutineKind::AfterChange, 0});
        bool keyZeroEmpty = false;
        for (const cat::RoutineRow& row : cat::RoutineRows()) {
            if (page >= row.first && page <= row.last) keyZeroEmpty = row.keyZeroEmpty;
        }
        // A key holds the catalogue's not-built answer until its area plugs in.
        for (int k = keyZeroEmpty ? 1 : 0; rec.keys != nullptr && k < rec.keyCount; ++k) {
            if (empty(&rec.keys[k]) || detail::KeyNotBuiltYet(rec.keys[k].fn.load()))
                out.push_back({page, RoutineKind::Key, k});
        }
        for (int x = 0; x < rec.prmtCount; ++x) {
            // Many parameters can point to the one common after-change slot. Its use is only noted
            // here, so that it is reported once below, with page -1.
            markerUsed = markerUsed || rec.prmts[x].after == &detail::ChangeMarkerSlot();
        }
    }
    if (markerUsed && empty(&detail::ChangeMarkerSlot()))
        out.push_back({-1, RoutineKind::AfterChange, 0});
    return out;
}

// Turns {112, Key, 3} into "page 112 key 3". A negative page stands for the common after-change
// slot and is tested before the kind.
std::string PanelRoutineName(const EmptyRoutine& r) {
    if (r.page < 0) return "change marker";
    std::string name = "page " + std::to_string(r.page);
    switch (r.kind) {
        case RoutineKind::Enter:
            return name + " enter";
        case RoutineKind::Refresh:
            return name + " refresh";
        case RoutineKind::Check:
            return name + " check";
        case RoutineKind::AfterChange:
            return name + " after-change";
        case RoutineKind::Key:
            return name + " key " + std::to_string(r.key);
    }
    // Reached only when the kind is none of the values handled above.
    return name;
}

// Counts parameters of types 3 to 11 over all directory entries; type 12 is left out although the
// checks above treat it as numeric. There is no filter for shared records, so the parameters of
// page 127 count once for each of its two entries.
int PanelTransferCount() noexcept {
    int n = 0;
    const PageEntry* dir = PanelDirectory();
    for (int i = 0; dir[i].record != nullptr; ++i) {
        const PageRec& rec = *dir[i].record;
        for (int x = 0; x < rec.prmtCount; ++x) {
            const auto t = static_cast<std::int32_t>(rec.prmts[x].type);
            if (t >= 3 && t <= 11) ++n;
        }
    }
    return n;
}

}  // namespace orx
