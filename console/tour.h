// tour.h: the headless tour of the console: click every button, print what
// each edit shows, and save a picture of each sheet.
#pragma once

#include <QString>

#include <cstdio>

namespace orxconsole {

class TfrmOCXMain;

struct TourOptions {
    QString dir;              // where sheet-N.png and about.png go (created)
    int waitForLinkMs = 0;    // real time to wait for the link's first Dtmgr event
    std::FILE* out = stdout;  // "name: text" lines and the pictures' paths
};

// Runs on the GUI thread with the form shown. The About box must be closed by
// the dialog observer that InstallTourDialogObserver installs. Returns 0, or
// 1 when a picture could not be written.
int RunTour(TfrmOCXMain& form, const TourOptions& options);

// Makes every dialog the control shows save itself as DIR/about.png (About
// box) or DIR/dialog-<template>.png and close with IDOK.
void InstallTourDialogObserver(const QString& dir);

}  // namespace orxconsole
