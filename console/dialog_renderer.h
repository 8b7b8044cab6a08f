// dialog_renderer.h: shows the dialogs a module describes (orxdialog.h) as Qt
// dialogs: the control's About box and its property page.
#pragma once

#include <orxdialog.h>

#include <QDialog>

#include <functional>
#include <memory>

namespace orxconsole {

// Called with each dialog once its modal loop runs. The headless tour and the
// tests capture the dialog there and close it (QDialog::done with a button id).
using DialogObserver = std::function<void(QDialog& dialog, const OrxDialogTemplate& description)>;

// Builds the Qt dialog for a description, not yet shown. Dialog units become
// pixels by the average character size of the dialog's font. A property page
// is framed with OK and Cancel. Each button closes the dialog with its id;
// closing the window gives IDCANCEL.
std::unique_ptr<QDialog> BuildDialog(const OrxDialogTemplate& description, QWidget* parent);

// Installs the process's renderer: dialogs open modal over `owner`, or over
// the active window when owner is null. Replaces any earlier renderer.
void InstallDialogRenderer(QWidget* owner, DialogObserver observer = {});
// Changes the observer of the installed renderer (empty: none).
void SetDialogObserver(DialogObserver observer);
void RemoveDialogRenderer();

}  // namespace orxconsole
