// fuzz_panel.h: the panel model put back to its load state in microseconds.
//
// PanelReset rebuilds the load state from the catalogue, which takes
// milliseconds: far longer than one input's run. A snapshot taken right after
// a PanelReset holds every word, member word and text the model shows (the
// records' words and texts, the stand-by records, the shared words, the kind
// names, the current pages and the access level); restoring it writes them
// back as they were.
#pragma once

namespace fuzz {

// Takes the snapshot (once per process; calls PanelReset first, with no
// password defaults loaded).
void PanelSnapshotTake();
// Writes the snapshot back and puts the text slots and the password slots
// back to load state.
void PanelSnapshotRestore();

}  // namespace fuzz
