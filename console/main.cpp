// main.cpp: OrxConsole, the test console that hosts the ORX control.
//
//   OrxConsole [--link [--reports]] [--gem ENDPOINT [--state FILE]] [--trace]
//              [--log] [--tour DIR [--until EDIT=TEXT] [--tour-gem-wait SECONDS]]
//
// --link      starts the control's link (DtmgrInitCall with the control's
//             window) against the board that ORX_BOARD names; with the
//             simulated board (ORX_BOARD unset or "sim") the in-process
//             handler simulator plays the handler.
// --reports   with --link on the simulated board: once the handler has
//             announced itself, the simulator sends one of each handler
//             report (start, stop, lot end, temperature alarm, display,
//             alarm, abnormal devices, statistics notice, page change),
//             each after the previous one's event
//             has been fired, so every event's edit shows its values.
//             Anywhere else it is ignored with a message.
// --trace     shows the control's message trace live in a window of its
//             own (Ctrl+T on the form shows and hides it). The trace goes to
//             the file ORX_TRACE names; when it names none, the console
//             names one in the temporary folder (and says which).
// --log       opens the event log window (Ctrl+L) at the start. The windows
//             opened at the start are placed beside the form, not on it:
//             the event log below it, the trace window to their right.
// --tour DIR  presses every button, prints what each edit shows, saves a
//             picture of each sheet as DIR/sheet-N.png (and of the trace
//             window as DIR/trace.png) and quits. With --reports the reports
//             are sent first.
// --gem ENDPOINT
//             serves GEM over HSMS-SS (passive, ENDPOINT tcp:HOST:PORT, port 0
//             picks a free one) from the console's own control, whose link
//             it starts (as --link): the operator and the factory's host
//             share the handler. The GEM window (Ctrl+G) shows the states,
//             the operator's switch, the host's terminal texts and the last
//             messages; stderr names the endpoint served. With --tour the
//             GEM window is pictured as DIR/gem.png.
// --state FILE
//             with --gem: the GEM state kept across restarts (what a host set
//             up, the operator's switch, the spool), as orx-gem's --state:
//             an SQLite file readable by its owner only, one per interface,
//             by default gem-console-state.db in the user's data folder
//             ($XDG_DATA_HOME/orx, else ~/.local/share/orx), beside and
//             apart from orx-gem's gem-state.db. A file that is refused is
//             left as it is (exit 4).
// --until EDIT=TEXT
//             with --tour: before pressing the buttons, waits (at most 30 s)
//             until the edit EDIT shows TEXT, e.g. the last event of a
//             scripted session.
// --tour-gem-wait SECONDS
//             with --tour and --gem: before the GEM window is pictured, waits
//             at most SECONDS (0..300) for a GEM host that is selected and
//             communicating and has sent a terminal text (S10F3) the operator
//             has not acknowledged: the host's sign that it has done what it
//             wants pictured (tests/gem_interop/run_console.sh). None in time
//             makes the exit code 1.
//
// While the link's board is away (link status 4, Dtmgr 4, 4, 4, 4, 0) the
// window's title says that the console waits for the board, until the
// handler announces itself (Dtmgr 0, 0, 322, ...).
//
// Installed, the console registers the module installed beside it when the
// class registry has no ORX or names a module file that is gone.
//
// Exit codes: 0 normal end, 1 a tour picture could not be written, the link
// could not be started, or a report's event, --until's text or
// --tour-gem-wait's host did not come in time, 2 wrong arguments (one line
// says which), 3 the control could not be created, 4 the GEM state file is
// refused (not a regular file, not such a state, of a newer schema, held by
// another interface) or cannot be opened.
#include "console/console_windows.h"
#include "console/dialog_renderer.h"
#include "console/event_log_window.h"
#include "console/form_main.h"
#include "console/gem_model.h"
#include "console/module_registration.h"
#include "console/tour.h"
#include "console/trace_view.h"

#include <objbase.h>
#include <orxcom.h>
#include <portio_common.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef ORX_CONSOLE_HANDLER_SIM
#include "sim/handler/handler_parameters.h"
#include "sim/handler/handler_sim.h"
#include "sim/handler/handler_transfer.h"
#endif

namespace {

using orxconsole::TfrmOCXMain;

constexpr int kExitLinkFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoControl = 3;
constexpr int kExitStateRefused = gem::state::kExitStateRefused;
// Real time the tour (and --reports) gives the handler's announcement after
// the link starts.
constexpr int kTourLinkWaitMs = 3000;
// Real time each report of --reports gives its event. The link takes one
// block per 3 ms poll; this bound only keeps a lost event from hanging the
// console.
constexpr int kReportEventMs = 2000;
// Real time --until gives its edit.
constexpr int kUntilMs = 30000;
// The most real time --tour-gem-wait may give the GEM host.
constexpr int kGemHostWaitMaxSeconds = 300;

bool Headless() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void Report(const QString& text, bool messageBox) {
    std::fprintf(stderr, "OrxConsole: %s\n", qPrintable(text));
    if (messageBox) QMessageBox::critical(nullptr, QStringLiteral("OrxConsole"), text);
}

QString NotCreatedText(HRESULT hr) {
    std::array<char, 4096> dir{};
    const bool named = !qEnvironmentVariableIsEmpty("ORX_COM_REGISTRY");
    QString where;
    if (OrxComRegistryDir(dir.data(), dir.size()) < 0)
        where = named ? QStringLiteral("none (ORX_COM_REGISTRY must be an absolute path)")
                      : QStringLiteral("none (no home folder; set ORX_COM_REGISTRY)");
    else
        where = QString::fromLocal8Bit(dir.data()) +
                (named ? QStringLiteral(" (from ORX_COM_REGISTRY)") : QString());
    return QStringLiteral(
               "The ORX control (ORX.OrxCtrl.1, class %1) could not be created: %2.\n"
               "Class registry: %3.\n"
               "Register the control first: orx-regsvr /path/to/ORX.so "
               "(scripts/console.sh does this for the build tree).")
        .arg(QStringLiteral("{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}"), Orxlib_tlb::HresultText(hr),
             where);
}

bool SimulatedBoard() {
    const char* board = std::getenv("ORX_BOARD");
    return board == nullptr || *board == '\0' || std::strcmp(board, "sim") == 0;
}

// Starts the link on the control's window. On the simulated board the
// module plays the handler itself: it answers the link's board reset with
// its announcement.
bool StartLink(TfrmOCXMain& form) {
    const auto handle = form.Orx->Call("Handle");
    if (!handle.ok() || handle.value == 0) {
        Report(QStringLiteral("--link: the control has no window (Handle: %1)")
                   .arg(handle.ok() ? QStringLiteral("0") : Orxlib_tlb::HresultText(handle.hr)),
               false);
        return false;
    }
    const HRESULT hr = form.Orx->Call("DtmgrInitCall", {Orxlib_tlb::I4(handle.value)}).hr;
    if (FAILED(hr)) {
        Report(QStringLiteral("--link: DtmgrInitCall failed: %1").arg(Orxlib_tlb::HresultText(hr)),
               false);
        return false;
    }
    // A link that starts makes its board the active one (the platform layer
    // is shared with the control); the control has said why it did not.
    if (PortActive() == nullptr) {
        Report(QStringLiteral("--link: the link did not start"), false);
        return false;
    }
    return true;
}

// The window title says while the board is away that the console waits for
// it; the handler's announcement clears it.
void ShowBoardWait(TfrmOCXMain& form) {
    const QString title = form.windowTitle();
    QObject::connect(
        form.Orx, &Orxlib_tlb::TOrx::OrxEvent, &form,
        [&form, title](int id, const QList<qint32>& v) {
            if (id != kEventDtmgr) return;
            const qint32 typ = v[0], kind = v[1], num = v[2], dt = v[3];
            if (typ == 4 && kind == 4 && num == 4 && dt == 4) {
                form.setWindowTitle(title + QStringLiteral(" - waiting for the board"));
                std::fprintf(stderr, "OrxConsole: waiting for the board\n");
            } else if (typ == 0 && kind == 0 && num == 322) {
                form.setWindowTitle(title);
            }
        });
}

#ifdef ORX_CONSOLE_HANDLER_SIM
// The reports of --reports, in the order they are sent, with values that
// differ within each event so every argument can be told apart. The display
// report names the numeric field 4 of the top page (typ 2 sets it); the alarm
// code 0x85020010 is kind -123, unit 2, number 16; the abnormal-device report
// names two devices and fires Fstop with 0; the statistics notice fills the
// Sttdt edits and the handler's page change Pgset.
constexpr std::array<std::int16_t, 7> kAbnormalDevices{2, 1, 2, 3, 4, 5, 6};

constexpr orxconsole::ReportStep kReports[] = {
    {"start", [] { sim::HandlerReportStart(1); }, "Start", "1"},
    {"stop", [] { sim::HandlerReportStop(2); }, "Stop", "2"},
    {"lot end", [] { sim::HandlerReportLotend(3, 100, 120); }, "Lotend3", "120"},
    {"temperature alarm", [] { sim::HandlerReportTmpalm(4); }, "Tmpalm", "4"},
    {"display", [] { sim::HandlerReportDisplay(2, 0, 4, 1, 125, 6); }, "Display_6", "6"},
    {"alarm", [] { sim::HandlerReportAlarm({}, 0x85020010u, 9, 10); }, "Alarm_5", "10"},
    {"abnormal-device", [] { sim::HandlerReportAbnormal(kAbnormalDevices); }, "Fstop", "0"},
    // Kind 3, number 7, lot data 200; acmd packs 7 and 3 as 7 * 65536 + 3.
    {"statistics notice", [] { sim::HandlerReportSttdt(3, 7, 100, 200); }, "Sttdt4", "458755"},
    // Last: the page change leaves the panel on page 100.
    {"page change", [] { sim::HandlerChangePage(100); }, "Pgset", "100"},
};

// Waits for the handler's announcement, then sends the reports.
int SendReports(TfrmOCXMain& form) {
    if (!orxhost::PumpUntil([&] { return orxconsole::LinkAnnounced(form); }, kTourLinkWaitMs)) {
        Report(QStringLiteral("--reports: the handler did not announce itself within %1 ms; "
                              "no reports sent")
                   .arg(kTourLinkWaitMs),
               false);
        return kExitLinkFailed;
    }
    return orxconsole::SendReports(form, kReports, kReportEventMs);
}
#endif

// The trace file of --trace: the one ORX_TRACE names, else a new one in the
// temporary folder, which ORX_TRACE then names for the control.
QString TracePath() {
    QString path = qEnvironmentVariable("ORX_TRACE");
    if (!path.isEmpty()) return path;
    path = QDir::temp().filePath(
        QStringLiteral("orx-trace-%1.sml").arg(QCoreApplication::applicationPid()));
    QFile::remove(path);
    qputenv("ORX_TRACE", QFile::encodeName(path));
    std::fprintf(stderr, "OrxConsole: the control's trace goes to %s\n", qPrintable(path));
    return path;
}

// Places the windows opened with the form beside it rather than on it: the
// form at the screen's top left, the event log below it, the trace window to
// the right of both, as far as the screen lets them. A window manager that
// places windows itself (or a platform without positions) may still move
// them.
void PlaceBesideTheForm(QWidget& form, QWidget* below, QWidget* right) {
    const QScreen* screen = form.screen();
    if (screen == nullptr) return;
    const QRect room = screen->availableGeometry();
    // Room for the frames a window manager adds (known only once shown).
    constexpr int kGap = 12;
    constexpr int kTitle = 32;
    const auto fit = [&room](QWidget& window, QPoint at) {
        at.setX(std::max(room.left(), std::min(at.x(), room.right() - window.width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() - window.height())));
        window.move(at);
    };
    form.move(room.topLeft() + QPoint(kGap, kGap));
    const QRect frame = form.frameGeometry();
    int left = frame.right();
    if (below != nullptr) {
        fit(*below, QPoint(frame.left(), frame.bottom() + kGap + kTitle));
        left = std::max(left, below->frameGeometry().right());
    }
    if (right != nullptr) fit(*right, QPoint(left + kGap, frame.top()));
}

// --gem: serves GEM on the endpoint from the form's control, whose link has
// been started.
std::unique_ptr<orxconsole::GemModel> StartGem(TfrmOCXMain& form, const QString& endpoint,
                                               gem::state::Store* store) {
    gem::hsms::ServerOptions options;
    std::string why;
    if (gem::hsms::ParseTcpEndpoint(endpoint.toStdString(), options.host, options.port, &why) != 0)
        return nullptr;  // read before
    auto model =
        std::make_unique<orxconsole::GemModel>(*form.Orx, options, gem::Config{}, nullptr, store);
    QString failed;
    if (model->Start(&failed) != 0) {
        Report(QStringLiteral("--gem: HSMS on %1: %2").arg(endpoint, failed), false);
        return nullptr;
    }
    std::fprintf(stderr, "OrxConsole: serving GEM over HSMS, %s\n", qPrintable(model->Endpoint()));
    form.Windows().SetGem(model.get());
    return model;
}

void StopLink(TfrmOCXMain& form) {
    static_cast<void>(form.Orx->Host().StopLink());
}

// The console's options.
struct Options {
    QCommandLineOption link{
        QStringLiteral("link"),
        QStringLiteral("Start the link against the board ORX_BOARD names (default: the "
                       "simulated board with the handler simulator).")};
    QCommandLineOption reports{
        QStringLiteral("reports"),
        QStringLiteral("With --link on the simulated board: have the handler simulator send "
                       "one of each handler report once the link is up.")};
    QCommandLineOption trace{
        QStringLiteral("trace"),
        QStringLiteral("Show the control's message trace live in a window of its own (Ctrl+T "
                       "shows and hides it); the file is the one ORX_TRACE names, or a new one "
                       "in the temporary folder.")};
    QCommandLineOption log{
        QStringLiteral("log"),
        QStringLiteral("Open the event log window at the start (Ctrl+L shows and hides it).")};
    QCommandLineOption tour{
        QStringLiteral("tour"),
        QStringLiteral("Press every button, print each edit, save DIR/sheet-N.png and quit "
                       "(pictures of an earlier tour in DIR are removed first)."),
        QStringLiteral("DIR")};
    QCommandLineOption gem{
        QStringLiteral("gem"),
        QStringLiteral("Serve GEM over HSMS-SS (passive) on ENDPOINT, tcp:HOST:PORT (port 0 picks "
                       "one), from the console's control, whose link it starts as --link does; "
                       "Ctrl+G shows the GEM window."),
        QStringLiteral("ENDPOINT")};
    QCommandLineOption state{
        QStringLiteral("state"),
        QStringLiteral("With --gem: keep the GEM state (reports, links, enables, the interface's "
                       "constants, process programs, the operator's switch, the spool) in FILE, "
                       "an SQLite file readable by its owner only, one per interface (default "
                       "$XDG_DATA_HOME/orx/gem-console-state.db, else "
                       "~/.local/share/orx/gem-console-state.db; apart from orx-gem's "
                       "gem-state.db). A file that is refused is left as it is (exit 4)."),
        QStringLiteral("FILE")};
    QCommandLineOption until{
        QStringLiteral("until"),
        QStringLiteral("With --tour: first wait (at most 30 s) until the edit EDIT shows TEXT."),
        QStringLiteral("EDIT=TEXT")};
    QCommandLineOption gemWait{
        QStringLiteral("tour-gem-wait"),
        QStringLiteral("With --tour and --gem: before picturing the GEM window, wait at most "
                       "SECONDS (0..300) for a GEM host that is selected, communicating and has "
                       "sent a terminal text the operator has not acknowledged."),
        QStringLiteral("SECONDS")};
};

// Reads the arguments; a mistake is one line on stderr. Needs no display.
// Returns -1 to go on, else the exit code.
int ParseArguments(QCommandLineParser& parser, const Options& o, const QStringList& arguments) {
    parser.setApplicationDescription(
        QStringLiteral("Test console of the ORX control.\n"
                       "Exit codes: 0 normal end; 1 the link could not be started, a tour "
                       "picture could not be written, or a report's event, --until's text or "
                       "--tour-gem-wait's host did not come in time; 2 wrong arguments; 3 the "
                       "control could not be created; 4 the GEM state file is refused (not a "
                       "regular file, not such a state, of a newer schema, held by another "
                       "interface: it is left as it is) or cannot be opened."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Print this help and exit."));
    parser.addOption(help);
    parser.addOptions(
        {o.link, o.reports, o.gem, o.state, o.trace, o.log, o.tour, o.until, o.gemWait});
    // Qt's own options (-platform offscreen, -style ...) are read by the
    // application object later; here they are only let through.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "display", "qwindowgeometry",
          "qwindowtitle", "qwindowicon", "style", "stylesheet", "session"}) {
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("VALUE"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption qt(QString::fromLatin1(name));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    const auto wrong = [](const QString& what) {
        std::fprintf(stderr, "OrxConsole: %s (--help lists the options)\n", qPrintable(what));
        return kExitUsage;
    };
    if (!parser.parse(arguments)) return wrong(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return wrong(QStringLiteral("unexpected argument \"%1\"; the console takes options only")
                         .arg(parser.positionalArguments().first()));
    if (parser.isSet(o.until) && !parser.isSet(o.tour))
        return wrong(QStringLiteral("--until goes with --tour"));
    if (parser.isSet(o.until) && !parser.value(o.until).contains(QLatin1Char('=')))
        return wrong(
            QStringLiteral("--until takes EDIT=TEXT, not \"%1\"").arg(parser.value(o.until)));
    if (parser.isSet(o.gem)) {
        std::string host;
        std::uint16_t port = 0;
        std::string why;
        if (gem::hsms::ParseTcpEndpoint(parser.value(o.gem).toStdString(), host, port, &why) != 0)
            return wrong(QStringLiteral("--gem: %1").arg(QString::fromStdString(why)));
    }
    if (parser.isSet(o.state) && !parser.isSet(o.gem))
        return wrong(QStringLiteral("--state goes with --gem"));
    if (parser.isSet(o.state) && parser.value(o.state).isEmpty())
        return wrong(QStringLiteral("--state needs a file name"));
    if (parser.isSet(o.tour) && parser.value(o.tour).isEmpty())
        return wrong(QStringLiteral("--tour takes a folder"));
    if (parser.isSet(o.gemWait)) {
        if (!parser.isSet(o.tour) || !parser.isSet(o.gem))
            return wrong(QStringLiteral("--tour-gem-wait goes with --tour and --gem"));
        bool number = false;
        const int seconds = parser.value(o.gemWait).toInt(&number);
        if (!number || seconds < 0 || seconds > kGemHostWaitMaxSeconds)
            return wrong(QStringLiteral("--tour-gem-wait takes SECONDS = 0..%1, not \"%2\"")
                             .arg(kGemHostWaitMaxSeconds)
                             .arg(parser.value(o.gemWait)));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCommandLineParser parser;
    const Options consoleOptions;
    {
        // Before the application object, which needs a display: --help and
        // wrong arguments are answered without one.
        const QCoreApplication arguments(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("OrxConsole"));
        const int parsed = ParseArguments(parser, consoleOptions, QCoreApplication::arguments());
        if (parsed >= 0) return parsed;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrxConsole"));
    const QCommandLineOption& linkOption = consoleOptions.link;
    const QCommandLineOption& reportsOption = consoleOptions.reports;
    const QCommandLineOption& traceOption = consoleOptions.trace;
    const QCommandLineOption& logOption = consoleOptions.log;
    const QCommandLineOption& tourOption = consoleOptions.tour;
    const QCommandLineOption& untilOption = consoleOptions.until;
    const bool tour = parser.isSet(tourOption);
    const QString until = parser.value(untilOption);
    // Named before the control starts its link, which opens the file.
    const QString tracePath = parser.isSet(traceOption) ? TracePath() : QString();
    const bool quiet = tour || Headless();
#ifdef ORX_CONSOLE_HANDLER_SIM
    constexpr bool kHandlerSim = true;
#else
    constexpr bool kHandlerSim = false;
#endif
    const bool serveGem = parser.isSet(consoleOptions.gem);
    const bool startLink = parser.isSet(linkOption) || serveGem;
    const bool reports =
        parser.isSet(reportsOption) && startLink && SimulatedBoard() && kHandlerSim;
    if (parser.isSet(reportsOption) && !reports) {
        std::fprintf(stderr,
                     "OrxConsole: --reports ignored: it needs --link on the simulated "
                     "board (ORX_BOARD unset or \"sim\")%s\n",
                     kHandlerSim ? "" : " and a console built with the handler simulator");
    }
    // --gem: the state, before anything else runs: a file that is refused
    // stays as it is.
    std::unique_ptr<gem::state::Store> gemState;
    if (serveGem) {
        std::string path;
        std::string said;
        if (gem::state::OpenStateFile("OrxConsole",
                                      parser.value(consoleOptions.state).toStdString(),
                                      gem::state::kConsoleStateFile, path, gemState,
                                      said) != gem::state::OpenResult::Ok) {
            Report(QString::fromStdString(said), !quiet);
            return kExitStateRefused;
        }
        if (!said.empty()) Report(QString::fromStdString(said), false);
    }
    orxconsole::RegisterInstalledModule();

    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        Report(QStringLiteral("the component layer cannot be initialised"), !quiet);
        return kExitNoControl;
    }

    int rc = 0;
    {
        TfrmOCXMain form;
        form.SetErrorOutput(quiet ? orxconsole::ErrorOutput::Stderr
                                  : orxconsole::ErrorOutput::MessageBox);
        if (!form.Orx->Created()) {
            Report(NotCreatedText(form.Orx->CreateResult()), !quiet);
            rc = kExitNoControl;
        } else {
            orxconsole::InstallDialogRenderer(&form);
            if (tour) orxconsole::InstallTourDialogObserver(parser.value(tourOption));

            bool linked = false;
            if (startLink) {
                ShowBoardWait(form);
                linked = StartLink(form);
                if (!linked) rc = kExitLinkFailed;
            }
            std::unique_ptr<orxconsole::GemModel> gem;
            if (linked && serveGem) {
                gem = StartGem(form, parser.value(consoleOptions.gem), gemState.get());
                if (!gem) rc = kExitLinkFailed;
            }
            std::unique_ptr<orxconsole::TraceWindow> trace;
            std::unique_ptr<QShortcut> traceKey;
            if (!tracePath.isEmpty()) {
                trace = std::make_unique<orxconsole::TraceWindow>(tracePath);
                traceKey =
                    std::make_unique<QShortcut>(QKeySequence(QStringLiteral("Ctrl+T")), &form);
                QObject::connect(traceKey.get(), &QShortcut::activated, trace.get(),
                                 [&trace] { trace->setVisible(!trace->isVisible()); });
            }
            if (rc == 0) {
                form.show();
                if (trace) trace->show();
                QWidget* log = nullptr;
                if (parser.isSet(logOption)) {
                    log = &form.Windows().EventLogView();
                    log->show();
                }
                if (trace || log) PlaceBesideTheForm(form, log, trace.get());
                if (tour) {
                    QTimer::singleShot(0, &form, [&] {
                        orxconsole::TourOptions options;
                        options.dir = parser.value(tourOption);
                        options.waitForLinkMs = linked ? kTourLinkWaitMs : 0;
                        options.untilEdit = until.section(QLatin1Char('='), 0, 0);
                        options.untilText = until.section(QLatin1Char('='), 1);
                        options.untilMs = kUntilMs;
                        options.trace = trace.get();
                        if (parser.isSet(consoleOptions.gemWait))
                            options.gemHostMs = parser.value(consoleOptions.gemWait).toInt() * 1000;
#ifdef ORX_CONSOLE_HANDLER_SIM
                        if (reports)
                            options.afterLink = [](TfrmOCXMain& f) { return SendReports(f); };
#endif
                        QApplication::exit(orxconsole::RunTour(form, options));
                    });
                }
#ifdef ORX_CONSOLE_HANDLER_SIM
                else if (reports) {
                    // Failures are on stderr; the console stays open either way.
                    QTimer::singleShot(0, &form, [&] { static_cast<void>(SendReports(form)); });
                }
#endif
                rc = QApplication::exec();
            }
            form.Windows().SetGem(nullptr);
            gem.reset();
            if (linked) StopLink(form);
            orxconsole::RemoveDialogRenderer();
        }
    }
    CoUninitialize();
    return rc;
}
