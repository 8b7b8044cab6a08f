// docs/reference.md is what the tables print, and names every member and
// event the type library declares, with the type library's signature.
#include "tools/reference-gen/reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "short PageSetCall(BSTR* buf, short* dtp, short pg, long hwnd)" for each
// member of the type library (its attributes may stand on the line before).
std::vector<std::string> IdlSignatures() {
    std::istringstream idl(Read(ORX_IDL_PATH));
    const std::regex member(
        R"(^\s*(?:\[id\([^)]*\)[^\]]*\])?\s*(void|short|long)\s+(\w+)\s*(\([^)]*\))?\s*;)");
    std::vector<std::string> out;
    std::string line;
    while (std::getline(idl, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, member)) continue;
        std::string params = m[3].str();
        params = std::regex_replace(params, std::regex(R"(\s+)"), " ");
        out.push_back(m[1].str() + " " + m[2].str() + params);
    }
    return out;
}

TEST(Reference, TheCheckedInFileIsWhatTheTablesPrint) {
    const std::string printed = orxref::ReferenceText(Read(ORX_REFERENCE_TEMPLATE));
    ASSERT_FALSE(printed.empty()) << "the template lacks a marker";
    EXPECT_TRUE(printed == Read(ORX_REFERENCE_PATH))
        << "docs/reference.md differs from what the tables print; print it again with\n"
           "  build/debug/bin/orx-reference-gen docs/reference.md.in docs/reference.md";
}

TEST(Reference, NamesEveryMemberAndEventOfTheTypeLibraryWithItsSignature) {
    const std::string reference = Read(ORX_REFERENCE_PATH);
    const std::vector<std::string> signatures = IdlSignatures();
    // 2 properties, 28 methods, AboutBox; 10 events.
    ASSERT_EQ(signatures.size(), 41u);
    for (const std::string& s : signatures) {
        SCOPED_TRACE(s);
        EXPECT_NE(reference.find("`" + s + "`"), std::string::npos);
    }
}

}  // namespace
