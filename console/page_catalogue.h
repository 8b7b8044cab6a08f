// page_catalogue.h: the shape of the catalogue the page browser needs and
// no member of the control tells: which pages exist, how long their tables
// are, and each parameter's limits and access level at load. Written at
// build time by orx-page-table-gen (console/page_table_gen.cpp).
#pragma once

#include <cstdint>
#include <span>

namespace orxconsole {

struct CataloguePage {
    std::int16_t page;        // page number
    std::int16_t group;       // PageGroup: 11, 12, 13 or 17
    std::int32_t level;       // entry level at load (0..7)
    std::uint16_t fields;     // field table entries (empty slots counted)
    std::uint16_t prmts;      // parameter table entries
    std::uint16_t keys;       // function-key list entries (entry 0 may be empty)
    std::uint32_t firstPrmt;  // the page's first row in CataloguePrmts()
};

struct CataloguePrmt {
    std::int32_t level;    // lowest access level that may change it, at load
    std::int32_t minimum;  // in the type's scaled unit; text: shortest length
    std::int32_t maximum;  // in the type's scaled unit; text: longest length
};

// Every page once, in directory order.
[[nodiscard]] std::span<const CataloguePage> CataloguePages();
[[nodiscard]] std::span<const CataloguePrmt> CataloguePrmts();
// The page's entry, or nullptr when the catalogue has no such page.
[[nodiscard]] const CataloguePage* CatalogueFind(std::int16_t page);

}  // namespace orxconsole
