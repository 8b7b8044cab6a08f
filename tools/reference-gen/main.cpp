// orx-reference-gen TEMPLATE [OUTPUT]: prints docs/reference.md from its
// template and the control's tables (to OUTPUT, else standard output).
//   orx-reference-gen docs/reference.md.in docs/reference.md
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/reference-gen/reference.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s TEMPLATE [OUTPUT]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    std::ostringstream templ;
    templ << in.rdbuf();
    const std::string text = orxref::ReferenceText(templ.str());
    if (text.empty()) {
        std::fprintf(stderr, "%s: %s lacks @SIGNATURES@, @MEMBERS@, @EVENTS@ or @PAGE_RESULTS@\n",
                     argv[0], argv[1]);
        return 1;
    }
    if (argc == 2) {
        std::cout << text;
        return std::cout ? 0 : 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    return out ? 0 : 1;
}
