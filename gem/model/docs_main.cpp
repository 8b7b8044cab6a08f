// gem-docs: docs/gem.md from the equipment model's tables.
//
//   gem-docs > docs/gem.md
//   gem-docs --check docs/gem.md   (exit 1 when the file differs)
#include "gem/model/catalogue.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace gem::model;

// A table cell's text: a '|' of its own would end the cell.
std::string C(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '|') out += '\\';
        out += *p;
    }
    return out;
}

std::string Hex(std::uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

std::string Fixed(std::int32_t v, int decimals) {
    if (decimals == 0) return std::to_string(v);
    const int unit = decimals == 1 ? 10 : decimals == 2 ? 100 : 1000;
    const long long a = v < 0 ? -static_cast<long long>(v) : v;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld.%0*lld", v < 0 ? "-" : "", a / unit, decimals, a % unit);
    return buf;
}

std::string Document() {
    std::ostringstream o;
    o << "# The factory side: GEM\n\n"
         "<!-- Written by gem-docs (gem/model/docs_main.cpp) from the equipment model's tables\n"
         "     (gem/model/catalogue.h, gem/model/panel_constants.inc); do not edit: the test\n"
         "     gem_docs_current fails when this file and the tables differ. -->\n\n"
         "The equipment model (gem/model/) is the equipment side of GEM (SEMI E30) for one handler,\n"
         "reached by a host over HSMS-SS (gem/hsms/). It reaches the handler only through the control's\n"
         "members and events.\n\n"
         "## Compliance\n\n"
         "| Capability | Messages | Built | Notes |\n|---|---|---|---|\n";
    for (const CapabilityDesc* c = kCapabilities; c->capability != nullptr; ++c)
        o << "| " << C(c->capability) << " | " << C(c->messages) << " | " << (c->built ? "yes" : "no") << " | "
          << C(c->notes) << " |\n";

    o << "\n## Status variables (SVID)\n\n| SVID | Name | Format | Units | Notes |\n|---|---|---|---|---|\n";
    for (const VariableDesc* v = kStatusVariables; v->name != nullptr; ++v)
        o << "| " << v->id << " | " << v->name << " | " << CodingName(v->coding) << " | " << v->units << " | "
          << C(v->notes) << " |\n";

    o << "\n## Data variables (DVID)\n\nEach keeps the value of the last event that brought it.\n\n"
         "| DVID | Name | Format | Units | Notes |\n|---|---|---|---|---|\n";
    for (const VariableDesc* v = kDataVariables; v->name != nullptr; ++v)
        o << "| " << v->id << " | " << v->name << " | " << CodingName(v->coding) << " | " << v->units << " | "
          << C(v->notes) << " |\n";

    o << "\n## Collection events (CEID)\n\n| CEID | Name | Its data variables | Notes |\n|---|---|---|---|\n";
    for (const EventDescGem* e = kEvents; e->name != nullptr; ++e) {
        std::string dvs;
        for (int i = 0; i < kMaxEventVariables && e->dvids[i] != 0; ++i) {
            if (!dvs.empty()) dvs += ", ";
            dvs += std::to_string(e->dvids[i]);
        }
        o << "| " << e->id << " | " << e->name << " | " << dvs << " | " << C(e->notes) << " |\n";
    }

    o << "\n## Alarms (ALID)\n\n| ALID | Kind | ALTX | Notes |\n|---|---|---|---|\n";
    for (const AlarmRangeDesc* a = kAlarmRanges; a->name != nullptr; ++a)
        o << "| " << Hex(a->first) << " .. " << Hex(a->last) << " | " << a->name << " | " << C(a->altx) << " | "
          << C(a->notes) << " |\n";

    o << "\n## Remote commands (RCMD)\n\n| RCMD | Parameters | The control's request | Notes |\n|---|---|---|---|\n";
    for (const CommandDesc* c = kCommands; c->name != nullptr; ++c) {
        std::string ps;
        for (const CommandParamDesc& p : c->params) {
            if (p.name == nullptr) continue;
            if (!ps.empty()) ps += ", ";
            ps += std::string(p.name) + " (" + (p.kind == CpKind::Text ? "A, 1.." + std::to_string(p.max) : "U, 0.." + std::to_string(p.max)) +
                  (p.required ? ")" : ", optional)");
        }
        o << "| " << c->name << " | " << (ps.empty() ? "none" : ps) << " | " << C(c->member) << " | " << C(c->notes)
          << " |\n";
    }

    o << "\n## Equipment constants of the interface (ECID)\n\n| ECID | Name | Min | Max | Default | Units | Notes |\n"
         "|---|---|---|---|---|---|---|\n";
    for (const ConstantDesc* c = kOwnConstants; c->name != nullptr; ++c)
        o << "| " << c->id << " | " << c->name << " | " << c->min << " | " << c->max << " | " << c->def << " | "
          << c->units << " | " << C(c->notes) << " |\n";

    o << "\n## A constant set's result (S2F16 EAC)\n\n"
         "Checked before the set: EAC 1 no such ECID (page 500 too); 2 online local, the handler away,\n"
         "or the constant's level above the configured access level; 3 a value of the wrong format or\n"
         "outside the catalogue's limits. Then PrmtSetCall with the control's window decides; its\n"
         "result maps as below (the handler's own acknowledge codes come through unchanged; a code not\n"
         "named gives 3, a failed call 2). A message of several constants is checked whole first; when\n"
         "the control refuses one, those it set before are put back and the EAC is that refusal's.\n\n"
         "| PrmtSetCall | EAC | Meaning |\n|---|---|---|\n";
    for (const EacRow* e = kEacMap; e->meaning != nullptr; ++e)
        o << "| " << (e->first == e->last ? std::to_string(e->first)
                                          : std::to_string(e->first) + (e->last == 0x7FFFFFFF ? " and up" : " .. " + std::to_string(e->last)))
          << " | " << static_cast<int>(e->eac) << " | " << C(e->meaning) << " |\n";

    std::size_t count = 0;
    for (const PanelRun* r = kPanelConstants; r->text != nullptr; ++r) count += static_cast<std::size_t>(r->last - r->first + 1);
    o << "\n## The panel's parameters as equipment constants\n\n"
         "ECID = " << kPanelEcidBase << " + page x 10000 + index; ECNAME \"Prmt<page>.<index>\". " << count
      << " parameters of types 2 to 12 (page 500, the passwords, is neither read nor set). Limits, level\n"
         "and default are the catalogue's at load (some routines move limits at run time; a set is\n"
         "checked by the control's own rules in PrmtSetCall). Fixed-point values are F8 (a set may\n"
         "also give an integer), integers I4, texts A with their length limits. The catalogue gives no\n"
         "units. Group: the page group the process programs (the local export) take: 11, 12 and 13.\n\n"
         "| ECIDs | Page | Indexes | Type | Group | Level | Min | Max | Default |\n"
         "|---|---|---|---|---|---|---|---|---|\n";
    for (const PanelRun* r = kPanelConstants; r->text != nullptr; ++r) {
        const int d = TypeDecimals(r->type);
        const std::string ids = r->first == r->last ? std::to_string(PanelEcid(r->page, r->first))
                                                    : std::to_string(PanelEcid(r->page, r->first)) + " .. " +
                                                          std::to_string(PanelEcid(r->page, r->last));
        const std::string idx = r->first == r->last ? std::to_string(r->first)
                                                    : std::to_string(r->first) + " .. " + std::to_string(r->last);
        const std::string def = r->type == 2 ? "\"" + std::string(r->text) + "\"" : Fixed(r->value, d);
        const std::string mn = r->type == 2 ? std::to_string(r->min) + " chars" : Fixed(r->min, d);
        const std::string mx = r->type == 2 ? std::to_string(r->max) + " chars" : Fixed(r->max, d);
        o << "| " << ids << " | " << r->page << " | " << idx << " | " << TypeName(r->type) << " | "
          << static_cast<int>(r->group) << " | " << static_cast<int>(r->level) << " | " << mn << " | " << mx
          << " | " << def << " |\n";
    }
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string doc = Document();
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream have;
        have << in.rdbuf();
        if (have.str() == doc) return 0;
        std::fprintf(stderr, "%s differs from the tables: run gem-docs > %s\n", argv[2], argv[2]);
        return 1;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: gem-docs [--check FILE]\n");
        return 2;
    }
    std::fputs(doc.c_str(), stdout);
    return 0;
}
