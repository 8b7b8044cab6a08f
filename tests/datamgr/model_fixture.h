// model_fixture.h: the panel model in its load state with every page-family
// and data-manager routine plugged in, and small helpers to drive it.
#pragma once

#include "datamgr/datamgr.h"
#include "panel/families.h"
#include "panel/page_words.h"
#include "panel/panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orx::test {

class ModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PanelReset();
        ASSERT_EQ(PanelPlugFamilies(), 0);
        ASSERT_EQ(DatamgrInstall(), 0);
    }
    void TearDown() override { PanelReset(); }

    // Stores `text` as the operator would (the parameter's own type, no level test).
    static std::int16_t Store(std::int16_t page, int index, const std::string& text) {
        return PanelStorePrmt(page, index, PanelReadPrmt(page, index, {}, 0), text, false);
    }
    static std::int16_t Store(std::int16_t page, int index, std::int32_t value) {
        return Store(page, index, std::to_string(value));
    }
    static std::int32_t Value(std::int16_t page, int index) {
        return PageWords(page)[index].load();
    }
    static void Set(std::int16_t page, int index, std::int32_t value) {
        PageWords{page}[index] = value;
    }
    static std::int32_t Min(std::int16_t page, int index) {
        return PageWords(page).Min(index).load();
    }
    static std::int32_t Max(std::int16_t page, int index) {
        return PageWords(page).Max(index).load();
    }
    static std::int16_t Key(std::int16_t page, int key) { return PanelPageFunction(page, key); }

    // Words first..last of a page's parameters.
    static std::vector<std::int32_t> Values(std::int16_t page, int first, int last) {
        std::vector<std::int32_t> out;
        for (int i = first; i <= last; ++i) out.push_back(Value(page, i));
        return out;
    }
    static void SetAll(std::int16_t page, int first, int last, std::int32_t value) {
        for (int i = first; i <= last; ++i) Set(page, i, value);
    }

    // Every value, limit and level word of the model, in directory order: two
    // images differ exactly when some word differs.
    static std::vector<std::int32_t> Image() {
        std::vector<std::int32_t> out;
        const PageEntry* dir = PanelDirectory();
        for (int i = 0; dir[i].record != nullptr; ++i) {
            const PageRec& rec = *dir[i].record;
            for (int w = 0; w < rec.levels.count; ++w) out.push_back(rec.levels.words[w].load());
            for (int x = 0; x < rec.prmtCount; ++x) {
                const PrmtRec& r = rec.prmts[x];
                for (const Word* w : {r.value, r.minimum, r.maximum})
                    out.push_back(w != nullptr ? w->load() : 0);
            }
        }
        return out;
    }
};

}  // namespace orx::test
