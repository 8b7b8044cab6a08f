// control.cpp: the Win32 console's control, hosted through the one host of
// the control: created by its ProgID from the registry (regsvr32 ORX.ocx
// first), sited and activated in place at its place on the form; its events
// come through its connection point for the event interface its class
// information names.
#include "console/win32/form.h"
#include "console/win32/gem.h"

#include "console/layout/form_logic.h"

namespace orxconsole::win32 {
namespace {

// Each event writes the decimal text of its arguments into the edits the
// shared event table names for it.
void OnEvent(const orxhost::Event& event) {
    OnGemEvent(event);
    const EventEdits* row = FindEventEdits(event.id);
    if (row == nullptr) return;
    Form& form = TheForm();
    for (std::size_t i = 0; i < event.values.size() && i < row->edits.size(); ++i) {
        const auto found = form.edits.find(row->edits[i]);
        if (found != form.edits.end())
            SetWindowTextW(found->second, Wide(NumberText(event.values[i])).c_str());
    }
}

}  // namespace

HRESULT CreateControl() {
    Form& form = TheForm();
    form.control.OnEvent(&OnEvent);
    orxhost::Placement at;
    at.parent = form.window;
    at.place = RECT{kOrxRect.x, kOrxRect.y, kOrxRect.x + kOrxRect.w, kOrxRect.y + kOrxRect.h};
    at.hostName = L"OrxConsole";
    // The control is invisible while the form runs: nothing to arrange here.
    return form.control.Create(orxhost::kOrxProgId, at);
}

bool StartLink() {
    Form& form = TheForm();
    std::int32_t handle = 0;
    HRESULT hr = form.control.Call("Handle", {}, &handle);
    if (FAILED(hr) || handle == 0) {
        ShowError("--link: the control has no window (Handle: " +
                  (FAILED(hr) ? orxhost::HresultText(hr) : std::string("0")) + ")");
        return false;
    }
    hr = form.control.Call("DtmgrInitCall", {orxhost::I4(handle)});
    if (FAILED(hr)) {
        ShowError("--link: DtmgrInitCall failed: " + orxhost::HresultText(hr));
        return false;
    }
    return true;
}

void StopAndRelease() {
    StopGem();
    TheForm().control.Destroy();
}

}  // namespace orxconsole::win32
