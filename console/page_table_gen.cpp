// page_table_gen.cpp: writes the console's page table at build time.
//
//   orx-page-table-gen OUTPUT
//
// A host learns a page's parameter types and values through the control's
// members, but no member tells it which pages exist, how long a page's
// tables are, or a parameter's limits and access level: a read past the end
// of a table answers the stand-by record (type 4, value 0), which looks like
// any other parameter. The page browser therefore carries a table of the
// catalogue's shape, written here from the panel model as it stands at load
// (directory order, each page once): page number, group, entry level, table
// sizes, and each parameter's level and limits. The console compiles the
// table in; it never links the panel.
#include "panel/panel.h"

#include <cstdio>
#include <set>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orx-page-table-gen OUTPUT\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::fprintf(stderr, "orx-page-table-gen: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Written by orx-page-table-gen from the page catalogue at load: do not edit.\n"
                 "// kCataloguePages: {page, group, entry level, fields, parameters, keys,\n"
                 "// first row in kCataloguePrmts}; kCataloguePrmts: {level, minimum, maximum}.\n");
    std::set<int> seen;
    std::fprintf(out, "inline constexpr CataloguePage kCataloguePages[] = {\n");
    unsigned first = 0;
    for (const orx::PageEntry* e = orx::PanelDirectory(); e->record != nullptr; ++e) {
        if (!seen.insert(e->page).second) continue;  // page 127's second entry
        const orx::PageRec& rec = *e->record;
        const int level = rec.levels.words != nullptr ? rec.levels.words[0].load() : 0;
        std::fprintf(out, "    {%d, %d, %d, %u, %u, %u, %u},\n", e->page, e->group, level,
                     rec.fieldCount, rec.prmtCount, rec.keyCount, first);
        first += rec.prmtCount;
    }
    std::fprintf(out, "};\n");
    seen.clear();
    std::fprintf(out, "inline constexpr CataloguePrmt kCataloguePrmts[] = {\n");
    for (const orx::PageEntry* e = orx::PanelDirectory(); e->record != nullptr; ++e) {
        if (!seen.insert(e->page).second) continue;
        const orx::PageRec& rec = *e->record;
        for (unsigned i = 0; i < rec.prmtCount; ++i) {
            const orx::PrmtRec& p = rec.prmts[i];
            const auto word = [](const orx::Word* w) { return w != nullptr ? w->load() : 0; };
            std::fprintf(out, "    {%d, %d, %d},\n", word(p.level), word(p.minimum),
                         word(p.maximum));
        }
    }
    std::fprintf(out, "};\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
