// The operations of the panel model: lookups, reads, stores, field writes,
// pages, keys, access level, routine plug-in and direct word access.
#include "panel/panel.h"
#include "panel/passwords.h"
#include "panel/store.h"
#include "panel/value_text.h"

#include <algorithm>
#include <cstring>

namespace orx {
namespace {

using detail::Model;

// The store running on this thread (its check routine reads it).
thread_local StoreContext currentStore{};

// Room for the longest text a record holds, and its NUL.
constexpr std::size_t kTextWork = kTextMax + 1;

// A page without a record of its own is served by page 1's record, so callers get a usable
// reference for any number. Code that must not touch page 1 by mistake calls FindOwnPage instead.
const PageRec& Serving(std::int16_t page) noexcept {
    const PageRec* rec = detail::FindOwnPage(page);
    return rec != nullptr ? *rec : *Model().page1;
}

// Types 3 to 12 keep their value in a word and type 2 keeps a text. The rest, such as 0 and 1,
// hold nothing that can be read or stored.
bool NumericType(std::int32_t t) {
    return t >= 3 && t <= 12;
}

// A missing word reads as 0, so a record without a minimum, maximum or level word behaves as if
// that word held 0.
std::int32_t Load(const Word* w) {
    return w != nullptr ? w->load(std::memory_order_relaxed) : 0;
}

// Value (and value text) of a record of `type` with `value` / `textRef`.
std::int32_t ReadValue(PrmtType type, const Word* value, const TextRef& textRef,
                       std::span<char> out) noexcept {
    const auto t = static_cast<std::int32_t>(type);
    if (t == 2) {
        // The whole text in one copy, then cut to `out`: the result is the
        // text's length also when `out` holds less of it.
        std::array<char, kTextWork> whole{};
        // PanelTextGet returns the number of characters it copied, so reading straight into a
        // short `out` would lose the full length. With room for 5 chars, "PUSHER" gives "PUSH" and
        // its NUL, and the result is 6.
        const int n = PanelTextGet(textRef, whole);
        if (n < 0) return 0;  // a record without its text
        if (!out.empty()) {
            const std::size_t kept = std::min(static_cast<std::size_t>(n), out.size() - 1);
            std::memcpy(out.data(), whole.data(), kept);
            out[kept] = '\0';
        }
        return n;
    }
    // `out` is left as it was on this path and for a missing text, so callers that want "" must
    // pass a zeroed buffer.
    if (!NumericType(t)) return 0;  // empty slots, commands, end entries
    std::int32_t v = Load(value);
    // Type 3 uses the low byte as a signed number: a word of 255 reads as -1 and 200 as -56.
    if (t == 3) v = static_cast<std::int8_t>(static_cast<std::uint32_t>(v) & 0xFFu);
    if (!out.empty()) {
        const int d = TypeDecimals(t);
        if (d > 0) {
            FixedText(v, out, d);
        } else {
            IntegerText(v, out, 10);
        }
    }
    return v;
}

// The check and after-change routines of a record, when plugged in.
Routine Plugged(const HookSlot* slot) noexcept {
    // A missing slot and an empty slot both give nullptr. Callers keep the result in a local
    // variable, so the pointer they test is the one they call even if another thread replugs the
    // slot in between.
    return slot != nullptr ? slot->fn.load() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// 1. lookups and reads
// ---------------------------------------------------------------------------

const PageEntry* PanelDirectory() noexcept {
    return Model().directory.data();
}

const PageRec* PanelFindPage(std::int16_t page) noexcept {
    // The result is not nullptr for an unknown page but page 1's record; PanelPageExists tells the
    // two cases apart.
    return &Serving(page);
}

bool PanelPageExists(std::int16_t page) noexcept {
    return detail::FindOwnPage(page) != nullptr;
}

int PanelFieldCount(std::int16_t page) noexcept {
    return Serving(page).fieldCount;
}
int PanelPrmtCount(std::int16_t page) noexcept {
    return Serving(page).prmtCount;
}

// The index is forgiving: a negative one means entry 0, and one past the end gives the shared
// stand-by record. nullptr comes back only when the serving page has no table.
const PrmtRec* PanelPrmtRecord(std::int16_t page, int index) noexcept {
    const PageRec& rec = Serving(page);
    if (rec.prmts == nullptr) return nullptr;
    if (index < 0) return &rec.prmts[0];
    if (index >= rec.prmtCount) return &Model().standbyPrmt;
    return &rec.prmts[index];
}

const PfldRec* PanelFieldRecord(std::int16_t page, int index) noexcept {
    const PageRec& rec = Serving(page);
    if (rec.fields == nullptr) return nullptr;
    if (index < 0) return &rec.fields[0];
    if (index >= rec.fieldCount) return &Model().standbyField;
    return &rec.fields[index];
}

std::int32_t PanelReadPrmt(std::int16_t page, int index, std::span<char> text, int mode) noexcept {
    const PrmtRec* r = PanelPrmtRecord(page, index);
    if (r == nullptr) return 0;
    // Mode 0 asks for the type and leaves `text` untouched; any other mode reads the value.
    if (mode == 0) return static_cast<std::int32_t>(r->type);
    return ReadValue(r->type, r->value, r->text, text);
}

std::int32_t PanelReadField(std::int16_t page, int index, std::span<char> text, int mode) noexcept {
    const PfldRec* r = PanelFieldRecord(page, index);
    if (r == nullptr) return 0;
    if (mode == 0) return static_cast<std::int32_t>(r->type);
    return ReadValue(r->type, r->value, r->text, text);
}

std::string PanelPrmtText(std::int16_t page, int index) {
    // The zeroed buffer matters: for a record without text or value nothing is written, and the
    // result is then "".
    std::array<char, kTextWork> buf{};
    PanelReadPrmt(page, index, buf, 1);
    return std::string(buf.data());
}

std::string PanelFieldText(std::int16_t page, int index) {
    std::array<char, kTextWork> buf{};
    PanelReadField(page, index, buf, 1);
    return std::string(buf.data());
}

// This is the raw word, without the narrowing of type 3: a word of 255 is 255 here but -1 through
// PanelReadPrmt.
std::int32_t PanelPrmtWordValue(std::int16_t page, int index) noexcept {
    const PrmtRec* r = PanelPrmtRecord(page, index);
    return r != nullptr ? Load(r->value) : 0;
}

// ---------------------------------------------------------------------------
// 2. stores and field writes
// ---------------------------------------------------------------------------

std::int16_t PanelStorePrmt(std::int16_t page, int index, std::int32_t expectedType,
                            std::string_view text, bool testLevel) noexcept {
    const PageRec& rec = Serving(page);
    // A page without a parameter table has no record whose type could match.
    if (rec.prmts == nullptr) return 1;
    // Not null, because the table was tested above. An index past the end works on the stand-by
    // record.
    const PrmtRec& r = *PanelPrmtRecord(page, index);
    // Matches the lookup's treatment of negative indexes, so the check routine is told entry 0 and
    // not, say, -1.
    const int at = index < 0 ? 0 : index;
    // Cut before the test for emptiness, so a text that starts with NUL is refused with 13 like an
    // empty one.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    if (text.empty()) return 13;
    // The level is tested before the type, so a caller without the right gets 2 even when the type
    // is wrong as well.
    if (testLevel && AccessLevel.load() < Load(r.level)) return 2;
    const auto type = static_cast<std::int32_t>(r.type);
    if (type != expectedType) return 1;

    std::array<char, kTextWork> oldText{};
    std::int32_t oldWord = 0;
    bool restoreText = false;
    bool restoreWord = false;
    if (type == 2) {
        const auto len = static_cast<std::int64_t>(text.size());
        // For a text record the minimum and maximum limit its length; for a numeric record they
        // limit the value.
        if (len < Load(r.minimum)) return 3;
        if (len > Load(r.maximum)) return 4;
        if (len > r.text.size) return 4;  // never past the buffer
        // The old text is fetched before the new one is written, since a refusal by the check
        // routine has to put it back.
        if (PanelTextGet(r.text, oldText) < 0) return 1;
        PanelTextSet(r.text, text);
        restoreText = true;
    } else if (NumericType(type)) {
        const int d = TypeDecimals(type);
        // The limits are compared with the converted number, so they are in the same units as the
        // stored word.
        const std::int32_t v = d > 0 ? FixedValue(text, d) : DecimalValue(text);
        if (v < Load(r.minimum)) return 3;
        if (v > Load(r.maximum)) return 4;
        // A numeric record without a word still has its range tested, but there is nothing to
        // store or restore.
        if (r.value != nullptr) {
            // exchange stores the new value and returns the replaced one in a single step, so a
            // write from another thread cannot slip in between and be missed.
            oldWord = r.value->exchange(v);
            restoreWord = true;
        }
    }

    // The new value is already in place while the check runs, and a nonzero result takes it back.
    // Other threads can therefore briefly read a value that ends up refused.
    if (const Routine check = Plugged(r.check); check != nullptr) {
        // A check routine may itself store a parameter. Saving and restoring the context gives the
        // outer store its own page and index back afterwards.
        const StoreContext saved = currentStore;
        currentStore = StoreContext{page, at, testLevel, true};
        const int result = check();
        currentStore = saved;
        if (result != 0) {
            if (restoreText) PanelTextSet(r.text, oldText.data());
            if (restoreWord) r.value->store(oldWord);
            return static_cast<std::int16_t>(result);
        }
    }
    // -1 is a success too: types 1 and 12 answer with it after passing the check. Type 1 stores
    // nothing, so for it the check routine is the whole effect.
    return (type == 1 || type == 12) ? std::int16_t{-1} : std::int16_t{0};
}

StoreContext PanelStoreContext() noexcept {
    // Outside a check routine this is the default context, because PanelStorePrmt puts the former
    // one back as soon as the check returns.
    return currentStore;
}

// PanelStorePrmt does not call the after-change routine, so whoever stores has to call this once
// the store has succeeded.
int PanelRunAfterChange(std::int16_t page, int index) noexcept {
    const PrmtRec* r = PanelPrmtRecord(page, index);
    if (r == nullptr) return 0;
    const Routine after = Plugged(r->after);
    return after != nullptr ? after() : 0;
}

namespace {
// The field a handler report may write: entry 0 for a negative index;
// nothing past the end (the stand-by record is never written).
const PfldRec* WritableField(std::int16_t page, int index) noexcept {
    const PageRec& rec = Serving(page);
    if (rec.fields == nullptr || index >= rec.fieldCount) return nullptr;
    return &rec.fields[index < 0 ? 0 : index];
}
}  // namespace

int PanelSetField(std::int16_t page, int index, std::int32_t value) noexcept {
    const PfldRec* f = WritableField(page, index);
    if (f == nullptr || !NumericType(static_cast<std::int32_t>(f->type)) || f->value == nullptr)
        return 1;
    // The value goes in directly: unlike a parameter store, a field write has no limits, access
    // level or check routine.
    f->value->store(value);
    return 0;
}

int PanelSetFieldText(std::int16_t page, int index, std::string_view text) noexcept {
    const PfldRec* f = WritableField(page, index);
    if (f == nullptr || f->type != PrmtType::Text) return 1;
    // PanelTextSet returns a length, so 0 for an empty text is a success and only a negative
    // result counts as failure.
    return PanelTextSet(f->text, text) < 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// 3. pages, keys, access level, configuration
// ---------------------------------------------------------------------------

int PanelEnterPage(std::int16_t page) noexcept {
    const PageRec& rec = Serving(page);
    // The first level word is the one for entering; a page without level words asks for level 0.
    if (AccessLevel.load() < Load(rec.levels.words)) return 2;
    if (const Routine enter = Plugged(rec.enter); enter != nullptr) {
        if (const int r = enter(); r != 0) return r;
    }
    // Reached only when the enter routine agrees, so a refusal leaves both page numbers as they
    // were. While that routine runs, CurrentPage still holds the page being left.
    PanelSetCurrentPage(page);
    return 0;
}

int PanelRefreshPage(std::int16_t page) noexcept {
    // A refresh for a page that is no longer shown does nothing and reports 0.
    if (page != CurrentPage.load()) return 0;
    const Routine refresh = Plugged(Serving(page).refresh);
    return refresh != nullptr ? refresh() : 0;
}

void PanelSetCurrentPage(std::int16_t page) noexcept {
    // Has to come first, or the old number would be lost: from page 5 to page 9, previous becomes
    // 5 and current 9. Setting the same page twice makes both equal.
    PreviousPage.store(CurrentPage.load());
    CurrentPage.store(page);
}

std::int16_t PanelPageGet(int which) noexcept {
    switch (which) {
        case 0:
            return CurrentPage.load();
        case 1:
            return PreviousPage.load();
        default:
            return 0;
    }
}

std::int16_t PanelPageMember(int which) noexcept {
    const PageRec& rec = Serving(CurrentPage.load());
    switch (which) {
        case 1:
            // The member words are unsigned 16-bit values handed out as signed ones, so 65535
            // comes back as -1.
            return static_cast<std::int16_t>(rec.mem1.load());
        case 2:
            return static_cast<std::int16_t>(rec.mem2.load());
        case 3:
            return static_cast<std::int16_t>(rec.mem3.load());
        default:
            return 0;
    }
}

std::int16_t PanelPageFunction(std::int16_t page, int key) noexcept {
    const PageRec& rec = Serving(page);
    if (rec.keys == nullptr) return 0;
    if (key < 0) key = 0;
    // Entries 1 .. key are walked; entry 0 is not examined on the way. Every
    // catalogued entry holds a routine, so the walk stops only at the empty
    // entry after the last key.
    for (int e = 1; e <= key; ++e) {
        // The count is tested first, so no entry past the table is read. With 4 entries and key 6,
        // entries 1 to 3 pass and the walk ends at 4 with 0.
        if (e >= rec.keyCount || Plugged(&rec.keys[e]) == nullptr) return 0;
    }
    const Routine fn = Plugged(&rec.keys[key]);
    return fn != nullptr ? static_cast<std::int16_t>(fn()) : std::int16_t{0};
}

std::int32_t PanelAccessLevel(std::int32_t level, bool set) noexcept {
    // A level outside 0..7 is ignored without an error; a caller notices by comparing the returned
    // level with the one it asked for.
    if (set && level >= 0 && level <= 7) AccessLevel.store(level);
    return AccessLevel.load();
}

std::int32_t PanelActiveConfig(int word) noexcept {
    return word >= 0 && word < kConfigWords ? ActiveConfig[word].load() : 0;
}

// ---------------------------------------------------------------------------
// 4. plugging routines in
// ---------------------------------------------------------------------------

int PanelPlugRoutine(std::int16_t page, RoutineKind kind, int key, Routine fn) noexcept {
    // FindOwnPage rather than Serving, since plugging into an unknown page would otherwise change
    // the routines of page 1.
    const PageRec* rec = detail::FindOwnPage(page);
    if (rec == nullptr) return 1;
    HookSlot* slot = nullptr;
    switch (kind) {
        case RoutineKind::Enter:
            slot = rec->enter;
            break;
        case RoutineKind::Refresh:
            slot = rec->refresh;
            break;
        case RoutineKind::Check:
            slot = rec->check;
            break;
        case RoutineKind::AfterChange:
            slot = rec->after;
            break;
        case RoutineKind::Key: {
            // Page 131's list has no key 0; the catalogue's routine of the
            // key comes back for nullptr.
            const Routine own = detail::CatalogueKey(page, key);
            // The table is indexed with `key` without a bounds test here, so CatalogueKey has to
            // return nullptr for any key the page does not have.
            if (rec->keys == nullptr || own == nullptr) return 1;
            // The slot of a key is not emptied by nullptr but gets its catalogue routine back; the
            // walk in PanelPageFunction would stop early at an empty one.
            rec->keys[key].fn.store(fn != nullptr ? fn : own);
            return 0;
        }
    }
    if (slot == nullptr) return 1;
    // For the other kinds nullptr does unplug: Plugged then returns nullptr and the caller skips
    // that step.
    slot->fn.store(fn);
    return 0;
}

int PanelPlugRoutines(std::span<const RoutinePlug> plugs) noexcept {
    int missing = 0;
    // The result is 1 for a failure and 0 otherwise, so the sum is the number of plugs that found
    // no place. A failure does not stop the ones after it.
    for (const RoutinePlug& p : plugs) missing += PanelPlugRoutine(p.page, p.kind, p.key, p.fn);
    return missing;
}

void PanelPlugChangeMarker(Routine fn) noexcept {
    detail::ChangeMarkerSlot().fn.store(fn);
}

void PanelPlugPasswordLock(PasswordLockRoutine fn) noexcept {
    detail::PasswordLockSlot().store(fn);
}

// ---------------------------------------------------------------------------
// 5. direct word access
// ---------------------------------------------------------------------------

namespace {
// Strict where PanelPrmtRecord is forgiving: the callers hand out writable words, and a fallback
// would let a wrong page or index change page 1 or the stand-by record.
const PrmtRec* OwnPrmt(std::int16_t page, int index) noexcept {
    const PageRec* rec = detail::FindOwnPage(page);
    return rec != nullptr && index >= 0 && index < rec->prmtCount ? &rec->prmts[index] : nullptr;
}
}  // namespace

Word* PanelPrmtWord(std::int16_t page, int index) noexcept {
    const PrmtRec* r = OwnPrmt(page, index);
    return r != nullptr ? r->value : nullptr;
}

Word* PanelPrmtMinimum(std::int16_t page, int index) noexcept {
    const PrmtRec* r = OwnPrmt(page, index);
    return r != nullptr ? r->minimum : nullptr;
}

Word* PanelPrmtMaximum(std::int16_t page, int index) noexcept {
    const PrmtRec* r = OwnPrmt(page, index);
    return r != nullptr ? r->maximum : nullptr;
}

Word* PanelFieldWord(std::int16_t page, int index) noexcept {
    const PageRec* rec = detail::FindOwnPage(page);
    return rec != nullptr && index >= 0 && index < rec->fieldCount ? rec->fields[index].value
                                                                   : nullptr;
}

Word* PanelLevelWord(std::int16_t page, int word) noexcept {
    const PageRec* rec = detail::FindOwnPage(page);
    return rec != nullptr && word >= 0 && word < rec->levels.count ? &rec->levels.words[word]
                                                                   : nullptr;
}

int PanelLevelCount(std::int16_t page) noexcept {
    const PageRec* rec = detail::FindOwnPage(page);
    return rec != nullptr ? rec->levels.count : 0;
}

std::atomic<std::uint16_t>* PanelMemberWord(std::int16_t page, int which) noexcept {
    // The lookup returns a const record, but its member words are meant to be written through the
    // returned pointer.
    PageRec* rec = const_cast<PageRec*>(detail::FindOwnPage(page));
    if (rec == nullptr) return nullptr;
    switch (which) {
        case 1:
            return &rec->mem1;
        case 2:
            return &rec->mem2;
        case 3:
            return &rec->mem3;
        default:
            return nullptr;
    }
}

int PanelTextGet(const TextRef& ref, std::span<char> out) noexcept {
    // A text lives either in a numbered slot or in a plain buffer; a negative slot number selects
    // the buffer.
    if (ref.slot >= 0) return TextSlotGet(ref.slot, out);
    if (ref.buf == nullptr) return -1;
    // Without this test size() - 1 would wrap around to a huge length.
    if (out.empty()) return 0;
    std::lock_guard lock(detail::TextLock());
    // Measured and copied under the same lock, so a concurrent PanelTextSet on the buffer cannot
    // change the length halfway.
    const std::size_t n = std::min(std::strlen(ref.buf), out.size() - 1);
    std::memcpy(out.data(), ref.buf, n);
    out[n] = '\0';
    return static_cast<int>(n);
}

int PanelTextSet(const TextRef& ref, std::string_view text) noexcept {
    // Cut at the first NUL so that the returned length agrees with what PanelTextGet later
    // measures.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    if (ref.slot >= 0)
        return TextSlotSet(ref.slot, text.substr(0, std::min<std::size_t>(text.size(), ref.size)));
    if (ref.buf == nullptr) return -1;
    const std::size_t n = std::min<std::size_t>(text.size(), ref.size);
    std::lock_guard lock(detail::TextLock());
    std::memcpy(ref.buf, text.data(), n);
    // The buffer needs size + 1 chars: a text that fills a size of 8 puts its NUL at index 8.
    ref.buf[n] = '\0';
    return static_cast<int>(n);
}

int KindNameGet(int kind, std::span<char> out) noexcept {
    return PanelTextGet(detail::KindNameRef(kind), out);
}

std::string KindNameText(int kind) {
    std::array<char, kKindNameSize + 1> buf{};
    // A negative result means the kind has no name text, which callers see as "".
    if (KindNameGet(kind, buf) < 0) return {};
    return std::string(buf.data());
}

int KindNameSet(int kind, std::string_view text) noexcept {
    return PanelTextSet(detail::KindNameRef(kind), text);
}

// ---------------------------------------------------------------------------
// 6. load state
// ---------------------------------------------------------------------------

std::int32_t PanelPrmtLoadValue(std::int16_t page, int index) noexcept {
    // Rules out unknown pages and indexes first, so a 0 can mean no such record as well as a load
    // value of 0.
    if (OwnPrmt(page, index) == nullptr) return 0;
    if (page == 310) return cat::Page310LoadValue(index);
    for (const cat::LoadValue& v : cat::LoadValues()) {
        // Both ends of the range belong to it, and the first range that fits decides. An index
        // that no range covers loads as 0.
        if (v.page == page && index >= v.first && index <= v.last) return v.value;
    }
    return 0;
}

void PanelReset() noexcept {
    detail::ApplyLoadState(Model());
    TextSlotsReset();
    // Puts the slots back to the defaults held in memory; the settings file is read only if that
    // has not happened yet.
    PasswordsReset();
}

}  // namespace orx
