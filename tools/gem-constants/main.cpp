// gem-constants: writes the factory side's table of the panel's parameters
// (gem/model/panel_constants.inc) from the panel catalogue, as the panel
// model holds it at load: page, indexes, type, page group, level word,
// limits and value at load, runs of equal parameters on one line.
//
//   gem-constants > gem/model/panel_constants.inc
//   gem-constants --check gem/model/panel_constants.inc   (exit 1 when it differs)
//
// The GEM interface reaches the control only through its members, and
// those give a parameter's type and value but not its limits, its level or
// its value at load; so the table is made here, once, from the catalogue,
// and a test keeps it equal to it. Page 500 (passwords) is left out.
#include "panel/panel.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

struct Entry {
    int page = 0, index = 0, type = 0, group = 0, level = 0, min = 0, max = 0, value = 0;
    std::string text;
    bool SameRun(const Entry& o) const {
        return page == o.page && type == o.type && group == o.group && level == o.level &&
               min == o.min && max == o.max && value == o.value && text == o.text;
    }
};

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

std::string Table() {
    std::ostringstream out;
    out << "// panel_constants.inc: written by tools/gem-constants from the panel catalogue;\n"
           "// do not edit (a test checks it). One run of parameters a line:\n"
           "// {page, first, last, type, group, level, min, max, value at load, text at load}\n";
    std::set<int> seen;
    for (const orx::PageEntry* e = orx::PanelDirectory(); e->record != nullptr; ++e) {
        const int page = e->page;
        if (page == 500 || !seen.insert(page).second) continue;
        const int count = orx::PanelPrmtCount(static_cast<std::int16_t>(page));
        Entry run;
        int first = -1;
        auto flush = [&](int last) {
            if (first < 0) return;
            out << "{" << run.page << ", " << first << ", " << last << ", " << run.type << ", "
                << run.group << ", " << run.level << ", " << run.min << ", " << run.max << ", "
                << run.value << ", " << Quote(run.text) << "},\n";
            first = -1;
        };
        for (int i = 0; i < count; ++i) {
            const orx::PrmtRec* r = orx::PanelPrmtRecord(static_cast<std::int16_t>(page), i);
            const int type = r != nullptr ? static_cast<int>(r->type) : 0;
            if (type < 2 || type > 12) {
                flush(i - 1);
                continue;
            }
            Entry x;
            x.page = page;
            x.index = i;
            x.type = type;
            x.group = e->group;
            x.level = r->level != nullptr ? r->level->load() : 0;
            x.min = r->minimum != nullptr ? r->minimum->load() : 0;
            x.max = r->maximum != nullptr ? r->maximum->load() : 0;
            if (type == 2) {
                x.text = orx::PanelPrmtText(static_cast<std::int16_t>(page), i);
            } else {
                x.value = orx::PanelReadPrmt(static_cast<std::int16_t>(page), i, {}, 1);
            }
            if (first >= 0 && run.SameRun(x)) continue;
            flush(i - 1);
            run = x;
            first = i;
        }
        flush(count - 1);
    }
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string table = Table();
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream have;
        have << in.rdbuf();
        if (have.str() == table) return 0;
        std::fprintf(stderr, "%s differs from the catalogue: run gem-constants > %s\n", argv[2],
                     argv[2]);
        return 1;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: gem-constants [--check FILE]\n");
        return 2;
    }
    std::fputs(table.c_str(), stdout);
    return 0;
}
