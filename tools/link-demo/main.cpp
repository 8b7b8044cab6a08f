// orx-link-demo: runs the link against the simulated board for a few seconds.
//
// The main thread owns the link window (its window procedure prints every
// notification and link-status message) and makes one request; a machine
// thread plays the handler's controller: it raises link status 1, sends an
// identification message, answers the request and finally reports the link
// down. Block headers are printed as they pass in either direction.
//
// Exit status 0 when every step was seen, 1 otherwise, 2 wrong arguments.
#include "host/control_host.h"
#include "link/link.h"

#include <sim_board.h>

#include <sim_board.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

// This program's composition root: the simulated board is the link's "sim",
// with no peer (the handler, where one plays, is started here).
inline const int kSimulatedBoardRegistered =
    LinkRegisterBoard("sim", sim::SimBoardBackend(), nullptr, nullptr);

namespace {

// The codes form two exchanges, each reply's function one above its request's: the machine starts
// 65/66, the host starts 101/102. OnIdentify and OnReply are installed for the two codes that
// travel to the host.
constexpr std::uint16_t kIdentify = MessageCode(1, 65);
constexpr std::uint16_t kIdentifyAck = MessageCode(1, 66);
constexpr std::uint16_t kRequest = MessageCode(2, 101);
constexpr std::uint16_t kReply = MessageCode(2, 102);

// Keeps output lines whole: the main thread, the link thread and the machine thread all print
// through Say.
std::mutex printLock;

void Say(const char* who, const std::string& text) {
    std::lock_guard lock(printLock);
    std::printf("%-8s %s\n", who, text.c_str());
    std::fflush(stdout);
}

// Reads the length byte and the ten header bytes after it, whatever the block's length. The top
// bit of b[3] is the wait bit and is masked off the stream number: b[3] = 0x81 with b[4] = 0x41
// prints as "S1F65 W".
std::string Header(const Block& b) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "L=%3u | %02X %02X | %02X %02X | %02X %02X | %02X %02X | %02X %02X  S%uF%u%s",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[3] & 0x7F,
                  b[4], (b[3] & 0x80) != 0 ? " W" : "");
    return text;
}

// The machine's blocks, laid out as the board carries them.
Block MachineBlock(std::uint16_t codeWithWait, std::uint16_t transaction, const std::uint8_t* data,
                   int size) {
    // Header bytes not set below stay zero. The data has to fit in one block, since size is not
    // tested here.
    Block b{};
    // Counts header and data, but neither this byte nor the checksum: 3 data bytes give 13, with
    // the data in b[11] to b[13] and the checksum in b[14] and b[15].
    const int length = kBlockHeaderLength + size;
    b[0] = static_cast<std::uint8_t>(length);
    b[3] = static_cast<std::uint8_t>(codeWithWait >> 8);
    b[4] = static_cast<std::uint8_t>(codeWithWait);
    b[5] = 0x80;  // end bit, block 1
    b[6] = 0x01;
    b[9] = static_cast<std::uint8_t>(transaction >> 8);
    b[10] = static_cast<std::uint8_t>(transaction);
    for (int i = 0; i < size; ++i) b[11 + i] = data[i];
    // The sum starts at b[1], leaving out the length byte, and is stored high byte first.
    const std::uint16_t sum =
        BlockChecksum(std::span(b).subspan(1, static_cast<std::size_t>(length)));
    b[length + 1] = static_cast<std::uint8_t>(sum >> 8);
    b[length + 2] = static_cast<std::uint8_t>(sum);
    return b;
}

// ---- host side: message handlers (link thread) and the window procedure ----
std::uint16_t OnIdentify(Block& block, MessageDesc& desc, std::uint16_t, HWND window) {
    Say("host", "got      " + Header(block));
    // One past the last data byte: b[0] counts from b[1], hence the + 1. It bounds the item reads
    // below, so the checksum is not taken for an item.
    const std::uint8_t* end = block.data() + block[0] + 1;
    const ItemView list = ItemGet(block.data() + 11, end);
    const std::uint8_t* at = list.next;
    for (std::uint32_t i = 0; list.valid && i < list.count; ++i) {
        const ItemView item = ItemGet(at, end);
        char text[32];
        // A text of 32 characters or more, or an item that is not valid, is shown as empty; 31 is
        // the longest that leaves room for the terminating zero.
        ItemGetText(item.valid && item.count < sizeof text ? item.count : 0, item.data, text);
        Say("host",
            std::string("  identification text ") + std::to_string(i + 1) + ": \"" + text + "\"");
        at = item.next;
    }
    // Marks the link as up; main holds its request back until it sees this.
    linkDown.store(0);
    std::array<std::uint8_t, 8> reply{};
    int size = 0;
    const std::uint8_t ack = 0;
    ItemPut(&ack, ItemFormatCount(kItemB, 1), reply.data(), size);
    // The descriptor of the received message is reused for the answer, so the fields not set here
    // carry over.
    desc.code = kIdentifyAck;
    desc.systemHigh = 0;
    // Posted, not sent, so the link thread does not wait for the window. DemoProc prints this code
    // but does not count it in statusSeen.
    PostMessageA(window, kMsgNotify, kIdentify, 0);
    return LinkSendMessage(reply.data(), desc, size);
}

std::uint16_t OnReply(Block& block, MessageDesc& desc, std::uint16_t, HWND window) {
    Say("host", "got      " + Header(block));
    // Releases the flag main claimed before sending the request.
    BoardClearFlag(kFlagHostRequest);
    // Without the wait bit the value equals kReply, the code main passes to LinkWaitReply.
    PostMessageA(window, kMsgLinkStatus, desc.code & ~kWaitBit, 0);
    return 0;
}

std::atomic<int> statusSeen{0};      // link-status notifications seen by the window
std::atomic<int> statusMessages{0};  // 1125 messages that reached it (no wait active)

LRESULT CALLBACK DemoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kMsgNotify) {
        Say("window",
            "notification " + std::to_string(wParam) + " (value " + std::to_string(lParam) + ")");
        // Only these link-status values count towards the two that main waits for.
        if (wParam == 1 || wParam == 2 || wParam == 4 || wParam == 5) ++statusSeen;
        return 0;
    }
    if (msg == kMsgLinkStatus) {
        Say("window", "link status message " + std::to_string(wParam) + " (no wait active)");
        ++statusMessages;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// ---- machine side -------------------------------------------------------------
std::atomic<bool> machineDone{false};
// Blocks the machine received from the host; 2 when both the acknowledgement and the request came.
std::atomic<int> machineSteps{0};

// Runs on its own thread. A block that does not come in time only leaves machineSteps short: the
// thread still reports the link down and sets machineDone, so main can finish.
void Machine() {
    // The link thread resets the board (clearing its flags) as it begins.
    for (int i = 0; i < 2000 && sim::BoardResetCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Say("machine", "raises link status flag 0x0002");
    // Raised after the reset, which would otherwise wipe it out. Without a reset the loop above
    // gives up after 2000 sleeps of 1 ms.
    sim::MachineRaiseFlags(0x0002);

    std::array<std::uint8_t, 64> items{};
    int size = 0;
    // The 4 has to match the number of texts in the loop. With two-byte item headers the list
    // takes 2 + 7 + 6 + 6 + 5 = 26 of the 64 bytes.
    std::uint8_t* out = ItemPutHeader(items.data(), kItemList, 4, size);
    for (const char* text : {"12345", "3.03", "2.02", "C01"}) {
        out = ItemPut(text,
                      ItemFormatCount(
                          kItemA, static_cast<std::uint32_t>(std::char_traits<char>::length(text))),
                      out, size);
    }
    const Block identify = MachineBlock(kIdentify | kWaitBit, 1, items.data(), size);
    Say("machine", "sends    " + Header(identify));
    sim::MachineQueueBlock(identify);

    if (const auto ack = sim::MachineTakeBlock(2000)) {
        Say("machine", "got      " + Header(*ack));
        ++machineSteps;
    }
    if (const auto request = sim::MachineTakeBlock(3000)) {
        Say("machine", "got      " + Header(*request));
        // One binary item written out by hand: format byte, length 1, value 0.
        const std::uint8_t ack[] = {0x21, 0x01, 0x00};
        // The request's own transaction number goes back in the reply, joined from its high and
        // low bytes.
        const Block reply =
            MachineBlock(kReply, static_cast<std::uint16_t>((*request)[9] << 8 | (*request)[10]),
                         ack, sizeof ack);
        Say("machine", "sends    " + Header(reply));
        sim::MachineQueueBlock(reply);
        ++machineSteps;
    }
    // Leaves the host time to take the reply, since the link status raised next would end a wait
    // still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Say("machine", "raises link status flag 0x0010 (link down)");
    sim::MachineRaiseFlags(0x0010);
    machineDone = true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(
            "Usage: orx-link-demo\n"
            "Runs the link against the simulated board for a few seconds and prints the\n"
            "blocks and notifications as they pass; takes no arguments.\n"
            "\n"
            "Exit codes: 0 every step was seen, 1 a step was missing, 2 wrong arguments.\n"
            "\n"
            "Options:\n"
            "  -h, --help  print this help\n");
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr,
                     "orx-link-demo: unexpected argument \"%s\"; it takes none but --help\n",
                     argv[1]);
        return 2;
    }
    setenv("ORX_BOARD", "sim", 1);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DemoProc;
    wc.lpszClassName = "OrxLinkDemo";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "OrxLinkDemo", "link demo", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "orx-link-demo: no window\n");
        return 1;
    }
    LinkInstallHandler(kIdentify, OnIdentify);
    LinkInstallHandler(kReply, OnReply);

    Say("host", "starts the link on the simulated board");
    LinkStart(window);
    std::thread machine(Machine);

    // A link status ends any reply wait: let link status 1 pass before the
    // request goes out.
    bool ok =
        orxhost::PumpUntil([] { return linkDown.load() == 0 && statusMessages.load() >= 1; }, 3000);
    if (ok) {
        Say("host", "link up; requests S2F101");
        std::array<std::uint8_t, 8> items{};
        int size = 0;
        const std::uint16_t page = 101;
        ItemPut(&page, ItemFormatCount(kItemU2, 1), items.data(), size);
        ok = BoardClaimFlag(kFlagHostRequest, 0x0108) == 0 &&
             LinkSendMessage(items.data(), MessageDesc{0, kRequest, 0}, size) == 0;
        const std::uint16_t waited = ok ? LinkWaitReply(window, kReply, 5000) : 1;
        Say("host", std::string("reply wait: ") + (waited == 0 ? "reply arrived" : "no reply"));
        ok = ok && waited == 0;
    }
    ok =
        orxhost::PumpUntil([] { return machineDone.load() && statusSeen.load() >= 2; }, 3000) && ok;
    machine.join();

    LinkStart(nullptr);
    LinkShutdown();
    DestroyWindow(window);
    ok = ok && machineSteps.load() == 2 && linkDown.load() == 1;
    Say("host", ok ? "link stopped; every step seen" : "link stopped; a step was missing");
    return ok ? 0 : 1;
}
