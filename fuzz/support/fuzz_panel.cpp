/*
 * Puts the panel model back between fuzz inputs by remembering where its words and texts live and
 * what they held after a reset. PanelSnapshotTake walks the page directory, adds the shared words,
 * drops repeated addresses and reads the values into one file-level snapshot; PanelSnapshotRestore
 * writes them back through the kept pointers. Take has to run first: restoring from the empty
 * snapshot would write no word or text and would set both pages and the access level to 0. The
 * model's objects must also stay at the same addresses for the whole process.
 */
#include "fuzz/support/fuzz_panel.h"

#include "panel/passwords.h"

#include "panel/panel.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace fuzz {
namespace {

struct WordCopy {
    orx::Word* word;
    std::int32_t value;
};
struct MemberCopy {
    std::atomic<std::uint16_t>* word;
    std::uint16_t value;
};
struct TextCopy {
    char* buf;
    std::string text;  // size + 1 bytes as they stood, NUL included
};

struct Snapshot {
    std::vector<WordCopy> words;
    std::vector<MemberCopy> members;
    std::vector<TextCopy> texts;
    std::vector<std::string> kindNames;
    std::int16_t currentPage = 0;
    std::int16_t previousPage = 0;
    std::int32_t accessLevel = 0;
};
Snapshot snapshot;

void AddWord(std::vector<orx::Word*>& out, orx::Word* w) {
    if (w != nullptr) out.push_back(w);
}
template <std::size_t N>
void AddWords(std::vector<orx::Word*>& out, orx::Word (&words)[N]) {
    for (orx::Word& w : words) out.push_back(&w);
}
void AddText(std::vector<orx::TextRef>& out, const orx::TextRef& t) {
    if (t.buf != nullptr) out.push_back(t);
}

}  // namespace

void PanelSnapshotTake() {
    // The initialiser of a function-local static runs once, so a later call keeps the first
    // snapshot and cannot replace it with a model that inputs have changed.
    static const bool taken = [] {
        // No password defaults: a login tries no slot, instead of verifying
        // the shipped digests (milliseconds each) on every input that
        // reaches the password page. Set passwords still hash.
        (void)orx::PasswordSettingsLoad("");
        orx::PanelReset();
        std::vector<orx::Word*> words;
        std::vector<orx::TextRef> texts;
        for (const orx::PageEntry* e = orx::PanelDirectory(); e->record != nullptr; ++e) {
            orx::PageRec& rec = *e->record;
            for (int w = 0; w < rec.levels.count; ++w) AddWord(words, &rec.levels.words[w]);
            // Members skip the duplicate removal that words get: a repeat would only store the
            // same value twice.
            for (auto* m : {&rec.mem1, &rec.mem2, &rec.mem3})
                snapshot.members.push_back({m, m->load()});
            // The table's entries and the stand-by record past its end.
            for (int i = 0; i <= rec.prmtCount && rec.prmts != nullptr; ++i) {
                // With a prmtCount of 4 the index runs from 0 to 4, and 4 asks for the stand-by
                // record; a null table pointer skips the loop entirely.
                const orx::PrmtRec* p = orx::PanelPrmtRecord(e->page, i);
                if (p == nullptr) continue;
                for (orx::Word* w : {p->level, p->value, p->minimum, p->maximum}) AddWord(words, w);
                AddText(texts, p->text);
            }
            for (int i = 0; i <= rec.fieldCount && rec.fields != nullptr; ++i) {
                const orx::PfldRec* f = orx::PanelFieldRecord(e->page, i);
                if (f == nullptr) continue;
                AddWord(words, f->value);
                AddText(texts, f->text);
            }
        }
        using namespace orx;
        // The walk above finds only what records point to, so shared words are listed by name. One
        // left out here and used by no record would carry its value from one input into the next.
        AddWords(words, MachineConfig);
        AddWords(words, ActiveConfig);
        AddWords(words, OptionList);
        AddWords(words, ReservedFlag);
        AddWord(words, &SlotCapacity);
        AddWords(words, ActiveList);
        AddWord(words, &ListSelect);
        AddWords(words, CategoryListA);
        AddWords(words, CategoryListB);
        AddWords(words, SlotFirst);
        AddWords(words, SlotSecond);
        AddWords(words, Page123ListLimits);
        AddWords(words, Page123SlotLimits);
        AddWord(words, &HandlerKind);
        AddWord(words, &ReservationSwitch);
        AddWords(words, SiteLayoutSeen);
        AddWords(words, Page645Limits);
        AddWords(words, Page680Limits);
        for (auto& kind : KindValues) AddWords(words, kind);
        AddWords(words, BaseWork);
        AddWords(words, KindWork);
        AddWord(words, &SelectedKind);
        AddWord(words, &RegisteredKind);
        AddWord(words, &KindSpare);
        for (auto& pair : KindLimits) AddWords(words, pair);

        // Several records may point to one word. Sorting brings equal addresses together, which
        // unique needs: A, B, A becomes A, A, B and then A, B.
        std::sort(words.begin(), words.end());
        words.erase(std::unique(words.begin(), words.end()), words.end());
        for (orx::Word* w : words) snapshot.words.push_back({w, w->load()});

        std::sort(texts.begin(), texts.end(),
                  [](const orx::TextRef& a, const orx::TextRef& b) { return a.buf < b.buf; });
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i > 0 && texts[i].buf == texts[i - 1].buf) continue;
            // For a size of 8 this copies 9 bytes, whatever they hold: the count, not a NUL, ends
            // the copy.
            snapshot.texts.push_back(
                {texts[i].buf, std::string(texts[i].buf, std::size_t{texts[i].size} + 1)});
        }
        // The position in kindNames is the kind number that the restore passes to KindNameSet.
        for (int k = 0; k < kKinds; ++k) snapshot.kindNames.push_back(KindNameText(k));
        snapshot.currentPage = CurrentPage.load();
        snapshot.previousPage = PreviousPage.load();
        snapshot.accessLevel = AccessLevel.load();
        return true;
    }();
    (void)taken;
}

namespace {

// Runs after every input that changed the model: its copies go through
// pointers the snapshot took from the model itself, so the sanitizers'
// checks are left out of the loops.
// (Plain pointer loops: the sanitized vector iterators would not be inlined.)
__attribute__((no_sanitize("address", "undefined"))) void RestoreWords(const WordCopy* words,
                                                                       std::size_t wordCount,
                                                                       const MemberCopy* members,
                                                                       std::size_t memberCount) {
    for (std::size_t i = 0; i < wordCount; ++i)
        words[i].word->store(words[i].value, std::memory_order_relaxed);
    for (std::size_t i = 0; i < memberCount; ++i)
        members[i].word->store(members[i].value, std::memory_order_relaxed);
}

}  // namespace

void PanelSnapshotRestore() {
    RestoreWords(snapshot.words.data(), snapshot.words.size(), snapshot.members.data(),
                 snapshot.members.size());
    // Each length was fixed when the snapshot was taken, so bytes behind an early NUL return as
    // well.
    for (const TextCopy& t : snapshot.texts) std::memcpy(t.buf, t.text.data(), t.text.size());
    for (std::size_t k = 0; k < snapshot.kindNames.size(); ++k)
        (void)orx::KindNameSet(static_cast<int>(k), snapshot.kindNames[k]);
    orx::CurrentPage.store(snapshot.currentPage);
    orx::PreviousPage.store(snapshot.previousPage);
    orx::AccessLevel.store(snapshot.accessLevel);
    // The snapshot holds no text slots or passwords, so these go back through their own resets.
    orx::TextSlotsReset();
    orx::PasswordsReset();
}

}  // namespace fuzz
