/*
 * orxdialog.h: a small dialog service. A module describes a dialog (caption,
 * size in dialog units, font, controls) and asks for it to be shown. An
 * installed renderer shows it (the host's toolkit on Linux, a test on either
 * platform). Without one, the Linux build says on stderr that no dialog could
 * be shown; the Windows build shows the dialog resource of the same number in
 * the module that holds the description as a modal dialog box (a property
 * page's child template in a modal frame of its own).
 *
 * Texts are UTF-8. Provided by the shared library orxplat on Linux, so a
 * host that installs a renderer and a module that shows a dialog meet in
 * one place without linking each other (on Windows the system shows the
 * module's dialog resources, and orxplat is linked into the module).
 */
#ifndef ORX_PLATFORM_ORXDIALOG_H
#define ORX_PLATFORM_ORXDIALOG_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of dialog controls. */
#define ORX_DLGCTL_STATIC 1    /* left-aligned static text */
#define ORX_DLGCTL_ICON 2      /* the module's icon; text unused */
#define ORX_DLGCTL_BUTTON 3    /* push button */
#define ORX_DLGCTL_DEFBUTTON 4 /* default push button */

/* Kinds of dialogs. */
#define ORX_DLG_MODAL 1 /* modal dialog box with its own caption */
#define ORX_DLG_PROPERTY_PAGE                   \
    2 /* child page, shown in a property frame; \
         caption = the page's tab title */

#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif

typedef struct OrxDialogControl {
    int kind;         /* ORX_DLGCTL_... */
    int id;           /* control id (IDOK for an OK button; -1 for statics) */
    const char* text; /* UTF-8; may be "" */
    short x, y;       /* dialog units from the client area's top left */
    short width, height;
} OrxDialogControl;

typedef struct OrxDialogTemplate {
    int templateId;       /* the dialog's resource number */
    int kind;             /* ORX_DLG_... */
    const char* caption;  /* UTF-8 */
    short width, height;  /* dialog units */
    const char* fontName; /* UTF-8 face name */
    short fontPoints;     /* point size */
    int controlCount;     /* entries in controls */
    const OrxDialogControl* controls;
} OrxDialogTemplate;

/* Shows the dialog on the calling thread and returns when it is closed, with
   the id of the button that closed it (IDCANCEL when closed otherwise).
   owner: the window of the module asking (may be NULL). */
typedef int (*OrxDialogRenderer)(const OrxDialogTemplate* dialog, HWND owner, void* context);

/* Installs the process's renderer (NULL removes it). */
ORXPLAT_API void OrxSetDialogRenderer(OrxDialogRenderer renderer, void* context);
/* Shows a dialog through the renderer, or else as the platform can (see the
   top). Returns the renderer's result or the id of the closing button; -1
   when dialog is NULL or the dialog cannot be shown. */
ORXPLAT_API int OrxShowDialog(const OrxDialogTemplate* dialog, HWND owner);

#ifdef __cplusplus
}
#endif

#endif /* ORX_PLATFORM_ORXDIALOG_H */
