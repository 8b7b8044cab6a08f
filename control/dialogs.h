// dialogs.h: the control's two dialogs, described for the dialog service
// (platform/include/orxdialog.h), which hands them to the host's renderer.
#pragma once

#include <orxdialog.h>

// The About box: modal, template 1, "About Orx Control".
const OrxDialogTemplate& AboutBoxDialog();
// The control's only property page: child page, template 100, tab "General".
const OrxDialogTemplate& PropertyPageDialog();

// Show them on the calling thread; owner may be NULL. Each returns when the
// dialog is closed, or at once (with a line on stderr) when the host
// installed no renderer. Result: the closing button's id, or -1.
int ShowAboutBox(HWND owner);
int ShowPropertyPage(HWND owner);
