/*
 * orxface.h: the face of a control that has no picture while its form runs
 * (it is invisible at run time) and shows its icon and name while the form
 * is being designed, as containers expect of such controls.
 *
 * The Windows build draws with the system's GDI: a raised button-coloured
 * face, the icon resource of the module that holds `module` (an address in
 * it) scaled to fit, and the name below it where there is room. The Linux
 * build has windows without pictures: nothing is drawn there and every call
 * answers ORX_FACE_NOT_DRAWN.
 */
#ifndef ORX_PLATFORM_ORXFACE_H
#define ORX_PLATFORM_ORXFACE_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results. */
#define ORX_FACE_DRAWN 0
#define ORX_FACE_NOT_DRAWN 1 /* this platform draws no pictures */
#define ORX_FACE_BAD_ARGUMENT 2

typedef struct OrxFaceRect {
    long left, top, right, bottom;
} OrxFaceRect;

typedef struct OrxFace {
    const void* module; /* an address in the module holding the icon */
    int icon;           /* its icon resource; drawn where the module has it */
    const char* name;   /* drawn below the icon where there is room */
} OrxFace;

/* Draws the face into the device context `dc` within `bounds` (device units):
   IViewObject::Draw while the form is being designed. */
ORXPLAT_API int OrxFaceDraw(void* dc, const OrxFaceRect* bounds, const OrxFace* face);
/* WM_ERASEBKGND of the face's window: fills its client area in the face's
   colour through `dc` (the message's wParam). */
ORXPLAT_API int OrxFaceErase(HWND window, void* dc);
/* WM_PAINT of the face's window: validates it, drawing the face when `face`
   is not NULL (the background alone, erased, when it is). */
ORXPLAT_API int OrxFacePaint(HWND window, const OrxFace* face);

#ifdef __cplusplus
}
#endif

#endif /* ORX_PLATFORM_ORXFACE_H */
