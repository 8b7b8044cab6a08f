/*
 * ole2.h: the whole component layer in one include.
 */
#ifndef ORX_COM_OLE2_H
#define ORX_COM_OLE2_H

#include "objbase.h"
#include "oaidl.h"
#include "ocidl.h"
#include "olectl.h"
#include "oleauto.h"
#include "oleidl.h"
#include "winreg.h"
#include "orxcom.h"

#endif /* ORX_COM_OLE2_H */
