// The type library description agrees with the dispatch and event tables.
#include "interface/dispatch_table.h"
#include "control/ids.h"
#include "dialogue/dialogue.h"
#include "notify/notify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One parsed parameter. The star belongs to `type`, so the text can be compared directly with what
// IdlType returns.
struct IdlParam {
    std::string type;  // "short", "long", "short*", "long*", "BSTR*"
    std::string name;
};

// Members keep the order they have in the file, because the table tests pair them with table rows
// by index.
struct IdlMember {
    std::string id;      // as written: "3" or "DISPID_ABOUTBOX"
    std::string help;    // the member's helpstring ("" without one)
    std::string result;  // "void", "short", "long"; a property's type
    std::string name;
    bool property = false;
    std::vector<IdlParam> params;
};

struct IdlInterface {
    std::string uuid;
    std::vector<IdlMember> members;
};

// Cuts blanks at both ends and keeps inner ones: "  a b " gives b = 2, e = 4 and so "a b". A line
// of blanks only has no first character to find and becomes "".
std::string Trim(std::string s) {
    const auto b = s.find_first_not_of(" \t");
    const auto e = s.find_last_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Line parser for the subset the file uses: one member per line, or its
// attributes on one line and the member on the next.
struct Idl {
    std::string libraryUuid, libraryVersion, libraryHelp, libraryName, coclassName, coclassUuid;
    std::map<std::string, IdlInterface> interfaces;
};

// Attributes come before the thing they describe, so uuid, version and help string are parked in
// the pending variables until a library, dispinterface or coclass line takes them. A file that
// can't be opened records a failure here and yields an empty Idl.
Idl Parse(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    Idl idl;
    const std::regex uuid(R"(uuid\(([0-9A-Fa-f-]{36})\))");
    const std::regex version(R"(version\(([0-9.]+)\))");
    // The `re` delimiter is needed because the pattern itself contains `)"`, which would end a
    // plain raw string.
    const std::regex help(R"re(helpstring\("([^"]*)"\))re");
    // Groups: 1 id, 2 help string, 3 result or property type, 4 name, 5 the text between the
    // parentheses. Groups 2 and 5 are optional and read as "" when absent.
    const std::regex member(
        R"re(\[id\(([-A-Z_0-9]+)\)(?:,\s*helpstring\("([^"]*)"\))?\]\s+(\w+)\s+(\w+)\s*(?:\((.*)\))?\s*;)re");
    const std::regex attributesOnly(R"re(\[id\([-A-Z_0-9]+\)(?:,\s*helpstring\("[^"]*"\))?\])re");
    const std::regex param(R"((\w+\*?)\s+(\w+))");
    std::string pendingUuid, pendingVersion, pendingHelp, current;
    bool properties = false;
    std::string line, attributes;
    while (std::getline(in, line)) {
        line = Trim(line);
        // Skipped before held attributes are joined, so a comment may stand between attributes and
        // their member. A blank line may not: it would use the attributes up.
        if (line.starts_with("//")) continue;
        if (std::regex_match(line, attributesOnly)) {
            attributes = line;
            continue;
        }
        // Rebuilds the one-line form that `member` expects: "[id(3)]" followed by "short F();"
        // becomes "[id(3)] short F();". The exchange empties `attributes`, so they apply to a
        // single line.
        if (!attributes.empty()) line = std::exchange(attributes, {}) + " " + line;
        std::smatch m;
        if (std::regex_search(line, m, uuid)) pendingUuid = m[1];
        if (std::regex_search(line, m, version)) pendingVersion = m[1];
        // The first help string found is kept; later ones are ignored until pendingHelp is cleared
        // below.
        if (std::regex_search(line, m, help) && pendingHelp.empty()) pendingHelp = m[1];
        if (line.starts_with("library ")) {
            idl.libraryName = Trim(line.substr(8));
            idl.libraryUuid = pendingUuid;
            idl.libraryVersion = pendingVersion;
            idl.libraryHelp = pendingHelp;
        } else if (line.starts_with("dispinterface ")) {
            // The name is the whole rest of the line after the 14 characters of the keyword and
            // its blank, so the opening brace has to stand on a line of its own.
            current = Trim(line.substr(14));
            idl.interfaces[current].uuid = pendingUuid;
        } else if (line.starts_with("coclass ")) {
            idl.coclassName = Trim(line.substr(8));
            idl.coclassUuid = pendingUuid;
            // Without a current interface, member lines that follow are ignored instead of being
            // added to the last dispinterface.
            current.clear();
        } else if (line == "properties:") {
            // The flag outlives the interface it was set in; it changes only at the next section
            // label.
            properties = true;
        } else if (line == "methods:") {
            properties = false;
        } else if (std::regex_match(line, m, member) && !current.empty()) {
            IdlMember mem{m[1], m[2], m[3], m[4], properties, {}};
            // Empty for a property or for "()", in which case the loop below adds no parameters.
            const std::string list = m[5];
            std::stringstream items(list);
            std::string item;
            while (std::getline(items, item, ',')) {
                std::smatch p;
                const std::string t = Trim(item);
                // "short pg, long* dt" gives {"short", "pg"} and {"long*", "dt"}. A star written
                // next to the name, or a type without a name, doesn't match and fails the test
                // rather than dropping the parameter silently.
                if (std::regex_match(t, p, param))
                    mem.params.push_back({p[1], p[2]});
                else
                    ADD_FAILURE() << "unreadable parameter '" << t << "' in " << line;
            }
            idl.interfaces[current].members.push_back(mem);
        }
        if (line.starts_with("[") && line.find("id(") == std::string::npos) {
            // A new attribute block: its helpstring belongs to what follows.
            if (line.find("helpstring") == std::string::npos) pendingHelp.clear();
        }
    }
    return idl;
}

// BufRef and TextRef share one spelling, so the comparison can't tell them apart. The final "?"
// can't equal a parsed type, since the parameter pattern doesn't accept that character.
std::string IdlType(ArgType t) {
    switch (t) {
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

// ShortAsLong is declared as "long", just like Long; a mix-up of the two in the table would go
// unnoticed here.
std::string IdlResult(ResultType r) {
    switch (r) {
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

// Takes the 36 characters after the opening brace of a "{...}" GUID text. The results are compared
// as plain strings, so the hex digits must also agree in case with the library file.
std::string Unbraced(const char* guid) {
    return std::string(guid).substr(1, 36);
}

class TypeLibraryDescription : public ::testing::Test {
  protected:
    // The file is parsed once and the result is shared by the tests of this fixture, which own
    // nothing and must not rely on changing it.
    static void SetUpTestSuite() { idl_ = new Idl(Parse(ORX_IDL_PATH)); }
    static void TearDownTestSuite() { delete idl_; }
    static Idl* idl_;
};
Idl* TypeLibraryDescription::idl_ = nullptr;

TEST_F(TypeLibraryDescription, LibraryAndCoclassIdentifiers) {
    EXPECT_EQ(idl_->libraryName, kOrxLibName);
    EXPECT_EQ(idl_->libraryUuid, Unbraced(kOrxLibId));
    EXPECT_EQ(idl_->libraryVersion, "1.0");
    EXPECT_EQ(idl_->libraryHelp, kOrxLibHelp);
    EXPECT_EQ(idl_->coclassName, kOrxCoclassName);
    EXPECT_EQ(idl_->coclassUuid, Unbraced(kOrxCtrlClsid));
    // operator[] adds an empty entry for an interface that wasn't parsed, so a missing one shows
    // up as a uuid mismatch and not as a crash.
    EXPECT_EQ(idl_->interfaces["_DOrx"].uuid, Unbraced(kDOrxIid));
    EXPECT_EQ(idl_->interfaces["_DOrxEvents"].uuid, Unbraced(kDOrxEventsIid));
}

TEST_F(TypeLibraryDescription, DispatchInterfaceMatchesTheTable) {
    const auto& members = idl_->interfaces["_DOrx"].members;
    // Has to be fatal: the loop indexes both sequences up to kDispatchCount.
    ASSERT_EQ(members.size(), kDispatchCount);
    for (std::size_t i = 0; i < kDispatchCount; ++i) {
        const MemberDesc& d = kDispatchTable[i];
        const IdlMember& m = members[i];
        SCOPED_TRACE(d.name);
        EXPECT_EQ(m.name, d.name);
        // Ids are compared as written, so a number must be plain decimal without leading zeros,
        // and AboutBox must use its symbolic name.
        EXPECT_EQ(m.id, d.dispid == kDispidAboutBox ? "DISPID_ABOUTBOX" : std::to_string(d.dispid));
        EXPECT_EQ(m.property, d.kind == MemberKind::Property);
        EXPECT_EQ(m.result, IdlResult(d.result));
        ASSERT_EQ(m.params.size(), d.paramCount);
        for (std::size_t k = 0; k < d.paramCount; ++k) {
            EXPECT_EQ(m.params[k].type, IdlType(d.params[k].type)) << k;
            EXPECT_EQ(m.params[k].name, d.params[k].name) << k;
        }
    }
}

TEST_F(TypeLibraryDescription, EventInterfaceMatchesTheTable) {
    const auto& members = idl_->interfaces["_DOrxEvents"].members;
    // Fatal for the same reason as in the dispatch test; events are also paired by position, so
    // reordering either side breaks the match.
    ASSERT_EQ(members.size(), kEventCount);
    for (std::size_t i = 0; i < kEventCount; ++i) {
        const EventDesc& e = kEventTable[i];
        const IdlMember& m = members[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(m.name, e.name);
        EXPECT_EQ(m.id, std::to_string(e.dispid));
        EXPECT_EQ(m.result, "void");
        ASSERT_EQ(m.params.size(), e.paramCount);
        for (std::size_t k = 0; k < e.paramCount; ++k) {
            EXPECT_EQ(m.params[k].type, IdlType(e.params[k].type)) << k;
            EXPECT_EQ(m.params[k].name, e.params[k].name) << k;
        }
    }
}

// Hosts size the arrays they pass by reference from the type library: its
// help strings name the room the control writes at most.
TEST_F(TypeLibraryDescription, ArrayMembersStateTheRoomTheyWrite) {
    struct Case {
        const char* member;
        std::string room;
    };
    // The expected phrases are built from the constants, so changing a limit without updating the
    // help string fails the test.
    const Case kCases[] = {
        {"TempdtRequestCall", "array of " + std::to_string(orx::kTempdtValuesMax) + " shorts"},
        {"AbnormalDutCall", "array of " + std::to_string(kAbnormalDutCells) + " longs"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.member);
        const auto& members = idl_->interfaces["_DOrx"].members;
        const auto m = std::find_if(members.begin(), members.end(),
                                    [&](const IdlMember& x) { return x.name == c.member; });
        // Must stop here if the member is missing, because the next line dereferences the
        // iterator.
        ASSERT_NE(m, members.end());
        EXPECT_NE(m->help.find(c.room), std::string::npos) << m->help;
    }
}

// The table itself: ids in dispatch-map order, unique names, AboutBox last.
TEST(DispatchTable, IdsRunFromOneToThirtyThenAboutBox) {
    // The fixed indexes below, up to 30, depend on this exact count.
    ASSERT_EQ(kDispatchCount, 31u);
    for (std::size_t i = 0; i < 30; ++i)
        EXPECT_EQ(kDispatchTable[i].dispid, static_cast<int>(i + 1));
    EXPECT_EQ(kDispatchTable[30].dispid, kDispidAboutBox);
    // Starting k at i + 1 compares each pair once and no name with itself: 31 * 30 / 2 = 465
    // comparisons.
    for (std::size_t i = 0; i < kDispatchCount; ++i)
        for (std::size_t k = i + 1; k < kDispatchCount; ++k)
            EXPECT_FALSE(SameName(kDispatchTable[i].name, kDispatchTable[k].name));
    // Event ids run from 1 without gaps, so row 0 has id 1; unlike above, the number of events
    // isn't fixed.
    for (std::size_t i = 0; i < kEventCount; ++i)
        EXPECT_EQ(kEventTable[i].dispid, static_cast<int>(i + 1));
}

}  // namespace
