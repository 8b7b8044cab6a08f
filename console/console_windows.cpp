// console_windows.cpp: the three windows and the form's entries for them.
#include "console/console_windows.h"

#include "console/event_log_window.h"
#include "console/form_main.h"
#include "console/gem_window.h"
#include "console/page_browser_window.h"
#include "console/statistics_window.h"

#include <QAction>

namespace orxconsole {
namespace {

// Qt counts a minimized window as visible, so toggling one hides it.
void Toggle(QWidget& window) {
    if (window.isVisible()) {
        window.hide();
        return;
    }
    window.show();
    // Showing alone can leave the window behind others or without the keyboard, so it is also
    // raised and activated.
    window.raise();
    window.activateWindow();
}

}  // namespace

// The form is dereferenced here, so its Orx must already exist. The form is also the QObject
// parent, and the actions below belong to it.
ConsoleWindows::ConsoleWindows(TfrmOCXMain& form) : QObject(&form), form_(form) {
    ConnectEventLog(*form.Orx, log_, this);
    // The form's context menu, whose entries' keys work in every window.
    form.setContextMenuPolicy(Qt::ActionsContextMenu);
    const struct {
        const char* text;
        const char* key;
        void (ConsoleWindows::*toggle)();
    } kEntries[] = {
        {"Page browser", "Ctrl+P", &ConsoleWindows::TogglePageBrowser},
        {"Statistics", "Ctrl+S", &ConsoleWindows::ToggleStatistics},
        {"Event log", "Ctrl+L", &ConsoleWindows::ToggleEventLog},
        {"GEM", "Ctrl+G", &ConsoleWindows::ToggleGem},
    };
    for (const auto& entry : kEntries) {
        auto* action = new QAction(QString::fromLatin1(entry.text), &form);
        action->setShortcut(QKeySequence(QString::fromLatin1(entry.key)));
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, this, entry.toggle);
        // Adding the action to the form does two jobs: it puts the entry in the context menu and
        // makes its shortcut live.
        form.addAction(action);
    }
}

// Defined here because the unique_ptr members need the complete window types, which the header
// only forward-declares.
ConsoleWindows::~ConsoleWindows() = default;

PageBrowserWindow& ConsoleWindows::PageBrowser() {
    if (!pageBrowser_) {
        pageBrowser_ = std::make_unique<PageBrowserWindow>(*form_.Orx);
        connect(pageBrowser_.get(), &PageBrowserWindow::ParameterSet, this,
                [this](qint16 page, int index) {
                    // gem_ is read when the signal arrives, so a later SetGem takes effect without
                    // reconnecting.
                    if (gem_ != nullptr) gem_->OperatorConstantChanged(page, index);
                });
    }
    return *pageBrowser_;
}

StatisticsWindow& ConsoleWindows::Statistics() {
    if (!statistics_) statistics_ = std::make_unique<StatisticsWindow>(*form_.Orx);
    return *statistics_;
}

EventLogWindow& ConsoleWindows::EventLogView() {
    // The window gets the log, not the control, so it also shows rows recorded before it was made.
    if (!eventLog_) eventLog_ = std::make_unique<EventLogWindow>(log_);
    return *eventLog_;
}

void ConsoleWindows::SetGem(GemModel* gem) {
    // The window shows one model: it goes with it.
    if (gem != gem_) gemWindow_.reset();
    // The model is not owned. Passing the same pointer again keeps the open window.
    gem_ = gem;
}

GemWindow& ConsoleWindows::GemView() {
    if (!gemWindow_) gemWindow_ = std::make_unique<GemWindow>(*gem_);
    return *gemWindow_;
}

void ConsoleWindows::ToggleGem() {
    // The check keeps GemView from dereferencing a null model.
    if (gem_ != nullptr) Toggle(GemView());
}

void ConsoleWindows::TogglePageBrowser() {
    Toggle(PageBrowser());
}
void ConsoleWindows::ToggleStatistics() {
    Toggle(Statistics());
}
void ConsoleWindows::ToggleEventLog() {
    Toggle(EventLogView());
}

}  // namespace orxconsole
