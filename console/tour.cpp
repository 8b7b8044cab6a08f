// tour.cpp: the headless tour.
#include "console/tour.h"

#include "console/dialog_renderer.h"
#include "console/layout/form_layout.h"
#include "console/layout/form_logic.h"
#include "console/form_main.h"
#include "console/trace_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>

namespace orxconsole {
namespace {

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

bool SavePicture(const QPixmap& picture, const QString& path, std::FILE* out) {
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "OrxConsole: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::fprintf(out, "picture: %s\n", qPrintable(path));
    return true;
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, int boundMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() >= boundMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

bool LinkAnnounced(const TfrmOCXMain& form) {
    return form.Edit(QStringLiteral("Dtmgr_3"))->text() == QLatin1String("322");
}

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
        if (!PumpUntil([&] { return edit->text() == shows; }, eachMs)) {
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
    SetDialogObserver([dir](QDialog& dialog, const OrxDialogTemplate& description) {
        const QString name = description.templateId == 1
                                 ? QStringLiteral("about.png")
                                 : QStringLiteral("dialog-%1.png").arg(description.templateId);
        SavePicture(dialog.grab(), QDir(dir).filePath(name), stdout);
        dialog.done(IDOK);
    });
}

int RunTour(TfrmOCXMain& form, const TourOptions& options) {
    if (!QDir().mkpath(options.dir)) {
        std::fprintf(stderr, "OrxConsole: cannot create %s\n", qPrintable(options.dir));
        return 1;
    }
    QCoreApplication::processEvents();

    // With the link started, give the handler's announcement time to arrive:
    // its identification shows as Dtmgr (0, 0, 322, id, 0).
    if (options.waitForLinkMs > 0)
        static_cast<void>(PumpUntil([&] { return LinkAnnounced(form); }, options.waitForLinkMs));
    int afterLink = options.afterLink ? options.afterLink(form) : 0;
    if (!options.untilEdit.isEmpty()) {
        QLineEdit* edit = form.Edit(options.untilEdit);
        if (edit == nullptr ||
            !PumpUntil([&] { return edit->text() == options.untilText; }, options.untilMs)) {
            std::fprintf(stderr, "OrxConsole: %s did not show \"%s\" within %d ms\n",
                         qPrintable(options.untilEdit), qPrintable(options.untilText),
                         options.untilMs);
            afterLink = afterLink != 0 ? afterLink : 1;
        }
    }

    form.PageControl1->setCurrentWidget(form.SheetWidget(QStringLiteral("TabSheet1")));
    for (const std::string_view name : kTourButtons) {
        QPushButton* button = form.Button(Latin1(name));
        std::fprintf(options.out, "press: %s\n", qPrintable(button->text()));
        std::fflush(options.out);
        button->click();
        QCoreApplication::processEvents();
    }

    for (const ControlDesc* c = kControls; c->kind != Kind::End; ++c) {
        if (c->kind != Kind::Edit) continue;
        const QString name = Latin1(c->name);
        std::fprintf(options.out, "%s: %s\n", qPrintable(name),
                     qPrintable(form.Edit(name)->text()));
    }

    bool saved = true;
    const QDir dir(options.dir);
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
    std::fflush(options.out);
    if (afterLink != 0) return afterLink;
    return saved ? 0 : 1;
}

}  // namespace orxconsole
