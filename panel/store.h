// The expanded model: storage built from the catalogue before first use.
//
// Internal to the panel model.
#pragma once

#include "panel/catalogue.h"
#include "panel/model.h"
#include "panel/panel.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace orx::detail {

struct ModelStore {
    std::array<PageEntry, kDirectoryEntries + 1> directory{};  // ends with an entry without record
    const PageRec* page1 = nullptr;                            // serves unknown pages
    PrmtRec standbyPrmt{};                                     // read past the end of a table
    PfldRec standbyField{};
};

// The model, built on first use (thread-safe).
const ModelStore& Model() noexcept;

// The record of a page that has its own entry, or nullptr.
const PageRec* FindOwnPage(std::int16_t page) noexcept;

// The routine a function-key entry holds until its area plugs one in: one
// that answers 0 for a key the catalogue says does nothing, one that answers
// kPanelNotBuilt for any other key; nullptr where the list has no entry
// (past its end, page 131's entry 0).
Routine CatalogueKey(std::int16_t page, int key) noexcept;
// True for the not-built answer CatalogueKey gives (a key not plugged yet).
bool KeyNotBuiltYet(Routine fn) noexcept;

// Common after-change routine of device parameters, and the password lock.
HookSlot& ChangeMarkerSlot() noexcept;
std::atomic<PasswordLockRoutine>& PasswordLockSlot() noexcept;

// Puts every value, text, limit, level and member word back to its load state.
void ApplyLoadState(const ModelStore& model) noexcept;

// Routines of this area plugged in when the model is built (config.cpp).
void PlugOwnRoutines(const ModelStore& model) noexcept;

// Kind name k's buffer (empty reference outside 0..19).
TextRef KindNameRef(int kind) noexcept;

// Text buffers of the model are copied in and out under this lock.
std::mutex& TextLock() noexcept;

}  // namespace orx::detail
