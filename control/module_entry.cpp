// The module's own process-level wiring, its composition root, part of the
// ORX module only (the in-process tests link the control's objects and wire
// the pieces themselves):
//   - the simulated board is registered with the link under "sim" (the
//     default board) with the module's handler beside it: any host that
//     starts the link with ORX_BOARD unset or "sim" meets a live handler (it
//     announces itself and answers every request) without linking or
//     starting anything of ours;
//   - on Windows, the entry point tells the link when the module detaches, so
//     that nothing waits for a thread under the loader lock.
#include "link/link.h"
#include "sim/handler/handler_sim.h"

#include <sim_board.h>

namespace {

// Stops the link (and with it the handler) before the simulator's state goes:
// that state is made first, in the constructor, so it is destroyed after
// this object at process exit.
struct PlayHandlerOnSimulatedBoard {
    PlayHandlerOnSimulatedBoard() {
        (void)sim::HandlerRunning();
        (void)LinkRegisterBoard("sim", sim::SimBoardBackend(), &sim::HandlerStart,
                                &sim::HandlerStop);
    }
    PlayHandlerOnSimulatedBoard(const PlayHandlerOnSimulatedBoard&) = delete;
    PlayHandlerOnSimulatedBoard& operator=(const PlayHandlerOnSimulatedBoard&) = delete;
    // Waits for nothing on Windows (LinkModuleDetaching).
    ~PlayHandlerOnSimulatedBoard() { LinkShutdown(); }
};
const PlayHandlerOnSimulatedBoard playHandler;

}  // namespace

#ifdef _WIN32
// Runs before the module's static objects are destroyed (the C runtime calls
// DllMain first at DLL_PROCESS_DETACH).
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) LinkModuleDetaching();
    return TRUE;
}
#endif
