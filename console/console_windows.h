// console_windows.h: the console's three windows beside the form - the page
// browser (Ctrl+P), statistics (Ctrl+S) and the event log (Ctrl+L) - opened
// from the form's context menu or their keys. The event log records from the
// form's start; the windows are made the first time they are opened.
#pragma once

#include "console/event_log.h"

#include <QObject>

#include <memory>

namespace orxconsole {

class TfrmOCXMain;
class PageBrowserWindow;
class StatisticsWindow;
class EventLogWindow;

class ConsoleWindows : public QObject {
    Q_OBJECT

  public:
    explicit ConsoleWindows(TfrmOCXMain& form);
    ~ConsoleWindows() override;

    [[nodiscard]] EventLog& Log() { return log_; }
    // Each window, made on first use (not shown).
    PageBrowserWindow& PageBrowser();
    StatisticsWindow& Statistics();
    EventLogWindow& EventLogView();

    // Shows a hidden window (raised) and hides a shown one.
    void TogglePageBrowser();
    void ToggleStatistics();
    void ToggleEventLog();

  private:
    TfrmOCXMain& form_;
    EventLog log_;
    std::unique_ptr<PageBrowserWindow> pageBrowser_;
    std::unique_ptr<StatisticsWindow> statistics_;
    std::unique_ptr<EventLogWindow> eventLog_;
};

}  // namespace orxconsole
