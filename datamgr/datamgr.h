// datamgr.h: the data manager and its reports: file download and the
// device-kind table, the handler's remote parameter access, the operation
// data report and the statistics store, transfer preparation, test sites,
// I/O point lookups, the change marker and the page routines of this area.
//
// Dependencies point down: the control and the dialogue call in here; the
// data manager uses the panel model, the link and the notifications. Where a
// routine here must send a request of the dialogue's (the change marker), the
// dialogue plugs that request in when it installs its handlers.
#pragma once

namespace orx {

// Plugs every routine this area owns into its panel hook and installs its
// message handlers in the link's message table. Safe to call more than once.
// Returns the number of hooks or handlers that could not be installed (0 when
// all were).
int DatamgrInstall() noexcept;

}  // namespace orx
