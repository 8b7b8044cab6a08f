// Expansion of the catalogue into the model's records, and the load state.
//
// The model is built once, on first use, into storage that lives until the
// module is unloaded: level arrays, value and limit words of their own, text
// buffers, parameter and field tables (each ended by its marker entry),
// function-key lists (ended by an empty entry), and the directory. Shared
// values are resolved after every page has its records, so a run may name a
// parameter, field or level word of any page.
#include "panel/store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace orx {

// Expands the catalogue's run tables into linked page records and then writes their start values.
// BuildOnce drives it: Builder makes the records inside Storage, ApplyLoadState fills them,
// PlugOwnRoutines follows, and Model() hands out the result. Records hold pointers rather than
// values, so a parameter, a field and a limit can all show one word, which may be one of the named
// words below. Builder must finish before the load state is applied, because that step writes
// through the pointers Builder has set.
std::atomic<std::int16_t> CurrentPage{0};
std::atomic<std::int16_t> PreviousPage{0};
Word AccessLevel{0};
Word MachineConfig[kConfigWords]{};
Word ActiveConfig[kConfigWords]{};
Word OptionList[kOptionWords]{};

Word ReservedFlag[18]{};
Word SlotCapacity{0};
Word ActiveList[8]{};
Word ListSelect{0};
Word CategoryListA[19]{};
Word CategoryListB[19]{};
Word SlotFirst[18]{};
Word SlotSecond[14]{};
Word Page123ListLimits[2]{};
Word Page123SlotLimits[2]{};
Word HandlerKind{0};
Word ReservationSwitch{0};
Word SiteLayoutSeen[2]{};
Word Page645Limits[2]{};
Word Page680Limits[2]{};
Word Page620KeptMinimum{0};

// One row for each kind, one column for each value. A KindValue reference counts through the whole
// table row by row, so a run can cross from one kind into the next.
Word KindValues[kKinds][kKindValues]{};
Word BaseWork[kKindValues]{};
Word KindWork[kKindValues]{};
Word SelectedKind{0};
Word RegisteredKind{0};
Word KindSpare{0};
Word KindLimits[2][2]{};
Word KindSaved{1};

namespace detail {
namespace {

using cat::LevelRow;
using cat::PageTable;
using cat::PfldRun;
using cat::PrmtRun;
using cat::Ref;
using cat::Src;

// Each slot has one byte more than kKindNameSize for the terminator. References point straight
// into this array, so every record that names a kind shows the same text.
char kindNames[kKinds][kKindNameSize + 1]{};  // 10-byte slots
Word standbyWord{0};                          // value and both limits of the stand-by records
Word standbyLevel{0};

// Storage that lives as long as the module.
struct Storage {
    // The deques matter: adding at the end never moves existing elements, so the addresses handed
    // out while building stay valid. A vector of plain records would break them when it grew. The
    // vectors below hold owning pointers, and only those move.
    std::deque<PageRec> pages;
    std::deque<Word> words;  // single words of their own
    std::vector<std::unique_ptr<Word[]>> levelArrays;
    std::vector<std::unique_ptr<PrmtRec[]>> prmtTables;
    std::vector<std::unique_ptr<PfldRec[]>> fieldTables;
    std::vector<std::unique_ptr<HookSlot[]>> keyLists;
    std::deque<HookSlot> hooks;
    std::vector<std::unique_ptr<char[]>> texts;

    Word* NewWord() { return &words.emplace_back(0); }
    HookSlot* NewHook() { return &hooks.emplace_back(); }
    // The size counts characters without the terminator, so the buffer gets one byte more. A size
    // of 0 still gives a valid buffer that holds an empty string. The last member, -1, marks text
    // that has its own buffer instead of a numbered slot.
    TextRef NewText(std::uint16_t size) {
        texts.push_back(std::make_unique<char[]>(std::size_t{size} + 1));
        return TextRef{texts.back().get(), size, -1};
    }
};

// A single slot shared by every parameter with the kA flag, so plugging it once reaches all of
// them.
HookSlot changeMarker;
std::atomic<PasswordLockRoutine> passwordLock{nullptr};

bool InRanges(std::span<const cat::PageRange> ranges, std::int16_t page) {
    return std::any_of(ranges.begin(), ranges.end(), [page](const cat::PageRange& r) {
        return page >= r.first && page <= r.last;
    });
}

// The first row that holds the page wins, so where ranges overlap the order of the catalogue's
// rows decides. A page in no row gets the default group.
std::int16_t GroupOf(std::int16_t page) {
    for (const cat::GroupRow& row : cat::Groups()) {
        if (InRanges(row.pages, page)) return row.group;
    }
    return cat::DefaultGroup();
}

std::int32_t EntryLevelOf(std::int16_t page) {
    for (const cat::EntryLevelRow& row : cat::EntryLevels()) {
        if (InRanges(row.pages, page)) return row.level;
    }
    return 0;
}

const cat::MemberRow* MembersOf(std::int16_t page) {
    for (const cat::MemberRow& row : cat::Members()) {
        if (InRanges(row.pages, page)) return &row;
    }
    return nullptr;
}

const LevelRow* LevelRowOf(std::int16_t page) {
    for (const LevelRow& row : cat::LevelRows()) {
        if (row.page == page) return &row;
    }
    return nullptr;
}

const cat::RoutineRow* RoutinesOf(std::int16_t page) {
    for (const cat::RoutineRow& row : cat::RoutineRows()) {
        if (page >= row.first && page <= row.last) return &row;
    }
    return nullptr;
}

const PageTable<PfldRun>* FieldTableOf(std::int16_t page) {
    for (const PageTable<PfldRun>& t : cat::FieldTables()) {
        if (t.page == page) return &t;
    }
    return nullptr;
}

template <class Run>
int RunCount(std::span<const Run> runs) {
    int n = 0;
    for (const Run& r : runs) n = std::max(n, r.last + 1);
    return n;
}

// Tests the numeric value of the enumerators, so types 3 to 12 count as numbers and 2 or 13 do
// not. Renumbering PrmtType would change which records get a word of their own.
bool Numeric(PrmtType t) {
    const auto v = static_cast<std::int32_t>(t);
    return v >= 3 && v <= 12;
}

// Value sources that a record owns (zeroed when the load state is applied).
bool OwnedSource(Src s) {
    return s == Src::Default || s == Src::Own || s == Src::One;
}

// A value (or limit) that names another record, resolved after all pages exist.
struct Pending {
    enum class What { PrmtValue, FieldValue, Minimum, Maximum } what;
    std::int16_t page;  // the page whose record waits
    int index;          // its index
    Ref ref;
    int offset;  // i - first of the run
};

class Builder {
  public:
    explicit Builder(Storage& s) : store_(s) {}

    // The steps depend on each other: parameters take pointers to level words and hooks, so both
    // must exist before the tables, and references need every table before they can be resolved.
    void Build(ModelStore& model) {
        // 1. one record per page, with its level array, members and routines.
        for (std::int16_t page : cat::kDirectoryOrder) {
            // A page listed twice in the directory order gets one record, and both directory
            // entries then point to it.
            if (Own(page) != nullptr) continue;
            PageRec& rec = store_.pages.emplace_back();
            pages_.emplace_back(page, &rec);
            MakeLevels(page, rec);
            MakeRoutines(page, rec);
        }
        // Page 127's level array begins inside page 110's.
        if (PageRec* alias = Own(cat::kAliasLevelPage); alias != nullptr) {
            // Both pages then use the same words, so a level changed through one is seen through
            // the other. If the base array is too short for the whole window, the alias keeps its
            // default level array. This must come before MakePrmts, which copies addresses out of
            // the level array.
            if (const PageRec* base = Own(cat::kAliasLevelBase);
                base != nullptr &&
                base->levels.count >= cat::kAliasLevelWord + cat::kAliasLevelCount) {
                alias->levels =
                    LevelArray{base->levels.words + cat::kAliasLevelWord, cat::kAliasLevelCount};
            }
        }
        // 2. the tables.
        for (auto& [page, rec] : pages_) {
            MakeFields(page, *rec);
            MakePrmts(page, *rec);
        }
        // 3. shared values.
        Resolve();
        // 4. the directory.
        for (std::size_t i = 0; i < cat::kDirectoryOrder.size(); ++i) {
            const std::int16_t page = cat::kDirectoryOrder[i];
            model.directory[i] = PageEntry{page, GroupOf(page), Own(page)};
        }
        // The null record ends every walk through the directory. The entries before it have a
        // record, since the first step made one for each page in the same list.
        model.directory[kDirectoryEntries] = PageEntry{0, 0, nullptr};
        model.page1 = Own(1);
        // The stand-by parameter has one word as value, minimum and maximum, so the three are
        // equal at all times. The stand-by field shows that word too.
        model.standbyPrmt =
            PrmtRec{&standbyLevel, PrmtType::Int, &standbyWord, {}, &standbyWord, &standbyWord};
        model.standbyField = PfldRec{PrmtType::Int, &standbyWord, {}};
    }

  private:
    PageRec* Own(std::int16_t page) {
        for (auto& [p, rec] : pages_) {
            if (p == page) return rec;
        }
        return nullptr;
    }

    void MakeLevels(std::int16_t page, PageRec& rec) {
        if (page == cat::kAliasLevelPage) return;  // set once page 110 exists
        const LevelRow* row = LevelRowOf(page);
        // A page without a row in the catalogue still gets one level word, because word 0 holds
        // its entry level.
        const std::uint16_t count = row != nullptr ? row->count : 1;
        store_.levelArrays.push_back(std::make_unique<Word[]>(count));
        rec.levels = LevelArray{store_.levelArrays.back().get(), count};
    }

    void MakeRoutines(std::int16_t page, PageRec& rec) {
        const cat::RoutineRow* row = RoutinesOf(page);
        if (row == nullptr) return;
        // Hooks are made empty here, and records keep the address of the slot. A routine plugged
        // later is therefore seen by every parameter that points to the slot, without touching the
        // tables.
        if (row->kinds & cat::kE) rec.enter = store_.NewHook();
        if (row->kinds & cat::kR) rec.refresh = store_.NewHook();
        if (row->kinds & cat::kChk) rec.check = store_.NewHook();
        if (row->kinds & cat::kAft) rec.after = store_.NewHook();
        if ((row->kinds & cat::kK) && row->keys > 0) {
            // The list ends with an empty entry, which is never plugged.
            store_.keyLists.push_back(std::make_unique<HookSlot[]>(std::size_t{row->keys} + 1));
            rec.keys = store_.keyLists.back().get();
            rec.keyCount = row->keys;
            for (int k = 0; k < row->keys; ++k) rec.keys[k].fn.store(CatalogueKey(page, k));
        }
    }

    // Value reference for entry `offset` of a run; false when it waits for
    // another record.
    bool MakeValue(const Ref& ref, PrmtType type, int offset, std::uint16_t textSize,
                   Word*& oneWord, Word*& value, TextRef& text) {
        switch (ref.src) {
            case Src::Default:
                // Default storage depends on the type: text gets a buffer, types 3 to 12 get a
                // word, and other types get neither. Code that uses such a record must expect both
                // references to be null.
                if (type == PrmtType::Text) {
                    text = store_.NewText(textSize);
                } else if (Numeric(type)) {
                    value = store_.NewWord();
                }
                return true;
            case Src::Own:
                value = store_.NewWord();
                return true;
            case Src::One:
                // The first entry of the run makes the word and the later ones reuse it. The
                // caller resets the pointer for each run, so two runs never share a word this way.
                if (oneWord == nullptr) oneWord = store_.NewWord();
                value = oneWord;
                return true;
            case Src::Array:
                value = ref.words + offset;
                return true;
            case Src::Shared:
                value = ref.words;
                return true;
            case Src::Slot:
                // Slot text has no buffer here, only the slot number, and every entry of the run
                // names the same slot. With a null buffer, SetText and FillText leave it alone.
                text = TextRef{nullptr, static_cast<std::uint16_t>(kTextSlotSize - 1),
                               static_cast<std::int8_t>(ref.index)};
                return true;
            case Src::KindName: {
                const int k = ref.index + offset;
                if (k >= 0 && k < kKinds) text = TextRef{kindNames[k], kKindNameSize, -1};
                return true;
            }
            case Src::KindValue: {
                const int n = ref.index + offset;
                // The running number is split into row and column. If a kind had 10 values, number
                // 23 would be value 3 of kind 2. A number outside the table leaves the reference
                // null but still counts as done.
                if (n >= 0 && n < kKinds * kKindValues)
                    value = &KindValues[n / kKindValues][n % kKindValues];
                return true;
            }
            case Src::Prmt:
            case Src::Field:
            case Src::Level:
                return false;
        }
        return true;
    }

    void MakeFields(std::int16_t page, PageRec& rec) {
        const PageTable<PfldRun>* table = FieldTableOf(page);
        if (table == nullptr) return;
        const int n = RunCount(table->runs);
        store_.fieldTables.push_back(std::make_unique<PfldRec[]>(static_cast<std::size_t>(n) + 1));
        PfldRec* recs = store_.fieldTables.back().get();
        for (const PfldRun& run : table->runs) {
            Word* one = nullptr;
            for (int i = run.first; i <= run.last; ++i) {
                PfldRec& f = recs[i];
                f.type = run.type;
                if (!MakeValue(run.value, run.type, i - run.first, run.size, one, f.value,
                               f.text)) {
                    pending_.push_back(
                        {Pending::What::FieldValue, page, i, run.value, i - run.first});
                }
            }
        }
        recs[n].type = PrmtType::End;
        rec.fields = recs;
        rec.fieldCount = static_cast<std::uint16_t>(n);
    }

    // Returns null for a limit taken from another parameter and queues it, so the pointer is
    // filled in by Resolve. A shared limit uses the named word itself, and other sources get a new
    // word for each entry.
    Word* MakeLimit(const Ref& ref, std::int16_t page, int index, Pending::What what) {
        switch (ref.src) {
            case Src::Shared:
                return ref.words;
            case Src::Prmt:
                pending_.push_back({what, page, index, ref, 0});
                return nullptr;
            default:
                return store_.NewWord();
        }
    }

    void MakePrmts(std::int16_t page, PageRec& rec) {
        const PageTable<PrmtRun>* table = cat::FindPrmtTable(page);
        if (table == nullptr) return;
        const int n = RunCount(table->runs);
        store_.prmtTables.push_back(std::make_unique<PrmtRec[]>(static_cast<std::size_t>(n) + 1));
        PrmtRec* recs = store_.prmtTables.back().get();
        for (const PrmtRun& run : table->runs) {
            Word* one = nullptr;
            for (int i = run.first; i <= run.last; ++i) {
                PrmtRec& p = recs[i];
                p.type = run.type;
                if (run.type == PrmtType::Empty) continue;  // every reference empty
                // With kW each entry of the run has its own level word, otherwise they share one.
                // For a run 5..8 starting at word 2, entry 7 uses word 4 with the flag and word 2
                // without it. A word outside the page's array gives a null level.
                const int w = run.word + ((run.flags & cat::kW) ? i - run.first : 0);
                p.level = w >= 0 && w < rec.levels.count ? &rec.levels.words[w] : nullptr;
                // For text the run's maximum is the length in characters. A negative maximum is
                // raised to 0 before the cast, which would otherwise turn it into a large size.
                const auto textSize = static_cast<std::uint16_t>(std::max(0, run.max));
                if (!MakeValue(run.value, run.type, i - run.first, textSize, one, p.value,
                               p.text)) {
                    pending_.push_back(
                        {Pending::What::PrmtValue, page, i, run.value, i - run.first});
                }
                // Commands have no limits, so both pointers stay null and later code has to test
                // them.
                if (run.type != PrmtType::Command) {
                    p.minimum = MakeLimit(run.minimum, page, i, Pending::What::Minimum);
                    p.maximum = MakeLimit(run.maximum, page, i, Pending::What::Maximum);
                }
                if (run.flags & cat::kC) p.check = rec.check;
                // The order counts when both flags are set: kX replaces the change marker with the
                // page's own after hook, even if that hook is null.
                if (run.flags & cat::kA) p.after = &changeMarker;
                if (run.flags & cat::kX) p.after = rec.after;
            }
        }
        // The marker sits at index n, one past the count, so a walk can stop at either the count
        // or the End type.
        recs[n].type = PrmtType::End;
        rec.prmts = recs;
        rec.prmtCount = static_cast<std::uint16_t>(n);
    }

    // Looks only for waiting values, since a reference copies the source's value and text and
    // never its limits. A parameter whose limits are still open can therefore serve as a source.
    bool Waiting(std::int16_t page, int index, bool field) const {
        return std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) {
            const bool isField = p.what == Pending::What::FieldValue;
            return p.page == page && p.index == index && isField == field &&
                   (p.what == Pending::What::PrmtValue || p.what == Pending::What::FieldValue);
        });
    }

    // Copies the source of one pending reference; false while the source waits.
    bool TryResolve(const Pending& p) {
        // The tables were allocated as non-const arrays and only the page record sees them as
        // const, so casting the const away to fill in a pointer is well defined.
        PageRec* owner = Own(p.page);
        Word** value = nullptr;
        TextRef* text = nullptr;
        switch (p.what) {
            case Pending::What::PrmtValue:
                value = &const_cast<PrmtRec&>(owner->prmts[p.index]).value;
                text = &const_cast<PrmtRec&>(owner->prmts[p.index]).text;
                break;
            case Pending::What::FieldValue:
                value = &const_cast<PfldRec&>(owner->fields[p.index]).value;
                text = &const_cast<PfldRec&>(owner->fields[p.index]).text;
                break;
            case Pending::What::Minimum:
                value = &const_cast<PrmtRec&>(owner->prmts[p.index]).minimum;
                break;
            case Pending::What::Maximum:
                value = &const_cast<PrmtRec&>(owner->prmts[p.index]).maximum;
                break;
        }
        // Each entry of a run takes its own source: for a run 10..12 that names parameter 4, entry
        // 12 takes parameter 6.
        const int index = p.ref.index + p.offset;
        PageRec* source = Own(p.ref.page);
        if (source == nullptr) return true;  // left empty; the validator reports it
        switch (p.ref.src) {
            case Src::Level:
                if (index >= 0 && index < source->levels.count)
                    *value = &source->levels.words[index];
                return true;
            case Src::Prmt:
                // An index outside the source table counts as done with the reference left empty.
                // Returning false here would keep the entry in the queue for good.
                if (index < 0 || index >= source->prmtCount) return true;
                // Copying now would take a null pointer from a source that is itself unresolved,
                // and nothing would correct it later.
                if (Waiting(p.ref.page, index, false)) return false;
                *value = source->prmts[index].value;
                if (text != nullptr) *text = source->prmts[index].text;
                return true;
            case Src::Field:
                if (index < 0 || index >= source->fieldCount) return true;
                if (Waiting(p.ref.page, index, true)) return false;
                *value = source->fields[index].value;
                if (text != nullptr) *text = source->fields[index].text;
                return true;
            default:
                return true;
        }
    }

    // Repeats passes until the queue is empty or a pass settles nothing. If A names B and B names
    // C, with A queued first, pass one skips A and settles B, and pass two settles A. Records that
    // name each other in a ring never settle; the loop then stops and their references stay null.
    void Resolve() {
        bool progress = true;
        while (!pending_.empty() && progress) {
            progress = false;
            for (std::size_t i = 0; i < pending_.size();) {
                if (TryResolve(pending_[i])) {
                    // After an erase the next entry has moved to index i, so i only advances when
                    // an entry is kept.
                    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
                    progress = true;
                } else {
                    ++i;
                }
            }
        }
    }

    Storage& store_;
    std::vector<std::pair<std::int16_t, PageRec*>> pages_;
    std::vector<Pending> pending_;
};

// Text that is too long is cut to the buffer's size: with size 4, "ABCDEF" becomes "ABCD" and the
// terminator goes to the spare fifth byte.
void SetText(const TextRef& ref, const char* text) {
    if (ref.buf == nullptr) return;
    const std::size_t n = std::min<std::size_t>(std::strlen(text), ref.size);
    std::memcpy(ref.buf, text, n);
    ref.buf[n] = '\0';
}

void FillText(const TextRef& ref, char c) {
    if (ref.buf == nullptr) return;
    std::memset(ref.buf, c, ref.size);
    ref.buf[ref.size] = '\0';
}

// Each store is atomic by itself, but relaxed order promises nothing between words, so a thread
// reading meanwhile could see some new and some old values.
template <class T, std::size_t N>
void Fill(T (&words)[N], std::int32_t v) {
    for (auto& w : words) w.store(v, std::memory_order_relaxed);
}

ModelStore& BuildOnce() {
    // Storage is declared before the model, so it is built first and destroyed last, and the
    // model's pointers never outlive what they point to. The language runs each initialiser once,
    // even if several threads arrive together.
    static Storage storage;
    static ModelStore model = [] {
        ModelStore m;
        Builder(storage).Build(m);
        ApplyLoadState(m);
        PlugOwnRoutines(m);
        return m;
    }();
    return model;
}

// Built while the module loads, before any other thread can use the model.
[[maybe_unused]] const bool builtAtLoad = (BuildOnce(), true);

}  // namespace

const ModelStore& Model() noexcept {
    return BuildOnce();
}

namespace {
// A key the catalogue says does nothing.
int KeyDoesNothing() {
    return 0;
}
// A key whose area has not plugged its routine in yet: says so once.
int KeyNotBuilt() {
    // The message is printed by the initialiser of a local static, which runs on the first call
    // only. Later calls just return the code.
    static const bool said =
        (std::fputs("ORX: a function key's routine is not built yet\n", stderr), true);
    (void)said;
    return kPanelNotBuilt;
}
}  // namespace

Routine CatalogueKey(std::int16_t page, int key) noexcept {
    const cat::RoutineRow* row = RoutinesOf(page);
    if (row == nullptr || (row->kinds & cat::kK) == 0 || key < 0 || key >= row->keys)
        return nullptr;
    if (key == 0 && row->keyZeroEmpty) return nullptr;
    // Bit n of the mask marks key n as idle: a mask of 5 marks keys 0 and 2. Keys from 32 up
    // cannot be marked, and testing for them first avoids shifting by too much.
    const bool idle = key < 32 && (row->idleKeys >> key & 1u) != 0;
    return idle ? KeyDoesNothing : KeyNotBuilt;
}

bool KeyNotBuiltYet(Routine fn) noexcept {
    return fn == KeyNotBuilt;
}

// Searches the directory in order and returns null for a page that is not listed. It goes through
// Model(), so it must not be called while the model is being built.
const PageRec* FindOwnPage(std::int16_t page) noexcept {
    for (const PageEntry& e : Model().directory) {
        if (e.record == nullptr) break;
        if (e.page == page) return e.record;
    }
    return nullptr;
}

HookSlot& ChangeMarkerSlot() noexcept {
    return changeMarker;
}
std::atomic<PasswordLockRoutine>& PasswordLockSlot() noexcept {
    return passwordLock;
}

// A local static is made on first use, so the lock is ready even for code that runs while the
// module's globals are still being set up. The password page holds it while it takes out and wipes
// the entered text.
std::mutex& TextLock() noexcept {
    static std::mutex lock;
    return lock;
}

TextRef KindNameRef(int kind) noexcept {
    if (kind < 0 || kind >= kKinds) return {};
    return TextRef{kindNames[kind], kKindNameSize, -1};
}

// Writes values, texts and member words but leaves records, pointers and hooks as they are. The
// order is part of the result: general values first, then the catalogue's exceptions, which
// overwrite them. The text lock is held throughout and is not recursive, so nothing called from
// here may take it.
void ApplyLoadState(const ModelStore& model) noexcept {
    std::lock_guard lock(TextLock());
    // Named words: 0, and -1 for the list entries no parameter shows.
    Fill(MachineConfig, 0);
    Fill(ActiveConfig, 0);
    Fill(OptionList, 0);
    Fill(ReservedFlag, 0);
    SlotCapacity = 0;
    Fill(ActiveList, 0);
    ListSelect = 0;
    Fill(CategoryListA, -1);
    Fill(CategoryListB, -1);
    Fill(SlotFirst, 0);
    Fill(SlotSecond, 0);
    Fill(Page123ListLimits, 0);
    Fill(Page123SlotLimits, 0);
    HandlerKind = 0;
    ReservationSwitch = 0;
    Fill(SiteLayoutSeen, 0);
    Fill(Page645Limits, 0);
    Fill(Page680Limits, 0);
    Page620KeptMinimum = 0;
    for (auto& kind : KindValues) Fill(kind, 0);
    Fill(BaseWork, 0);
    Fill(KindWork, 0);
    SelectedKind = 0;
    RegisteredKind = 0;
    KindSpare = 0;
    for (auto& pair : KindLimits) Fill(pair, 0);
    // The one named word that starts at 1, the same as its initialiser.
    KindSaved = 1;
    for (auto& name : kindNames) name[0] = '\0';

    for (const PageEntry& e : model.directory) {
        if (e.record == nullptr) break;
        PageRec& rec = *e.record;
        // Level words (page 127's are page 110's) and member words.
        if (e.page != cat::kAliasLevelPage) {
            const LevelRow* row = LevelRowOf(e.page);
            // Word 0 comes from the entry-level ranges, and the row's own first word is not used.
            // Words from 1 up come from the row, or are 0 if the page has none.
            for (int w = 0; w < rec.levels.count; ++w) {
                const std::int32_t v =
                    w == 0 ? EntryLevelOf(e.page)
                           : (row != nullptr ? row->words[static_cast<std::size_t>(w)] : 0);
                rec.levels.words[w].store(v, std::memory_order_relaxed);
            }
        }
        const cat::MemberRow* mem = MembersOf(e.page);
        rec.mem1 = mem != nullptr ? mem->mem1 : 0;
        rec.mem2 = mem != nullptr ? mem->mem2 : 0;
        rec.mem3 = mem != nullptr ? mem->mem3 : 0;

        if (const PageTable<PfldRun>* table = FieldTableOf(e.page)) {
            for (const PfldRun& run : table->runs) {
                // Only storage the record owns is loaded. Writing through a shared reference would
                // overwrite a value that belongs to another record or to a named word.
                if (!OwnedSource(run.value.src)) continue;
                for (int i = run.first; i <= run.last; ++i) {
                    const PfldRec& f = rec.fields[i];
                    if (f.value != nullptr) f.value->store(run.load, std::memory_order_relaxed);
                    if (run.blank) {
                        FillText(f.text, ' ');
                    } else {
                        SetText(f.text, run.text != nullptr ? run.text : "");
                    }
                }
            }
        }
        if (const PageTable<PrmtRun>* table = cat::FindPrmtTable(e.page)) {
            for (const PrmtRun& run : table->runs) {
                for (int i = run.first; i <= run.last; ++i) {
                    const PrmtRec& p = rec.prmts[i];
                    if (OwnedSource(run.value.src)) {
                        if (p.value != nullptr) p.value->store(0, std::memory_order_relaxed);
                        SetText(p.text, "");
                    }
                    // A cycle gives four limit pairs that repeat along the run: in a run starting
                    // at 10, entry 15 is 5 places in and takes pair 1.
                    const cat::Limits lim = run.cycle != nullptr ? run.cycle[(i - run.first) % 4]
                                                                 : cat::Limits{run.min, run.max};
                    // A limit can point to a named word or to another parameter's value, and this
                    // store then writes there as well. The last write in directory order stands,
                    // unless the load values below replace it.
                    if (p.minimum != nullptr) p.minimum->store(lim.min, std::memory_order_relaxed);
                    if (p.maximum != nullptr) p.maximum->store(lim.max, std::memory_order_relaxed);
                }
            }
        }
    }

    // (The model may still be under construction here: look pages up in it.)
    auto own = [&](std::int16_t page) -> const PageRec* {
        for (const PageEntry& e : model.directory) {
            if (e.record == nullptr) break;
            if (e.page == page) return e.record;
        }
        return nullptr;
    };
    auto prmt = [&](std::int16_t page, int index) -> const PrmtRec* {
        const PageRec* rec = own(page);
        return rec != nullptr && index >= 0 && index < rec->prmtCount ? &rec->prmts[index]
                                                                      : nullptr;
    };
    for (const cat::LoadValue& v : cat::LoadValues()) {
        for (int i = v.first; i <= v.last; ++i) {
            if (const PrmtRec* p = prmt(v.page, i); p != nullptr && p->value != nullptr) {
                p->value->store(v.value, std::memory_order_relaxed);
            }
        }
    }
    // Page 310 gets a value worked out from each index. It runs after the load value table, so it
    // wins for every parameter that has a word.
    if (const PageRec* p310 = own(310)) {
        for (int i = 0; i < p310->prmtCount; ++i) {
            if (p310->prmts[i].value != nullptr)
                p310->prmts[i].value->store(cat::Page310LoadValue(i));
        }
    }
    for (const cat::LoadText& t : cat::LoadTexts()) {
        if (const PrmtRec* p = prmt(t.page, t.index); p != nullptr) SetText(p->text, t.text);
    }

    // The stand-by words belong to no directory page, so the loop above never reaches them and
    // they are reset here.
    standbyWord = 0;
    standbyLevel = 0;
    AccessLevel = 0;
    CurrentPage = 0;
    PreviousPage = 0;
}

}  // namespace detail
}  // namespace orx
