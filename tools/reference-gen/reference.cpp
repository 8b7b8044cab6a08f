// reference.cpp: prints the members and events from the dispatch and event
// tables and the documentation table beside them.
#include "tools/reference-gen/reference.h"

#include "interface/dispatch_table.h"
#include "interface/member_docs.h"
#include "interface/result_codes.h"

namespace orxref {
namespace {

const char* TypeName(ArgType type) {
    switch (type) {
        case ArgType::Short:
            return "short";
        case ArgType::Long:
            return "long";
        case ArgType::ShortRef:
            return "short*";
        case ArgType::LongRef:
            return "long*";
        case ArgType::BufRef:
        case ArgType::TextRef:
            return "BSTR*";
    }
    return "?";
}

const char* ResultName(ResultType type) {
    switch (type) {
        case ResultType::None:
            return "void";
        case ResultType::Short:
            return "short";
        case ResultType::Long:
        case ResultType::ShortAsLong:
            return "long";
    }
    return "?";
}

std::string Params(const Param* params, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        out += TypeName(params[i].type);
        out += ' ';
        out += params[i].name;
    }
    return out;
}

std::string Cell(const char* text) {
    std::string out;
    for (const char* c = text; *c != '\0'; ++c)
        out += *c == '|' ? std::string("\\|") : std::string(1, *c);
    return out;
}

// What each kind of argument asks of the caller.
const char* ArgumentNote(ArgType type) {
    switch (type) {
        case ArgType::Short:
            return "short, by value";
        case ArgType::Long:
            return "long, by value";
        case ArgType::ShortRef:
            return "short, by reference (the first element of an array, or a SAFEARRAY of short)";
        case ArgType::LongRef:
            return "long, by reference (the first element of an array, or a SAFEARRAY of long)";
        case ArgType::BufRef:
            return "string, by reference: a work area, passed unchanged";
        case ArgType::TextRef:
            return "string, by reference: narrowed in place to 8-bit text before the member runs";
    }
    return "?";
}

std::string Members() {
    std::string out;
    for (std::size_t i = 0; i < kDispatchCount; ++i) {
        const MemberDesc& m = kDispatchTable[i];
        const MemberDoc& doc = kMemberDocs[i];
        out += "### `" + std::string(m.name) + "`\n\n";
        out += "`" + MemberSignature(m) + "`, dispatch id " + std::to_string(m.dispid);
        out += m.kind == MemberKind::Property ? ", property (read; a write is discarded)" : "";
        out += m.result == ResultType::ShortAsLong
                   ? "; the type library declares long, the value is a short widened"
                   : "";
        out += "\n\n" + std::string(doc.does) + "\n\n";
        if (m.paramCount > 0) {
            out += "| argument | kind |\n|---|---|\n";
            for (std::size_t p = 0; p < m.paramCount; ++p)
                out += "| `" + std::string(m.params[p].name) + "` | " +
                       ArgumentNote(m.params[p].type) + " |\n";
            out += "\n";
        }
        out += "- Sends and waits for: " +
               std::string(doc.exchange[0] != '\0' ? doc.exchange : "nothing (no board access)") +
               "\n";
        out += "- Time bound: " + std::string(doc.time.local) + "; on a socket board " +
               doc.time.socket + "\n";
        if (doc.room[0] != '\0') out += "- Room: " + std::string(doc.room) + "\n";
        out += "\n| result | meaning |\n|---|---|\n";
        for (const ResultDoc& r : doc.results)
            out += "| " + Cell(r.code) + " | " + Cell(r.meaning) + " |\n";
        out += "\n";
    }
    return out;
}

std::string Signatures() {
    std::string out = "| id | member |\n|---|---|\n";
    for (std::size_t i = 0; i < kDispatchCount; ++i) {
        const MemberDesc& m = kDispatchTable[i];
        out += "| " + std::to_string(m.dispid) + " | [`" + MemberSignature(m) + "`](#" +
               std::string(m.name) + ") |\n";
    }
    return out;
}

std::string Events() {
    std::string out = "| id | event | from |\n|---|---|---|\n";
    for (std::size_t i = 0; i < kEventCount; ++i)
        out += "| " + std::to_string(kEventTable[i].dispid) + " | `" +
               EventSignature(kEventTable[i]) + "` | " + kEventDocs[i].from + " |\n";
    out += "\n";
    for (std::size_t i = 0; i < kEventCount; ++i)
        out += "- `" + std::string(kEventTable[i].name) + "`: " + kEventDocs[i].when + "\n";
    return out;
}

std::string PageResults() {
    std::string out = "| pages | code | meaning |\n|---|---|---|\n";
    for (const panel_results::ResultRow& row : panel_results::kResults) {
        const bool any =
            row.first == panel_results::kAnyFirst && row.last == panel_results::kAnyLast;
        const std::string pages = any ? std::string("every page")
                                  : row.first == row.last
                                      ? std::to_string(row.first)
                                      : std::to_string(row.first) + ".." + std::to_string(row.last);
        out += "| " + pages + " | " + std::to_string(row.code) + " | " +
               Cell(std::string(row.meaning).c_str()) + " |\n";
    }
    return out;
}

bool Replace(std::string& text, std::string_view marker, const std::string& with) {
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) return false;
    text.replace(at, marker.size(), with);
    return true;
}

}  // namespace

std::string MemberSignature(const MemberDesc& m) {
    std::string out = std::string(ResultName(m.result)) + " " + m.name;
    if (m.kind == MemberKind::Method) out += "(" + Params(m.params.data(), m.paramCount) + ")";
    return out;
}

std::string EventSignature(const EventDesc& e) {
    return std::string("void ") + e.name + "(" + Params(e.params.data(), e.paramCount) + ")";
}

std::string ReferenceText(std::string_view templateText) {
    std::string text(templateText);
    // Anchors of the summary: GitHub-style, the heading's text in lower case.
    std::string signatures = Signatures();
    for (std::size_t at = signatures.find("](#"); at != std::string::npos;
         at = signatures.find("](#", at + 3))
        for (std::size_t c = at + 3; c < signatures.size() && signatures[c] != ')'; ++c)
            if (signatures[c] >= 'A' && signatures[c] <= 'Z')
                signatures[c] = static_cast<char>(signatures[c] - 'A' + 'a');
    if (!Replace(text, "@SIGNATURES@\n", signatures) || !Replace(text, "@MEMBERS@\n", Members()) ||
        !Replace(text, "@EVENTS@\n", Events()) || !Replace(text, "@PAGE_RESULTS@\n", PageResults()))
        return {};
    return text;
}

}  // namespace orxref
