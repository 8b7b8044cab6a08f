// tour.h: the headless tour of the console: click every button, print what
// each edit shows, and save a picture of each sheet.
#pragma once

#include <QString>

#include <cstdio>
#include <functional>
#include <span>

namespace orxconsole {

class GemModel;
class TfrmOCXMain;
class TraceWindow;

// One report the handler is asked to send, and the edit that shows its event.
struct ReportStep {
    const char* what;   // the report's name, for messages
    void (*send)();     // asks the handler to send the report
    const char* edit;   // the edit the event's handler writes last
    const char* shows;  // that edit's text once the event has been fired
};

struct TourOptions {
    QString dir;              // where sheet-N.png and about.png go (created)
    int waitForLinkMs = 0;    // real time to wait for the link's first Dtmgr event
    std::FILE* out = stdout;  // "name: text" lines and the pictures' paths
    // Run after the wait for the link (whether or not it came up), before
    // the buttons are pressed; a nonzero result becomes the tour's result,
    // the edits and pictures are still written.
    std::function<int(TfrmOCXMain&)> afterLink;
    // After that, wait at most untilMs of real time until the edit named
    // untilEdit shows untilText (none when untilEdit is empty). A wait that
    // ends without it makes the tour's result 1 (after one line on stderr).
    QString untilEdit;
    QString untilText;
    int untilMs = 0;
    // The trace window, pictured as DIR/trace.png with its file named.
    TraceWindow* trace = nullptr;
    // With the GEM window: before it is pictured, wait at most this much
    // real time (none when negative) for a GEM host that is selected and
    // communicating and has sent a terminal text the operator has not
    // acknowledged yet: the host's sign that it has done what it wants
    // pictured. A wait that ends without it makes the tour's result 1
    // (after one line on stderr).
    int gemHostMs = -1;
};

// True once a GEM host is selected and communicating and a terminal text of
// it waits for the operator's acknowledge.
[[nodiscard]] bool GemHostWaiting(const GemModel& gem);

// True once the handler's announcement has arrived: its identification shows
// as Dtmgr (0, 0, 322, id, 0).
[[nodiscard]] bool LinkAnnounced(const TfrmOCXMain& form);

// Sends the reports one after the other, each once the previous one's event
// has been fired, waiting at most `eachMs` of real time per event. Returns 0,
// or 1 (after one line on stderr) when an event did not come in time; the
// remaining reports are then not sent.
int SendReports(TfrmOCXMain& form, std::span<const ReportStep> steps, int eachMs);

// Runs on the GUI thread with the form shown. The About box must be closed by
// the dialog observer that InstallTourDialogObserver installs. Returns 0, or
// 1 when a picture could not be written.
int RunTour(TfrmOCXMain& form, const TourOptions& options);

// Makes every dialog the control shows save itself as DIR/about.png (About
// box) or DIR/dialog-<template>.png and close with IDOK.
void InstallTourDialogObserver(const QString& dir);

}  // namespace orxconsole
