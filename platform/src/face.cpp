// The control's face on this platform: its windows have no pictures, so
// nothing is ever drawn (see orxface.h).
#include <orxface.h>

int OrxFaceDraw(void* dc, const OrxFaceRect* bounds, const OrxFace* face) {
    if (dc == nullptr || bounds == nullptr || face == nullptr) return ORX_FACE_BAD_ARGUMENT;
    return ORX_FACE_NOT_DRAWN;
}

int OrxFaceErase(HWND, void*) {
    return ORX_FACE_NOT_DRAWN;
}

int OrxFacePaint(HWND, const OrxFace*) {
    return ORX_FACE_NOT_DRAWN;
}
