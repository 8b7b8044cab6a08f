// tour.cpp: the headless tour.
#include "console/tour.h"

#include "console/console_windows.h"
#include "console/dialog_renderer.h"
#include "console/event_log_window.h"
#include "console/layout/form_layout.h"
#include "console/layout/form_logic.h"
#include "console/form_main.h"
#include "console/gem_model.h"
#include "console/gem_window.h"
#include "console/page_browser_window.h"
#include "console/statistics_window.h"
#include "console/trace_view.h"
#include "host/control_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace orxconsole {
namespace {

// Every picture a tour writes is named in the list file of its folder; the
// next tour there removes them first, so every picture is from this run.
// Nothing else in the folder is touched.
constexpr const char* kTourList = ".orx-tour-pictures";

// The length is passed along because a string_view need not end in a null character.
QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Saves one picture and prints its path. The name is put on the folder's list before the picture
// is written, so a file left by a failed save is also removed by the next tour. A list that cannot
// be opened does not stop the picture.
bool SavePicture(const QPixmap& picture, const QString& path, std::FILE* out) {
    const QFileInfo info(path);
    QFile list(info.dir().filePath(QLatin1String(kTourList)));
    if (list.open(QIODevice::Append)) list.write(QFile::encodeName(info.fileName()) + '\n');
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "OrxConsole: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::fprintf(out, "picture: %s\n", qPrintable(path));
    return true;
}

// Removes the pictures named in the list, then empties the list for this run. It has to run before
// the first SavePicture, whose entry it would otherwise wipe. A folder without a list is no error:
// there is just nothing to remove.
bool ClearEarlierTour(const QString& path) {
    const QDir dir(path);
    QFile list(dir.filePath(QLatin1String(kTourList)));
    if (list.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : list.readAll().split('\n')) {
            const QString name = QFile::decodeName(line);
            // Only plain names of pictures in this folder.
            if (!name.endsWith(QLatin1String(".png")) || name.contains(QLatin1Char('/'))) continue;
            // A picture that is already gone is skipped. If one cannot be removed, the function
            // returns before the list is emptied, so its name is still there for the next run.
            if (dir.exists(name) && !QFile::remove(dir.filePath(name))) {
                std::fprintf(stderr, "OrxConsole: cannot remove the earlier picture %s\n",
                             qPrintable(dir.filePath(name)));
                return false;
            }
        }
        // The same QFile is opened again for writing below, which needs it closed first.
        list.close();
    }
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "OrxConsole: cannot write %s\n", qPrintable(list.fileName()));
        return false;
    }
    return true;
}

// The pages the tour's page browser shows: the top page while the handler
// runs (the lot run's display reports set its field 4), then the machine
// configuration page (parameters of several types with their limits and
// levels, three keys) for the picture.
constexpr std::int16_t kLivePage = 0;
constexpr short kLiveField = 4;
constexpr std::int16_t kTourPage = 810;

// Opens the page browser, statistics and event log windows, so they follow
// what happens from then on.
void OpenWindows(TfrmOCXMain& form) {
    ConsoleWindows& windows = form.Windows();
    windows.PageBrowser().ShowPage(kLivePage);
    windows.PageBrowser().show();
    windows.Statistics().show();
    windows.EventLogView().show();
    // Without a GEM model there is no GEM window to show, so GemView is asked for only after this
    // check; SaveWindows does the same.
    if (windows.Gem() != nullptr) windows.GemView().show();
}

// Asks for the statistics of set 1, and pictures each window as
// DIR/page-browser.png, DIR/statistics.png and DIR/event-log.png.
bool SaveWindows(TfrmOCXMain& form, const QDir& dir, std::FILE* out) {
    ConsoleWindows& windows = form.Windows();
    PageBrowserWindow& browser = windows.PageBrowser();
    // Field 4 is there only if the page has at least five fields. This line has to be printed
    // before ShowPage below replaces the live page.
    if (browser.Model().Page() == kLivePage &&
        browser.Model().Fields().size() > static_cast<std::size_t>(kLiveField)) {
        std::fprintf(out, "page browser: page %d field %d: %s\n", kLivePage, kLiveField,
                     qPrintable(browser.FieldTable()->item(kLiveField, 2)->text()));
    }
    browser.ShowPage(kTourPage);
    StatisticsWindow& statistics = windows.Statistics();
    // Two samples, so the picked counters draw as lines.
    statistics.Request();
    statistics.Request();
    // The result line is that of the second request; the first one's text has been overwritten by
    // then.
    std::fprintf(out, "statistics: %s\n", qPrintable(statistics.ResultLine()));
    EventLogWindow& log = windows.EventLogView();
    log.Update();
    std::fprintf(out, "event log: %zu rows\n", windows.Log().Size());
    // Stays null without a GEM model, and the loop below skips that entry, so no gem.png is
    // written.
    GemWindow* gem = windows.Gem() != nullptr ? &windows.GemView() : nullptr;
    if (gem != nullptr) {
        gem->Update();
        std::fprintf(out, "gem: %s\n", qPrintable(gem->StateLine()));
    }
    bool saved = true;
    const struct {
        QWidget* window;
        const char* file;
    } kWindows[] = {
        {&browser, "page-browser.png"},
        {&statistics, "statistics.png"},
        {&log, "event-log.png"},
        {gem, "gem.png"},
    };
    for (const auto& w : kWindows) {
        if (w.window == nullptr) continue;
        w.window->show();
        // The charts lay themselves out over a few event loop turns.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        // SavePicture stands before && so that it runs even after an earlier picture failed: one
        // failure makes the result false but costs no other picture.
        saved =
            SavePicture(w.window->grab(), dir.filePath(QString::fromLatin1(w.file)), out) && saved;
        w.window->hide();
    }
    return saved;
}

}  // namespace

bool GemHostWaiting(const GemModel& gem) {
    return gem.HostSelected() && gem.Comm() == gem::CommState::Communicating &&
           gem.Unacknowledged() > 0;
}

// The edits count from 1, so Dtmgr_3 shows the third value of (0, 0, 322, id, 0). The edit must
// exist on the form, as it is used without a check.
bool LinkAnnounced(const TfrmOCXMain& form) {
    return form.Edit(QStringLiteral("Dtmgr_3"))->text() == QLatin1String("322");
}

// Works through the steps in order and stops at the first that fails. The text in shows must not
// be empty, since it would match the edit just cleared and the wait would prove nothing. No steps
// at all gives 0.
int SendReports(TfrmOCXMain& form, std::span<const ReportStep> steps, int eachMs) {
    for (const ReportStep& step : steps) {
        QLineEdit* edit = form.Edit(QString::fromLatin1(step.edit));
        if (edit == nullptr) {
            std::fprintf(stderr, "OrxConsole: no edit %s for the %s report\n", step.edit,
                         step.what);
            return 1;
        }
        // The edit is emptied first, so only this report's event can fill it.
        edit->clear();
        step.send();
        const QString shows = QString::fromLatin1(step.shows);
        // PumpUntil keeps events running while it waits, which is what lets the report's event
        // reach the edit on this same thread.
        if (!orxhost::PumpUntil([&] { return edit->text() == shows; }, eachMs)) {
            std::fprintf(stderr,
                         "OrxConsole: the %s report's event did not come within %d ms "
                         "(%s shows \"%s\", expected \"%s\")\n",
                         step.what, eachMs, step.edit, qPrintable(edit->text()), step.shows);
            return 1;
        }
    }
    return 0;
}

void InstallTourDialogObserver(const QString& dir) {
    // The folder is captured by value because the observer outlives this call. Template 1 becomes
    // about.png, and template 5, say, dialog-5.png; a template shown twice overwrites its first
    // picture.
    SetDialogObserver([dir](QDialog& dialog, const OrxDialogTemplate& description) {
        const QString name = description.templateId == 1
                                 ? QStringLiteral("about.png")
                                 : QStringLiteral("dialog-%1.png").arg(description.templateId);
        SavePicture(dialog.grab(), QDir(dir).filePath(name), stdout);
        // Closing comes after the grab and ends the dialog's wait; without it a button press that
        // opens a dialog would hang the tour, with nobody there to answer.
        dialog.done(IDOK);
    });
}

// Runs the tour in a fixed order: clear the folder, open the windows, wait for the link, run the
// caller's step, press the buttons, print the edits, then take the pictures. Only a folder that
// cannot be prepared ends it early; later failures are remembered and the rest still runs.
int RunTour(TfrmOCXMain& form, const TourOptions& options) {
    if (!QDir().mkpath(options.dir)) {
        std::fprintf(stderr, "OrxConsole: cannot create %s\n", qPrintable(options.dir));
        return 1;
    }
    if (!ClearEarlierTour(options.dir)) return 1;
    // The windows open before the wait for the link, so they also take in the events that arrive
    // during it.
    OpenWindows(form);
    QCoreApplication::processEvents();

    // With the link started, give the handler's announcement time to arrive:
    // its identification shows as Dtmgr (0, 0, 322, id, 0).
    if (options.waitForLinkMs > 0)
        static_cast<void>(
            orxhost::PumpUntil([&] { return LinkAnnounced(form); }, options.waitForLinkMs));
    int afterLink = options.afterLink ? options.afterLink(form) : 0;
    if (!options.untilEdit.isEmpty()) {
        QLineEdit* edit = form.Edit(options.untilEdit);
        if (edit == nullptr ||
            !orxhost::PumpUntil([&] { return edit->text() == options.untilText; },
                                options.untilMs)) {
            std::fprintf(stderr, "OrxConsole: %s did not show \"%s\" within %d ms\n",
                         qPrintable(options.untilEdit), qPrintable(options.untilText),
                         options.untilMs);
            // The first failure's code is kept: a 3 from the caller's step stays 3, and a 0
            // becomes 1.
            afterLink = afterLink != 0 ? afterLink : 1;
        }
    }

    form.PageControl1->setCurrentWidget(form.SheetWidget(QStringLiteral("TabSheet1")));
    for (const ButtonAction& action : kButtonActions) {
        // The name must be that of a button on the form, since the pointer is used without a
        // check.
        QPushButton* button = form.Button(Latin1(action.button));
        std::fprintf(options.out, "press: %s\n", qPrintable(button->text()));
        // Flushed before the click, so the output names the button even if its action blocks or
        // ends the program.
        std::fflush(options.out);
        button->click();
        QCoreApplication::processEvents();
    }

    // The table has no count; it ends at the entry of kind End, which must stay last.
    for (const ControlDesc* c = kControls; c->kind != Kind::End; ++c) {
        if (c->kind != Kind::Edit) continue;
        const QString name = Latin1(c->name);
        std::fprintf(options.out, "%s: %s\n", qPrintable(name),
                     qPrintable(form.Edit(name)->text()));
    }

    std::fprintf(options.out, "title: %s\n", qPrintable(form.windowTitle()));

    bool saved = true;
    const QDir dir(options.dir);
    // Files count from 1: the tab at index 0 becomes sheet-1.png. Events are processed after each
    // switch so the sheet is laid out before it is grabbed.
    for (int i = 0; i < form.PageControl1->count(); ++i) {
        form.PageControl1->setCurrentIndex(i);
        QCoreApplication::processEvents();
        saved = SavePicture(form.grab(), dir.filePath(QStringLiteral("sheet-%1.png").arg(i + 1)),
                            options.out) &&
                saved;
    }
    form.PageControl1->setCurrentIndex(0);
    if (options.trace != nullptr) {
        options.trace->Poll();
        QCoreApplication::processEvents();
        std::fprintf(options.out, "trace: %s\n", qPrintable(options.trace->Path()));
        saved = SavePicture(options.trace->grab(), dir.filePath(QStringLiteral("trace.png")),
                            options.out) &&
                saved;
    }
    GemModel* gem = form.Windows().Gem();
    // The sign is tested before the cast: -1 means no wait, but as an unsigned number it would be
    // a very long one.
    if (gem != nullptr && options.gemHostMs >= 0 &&
        !orxhost::PumpUntil([&] { return GemHostWaiting(*gem); },
                            static_cast<std::uint32_t>(options.gemHostMs))) {
        std::fprintf(stderr,
                     "OrxConsole: no GEM host with a terminal text waiting within %d ms "
                     "(%s, %s, %d texts waiting)\n",
                     options.gemHostMs, gem->HostSelected() ? "host selected" : "no host selected",
                     qPrintable(gem->CommText()), gem->Unacknowledged());
        afterLink = afterLink != 0 ? afterLink : 1;
    }
    saved = SaveWindows(form, dir, options.out) && saved;
    std::fflush(options.out);
    // A failed step outranks a failed picture: with a 3 from the caller's step and a picture
    // missing, the tour returns 3.
    if (afterLink != 0) return afterLink;
    return saved ? 0 : 1;
}

}  // namespace orxconsole
