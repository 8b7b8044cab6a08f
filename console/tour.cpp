// tour.cpp: the headless tour.
#include "console/tour.h"

#include "console/dialog_renderer.h"
#include "console/form_layout.h"
#include "console/form_main.h"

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

// The buttons in the order the tour presses them.
constexpr const char* kTourButtons[] = {"Button3", "Button7", "Button4", "Button5", "Button2"};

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
    if (options.waitForLinkMs > 0) {
        QElapsedTimer timer;
        timer.start();
        while (form.Edit(QStringLiteral("Dtmgr_3"))->text() != QLatin1String("322") &&
               timer.elapsed() < options.waitForLinkMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    }

    form.PageControl1->setCurrentWidget(form.SheetWidget(QStringLiteral("TabSheet1")));
    for (const char* name : kTourButtons) {
        QPushButton* button = form.Button(QString::fromLatin1(name));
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
    std::fflush(options.out);
    return saved ? 0 : 1;
}

}  // namespace orxconsole
