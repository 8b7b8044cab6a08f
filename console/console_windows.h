// console_windows.h: the console's windows beside the form - the page
// browser (Ctrl+P), statistics (Ctrl+S), the event log (Ctrl+L) and, with
// --gem, the GEM window (Ctrl+G) - opened from the form's context menu or
// their keys. The event log records from the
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
class GemModel;
class GemWindow;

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
    // The GEM interface the console serves (--gem), or none; the page
    // browser's accepted sets go to it from then on. Changing it closes the
    // GEM window (which shows one model).
    void SetGem(GemModel* gem);
    [[nodiscard]] GemModel* Gem() const { return gem_; }
    // The GEM window; Gem() must be set.
    GemWindow& GemView();

    // Shows a hidden window (raised) and hides a shown one.
    void TogglePageBrowser();
    void ToggleStatistics();
    void ToggleEventLog();
    void ToggleGem();  // nothing without --gem

  private:
    TfrmOCXMain& form_;
    EventLog log_;
    std::unique_ptr<PageBrowserWindow> pageBrowser_;
    std::unique_ptr<StatisticsWindow> statistics_;
    std::unique_ptr<EventLogWindow> eventLog_;
    GemModel* gem_ = nullptr;
    std::unique_ptr<GemWindow> gemWindow_;
};

}  // namespace orxconsole
