// gem.cpp: the Win32 console's GEM interface and its window.
#include "console/win32/gem.h"

#include "console/win32/form.h"
#include "gem/hosted/hosted_gem.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace orxconsole::win32 {
namespace {

constexpr wchar_t kGemClass[] = L"OrxConsoleGem";
constexpr UINT kRunMessage = WM_APP + 1;   // the model has work (HostedGem's post)
constexpr UINT kTakeMessage = WM_APP + 2;  // lines or terminal texts were kept
constexpr UINT_PTR kWorkTimer = 1;
constexpr std::size_t kLastLines = 200;

enum : int {
    kOffline = 200,
    kOnlineLocal,
    kOnlineRemote,
    kAcknowledge,
    kSend,
};

struct Gem {
    std::unique_ptr<gem::hosted::HostedGem> hosted;
    gem::hsms::ServerOptions options;
    HWND window = nullptr;
    HWND state = nullptr;
    HWND switches[3] = {};
    HWND terminal = nullptr;
    HWND acknowledge = nullptr;
    HWND text = nullptr;
    HWND last = nullptr;
    HWND result = nullptr;
    std::mutex lock;
    std::vector<std::string> lines;  // behind lock
    std::vector<std::string> texts;  // behind lock
    std::deque<std::string> shownLines;
    std::vector<std::string> shownTexts;
    int unacknowledged = 0;
};
Gem* gGem = nullptr;

void SetText(HWND window, const std::string& text) {
    SetWindowTextW(window, Wide(text).c_str());
}

std::string Joined(const auto& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

void Keep(std::vector<std::string> Gem::*list, std::string line) {
    Gem* g = gGem;
    if (g == nullptr) return;
    {
        const std::lock_guard<std::mutex> hold(g->lock);
        (g->*list).push_back(std::move(line));
    }
    PostMessageW(g->window, kTakeMessage, 0, 0);
}

void Update() {
    Gem& g = *gGem;
    SetText(g.state,
            "HSMS " + GemEndpoint() +
                (g.hosted->Hsms().IsSelected() ? ", host selected" : ", no host selected") +
                "\r\n" + GemStateLine());
    const gem::ControlState c = g.hosted->Model().Control();
    const int on = c == gem::ControlState::EquipmentOffline ? 0
                   : c == gem::ControlState::OnlineLocal    ? 1
                                                            : 2;
    for (int i = 0; i < 3; ++i)
        SendMessageW(g.switches[i], BM_SETCHECK, i == on ? BST_CHECKED : BST_UNCHECKED, 0);
    SetText(g.terminal, Joined(g.shownTexts));
    EnableWindow(g.acknowledge, g.unacknowledged > 0);
    SetText(g.last, Joined(g.shownLines));
    SendMessageW(g.last, EM_LINESCROLL, 0, static_cast<LPARAM>(g.shownLines.size()));
}

void Take() {
    Gem& g = *gGem;
    std::vector<std::string> lines;
    std::vector<std::string> texts;
    {
        const std::lock_guard<std::mutex> hold(g.lock);
        lines.swap(g.lines);
        texts.swap(g.texts);
    }
    for (std::string& l : lines) {
        g.shownLines.push_back(std::move(l));
        if (g.shownLines.size() > kLastLines) g.shownLines.pop_front();
    }
    for (std::string& t : texts) {
        g.shownTexts.push_back(std::move(t));
        ++g.unacknowledged;
    }
    Update();
}

void Switch(int id) {
    gem::Equipment& model = gGem->hosted->Model();
    gem::SwitchResult r = gem::SwitchResult::Ok;
    if (id == kOffline) {
        r = model.OperatorSwitch("offline");
    } else {
        r = model.OperatorSwitch(id == kOnlineLocal ? "local" : "remote");
        if (model.Control() == gem::ControlState::EquipmentOffline)
            r = model.OperatorSwitch("online");
    }
    const std::string state = gem::ControlStateName(model.Control());
    SetText(gGem->result, r == gem::SwitchResult::Ok ? "control state " + state
                                                     : "not in this state (" + state + ")");
    Update();
}

void OnCommand(int id) {
    Gem& g = *gGem;
    switch (id) {
        case kOffline:
        case kOnlineLocal:
        case kOnlineRemote:
            Switch(id);
            return;
        case kAcknowledge:
            if (g.unacknowledged > 0) {
                g.unacknowledged = 0;
                g.hosted->Model().OnMessageRecognized();
                SetText(g.result, "recognised (MessageRecognition)");
            }
            Update();
            return;
        case kSend: {
            std::array<wchar_t, 1024> text{};
            GetWindowTextW(g.text, text.data(), static_cast<int>(text.size()));
            const std::string t = Utf8(text.data());
            if (t.empty()) return;
            const bool sent = g.hosted->Model().SendTerminal(t);
            SetText(g.result,
                    sent ? "sent to the host (S10F1)" : "not sent: the host is not communicating");
            if (sent) SetWindowTextW(g.text, L"");
            return;
        }
        default:
            return;
    }
}

LRESULT CALLBACK GemProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case kRunMessage:
            if (gGem != nullptr) gGem->hosted->RunWork();
            return 0;
        case kTakeMessage:
            if (gGem != nullptr) Take();
            return 0;
        case WM_TIMER:
            if (wParam == kWorkTimer) {
                KillTimer(window, kWorkTimer);
                if (gGem != nullptr) gGem->hosted->RunWork();
            }
            return 0;
        case WM_COMMAND:
            if (gGem != nullptr && HIWORD(wParam) == BN_CLICKED) OnCommand(LOWORD(wParam));
            return 0;
        case WM_CLOSE:
            ShowWindow(window, SW_HIDE);  // the form ends it
            return 0;
        default:
            return DefWindowProcW(window, msg, wParam, lParam);
    }
}

HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h,
           int id = 0) {
    HWND child = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                 gGem->window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(TheForm().font), TRUE);
    return child;
}

bool BuildWindow() {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = GemProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    cls.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    cls.lpszClassName = kGemClass;
    RegisterClassExW(&cls);
    Gem& g = *gGem;
    g.window = CreateWindowExW(
        0, kGemClass, L"OrxConsole - GEM", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
        CW_USEDEFAULT, 540, 470, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (g.window == nullptr) return false;
    g.state = Child(L"STATIC", L"", SS_LEFT, 10, 8, 510, 30);
    const wchar_t* names[] = {L"OFFLINE", L"ONLINE LOCAL", L"ONLINE REMOTE"};
    for (int i = 0; i < 3; ++i)
        g.switches[i] = Child(L"BUTTON", names[i], BS_AUTORADIOBUTTON | BS_PUSHLIKE | WS_TABSTOP,
                              10 + i * 170, 44, 160, 26, kOffline + i);
    Child(L"STATIC", L"Terminal texts from the host:", SS_LEFT, 10, 78, 300, 16);
    g.terminal =
        Child(L"EDIT", L"", ES_MULTILINE | ES_READONLY | WS_BORDER | WS_VSCROLL, 10, 96, 510, 90);
    g.acknowledge = Child(L"BUTTON", L"Acknowledge", BS_PUSHBUTTON | WS_TABSTOP, 420, 192, 100, 24,
                          kAcknowledge);
    g.text = Child(L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 10, 224, 400, 22);
    Child(L"BUTTON", L"Send (S10F1)", BS_PUSHBUTTON | WS_TABSTOP, 420, 223, 100, 24, kSend);
    Child(L"STATIC", L"Last messages:", SS_LEFT, 10, 254, 300, 16);
    g.last =
        Child(L"EDIT", L"", ES_MULTILINE | ES_READONLY | WS_BORDER | WS_VSCROLL, 10, 272, 510, 130);
    g.result = Child(L"STATIC", L"", SS_LEFT, 10, 408, 510, 18);
    return true;
}

class Trace final : public gem::hsms::Log {
  public:
    void Note(const std::string& text) override { Keep(&Gem::lines, "hsms: " + text); }
    void Warn(const std::string& text) override {
        std::fprintf(stderr, "OrxConsole: gem: %s\n", text.c_str());
        Keep(&Gem::lines, "hsms: " + text);
    }
    void Data(bool fromHost, const gem::hsms::Header& header, std::span<const std::uint8_t> text,
              const std::string& note) override {
        std::string line = std::string(fromHost ? "host -> equipment" : "equipment -> host") +
                           " S" + std::to_string(header.Stream()) + "F" +
                           std::to_string(header.Function()) + (header.WBit() ? " W" : "") + "  " +
                           std::to_string(text.size()) + " bytes";
        if (!note.empty()) line += "  " + note;
        Keep(&Gem::lines, std::move(line));
    }
};
Trace gTrace;

}  // namespace

bool StartGem(const std::string& endpoint, gem::state::Store* store) {
    auto g = std::make_unique<Gem>();
    std::string why;
    if (gem::hsms::ParseTcpEndpoint(endpoint, g->options.host, g->options.port, &why) != 0) {
        ShowError("--gem: " + why);
        return false;
    }
    gGem = g.release();
    if (!BuildWindow()) {
        ShowError("--gem: the GEM window cannot be made");
        StopGem();
        return false;
    }
    gem::hosted::Setup setup;
    setup.server = gGem->options;
    setup.log = &gTrace;
    setup.store = store;
    setup.hooks.terminal = [](int tid, std::string_view text) {
        std::string line = "[";
        line.append(std::to_string(tid)).append("] ").append(text);
        Keep(&Gem::texts, std::move(line));
    };
    setup.hooks.trace = [](std::string_view line) {
        Keep(&Gem::lines, "gem: " + std::string(line));
    };
    gem::hosted::Loop loop;
    HWND window = gGem->window;
    loop.post = [window] { PostMessageW(window, kRunMessage, 0, 0); };
    loop.arm = [window](std::int64_t ms) {
        if (ms < 0)
            KillTimer(window, kWorkTimer);
        else
            SetTimer(window, kWorkTimer, static_cast<UINT>(std::min<std::int64_t>(ms, 86400000)),
                     nullptr);
    };
    gGem->hosted = std::make_unique<gem::hosted::HostedGem>(TheForm().control, setup, loop);
    if (gGem->hosted->Start(&why) != 0) {
        ShowError("--gem: HSMS on " + endpoint + ": " + why);
        StopGem();
        return false;
    }
    std::fprintf(stderr, "OrxConsole: serving GEM over HSMS, %s\n", GemEndpoint().c_str());
    std::fflush(stderr);
    Update();
    ShowWindow(gGem->window, SW_SHOWNOACTIVATE);
    return true;
}

void StopGem() {
    Gem* g = gGem;
    if (g == nullptr) return;
    if (g->hosted) g->hosted->Stop();  // no wake, line or text comes after
    gGem = nullptr;
    if (g->window != nullptr) DestroyWindow(g->window);
    delete g;
}

bool GemServing() {
    return gGem != nullptr && gGem->hosted && gGem->hosted->Serving();
}

void OnGemEvent(const orxhost::Event& event) {
    if (GemServing()) gGem->hosted->Model().OnControlEvent(event.id, event.values);
}

std::string GemStateLine() {
    if (!GemServing()) return "not served";
    gem::Equipment& model = gGem->hosted->Model();
    const gem::Equipment::SpoolState spool = model.Spool();
    std::string line = gem::CommStateName(model.Comm());
    line.append(", ").append(gem::ControlStateName(model.Control())).append(", spooling ");
    line.append(spool.active ? "active" : spool.enabled ? "inactive" : "disabled");
    line.append(", ").append(std::to_string(spool.count)).append(" spooled (");
    line.append(std::to_string(spool.total)).append(" in all)");
    return line;
}

HWND GemWindow() {
    return gGem != nullptr ? gGem->window : nullptr;
}

std::string GemEndpoint() {
    if (gGem == nullptr) return {};
    const gem::hsms::ServerOptions& o = gGem->options;
    const bool v6 = o.host.find(':') != std::string::npos;
    return std::string("passive tcp:") + (v6 ? "[" : "") + o.host + (v6 ? "]" : "") + ":" +
           std::to_string(gGem->hosted ? gGem->hosted->Port() : o.port) + ", device " +
           std::to_string(o.settings.deviceId);
}

}  // namespace orxconsole::win32
