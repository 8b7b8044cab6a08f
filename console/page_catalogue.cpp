// page_catalogue.cpp: the generated table behind page_catalogue.h.
#include "console/page_catalogue.h"

namespace orxconsole {
namespace {
#include "orx_page_table.inc"
}  // namespace

// Gives access to the page and parameter tables compiled in from orx_page_table.inc, whole or by
// page number.
std::span<const CataloguePage> CataloguePages() {
    return kCataloguePages;
}

std::span<const CataloguePrmt> CataloguePrmts() {
    return kCataloguePrmts;
}

const CataloguePage* CatalogueFind(std::int16_t page) {
    // The pointer leads into the constant table, so it stays valid.
    for (const CataloguePage& p : kCataloguePages)
        if (p.page == page) return &p;
    return nullptr;
}

}  // namespace orxconsole
