// families.h: the routines of the page families (access levels and
// passwords, sort assignment, device/tray/test-site, temperature and service
// pages) in the catalogue's hooks.
#pragma once

namespace orx {

// Plugs every page-family routine the panel owns into its record's hook.
// Safe to call more than once. Returns the number of routines that could not
// be plugged (0 when all were).
int PanelPlugFamilies() noexcept;

}  // namespace orx
