// Type libraries: this layer has no loader (see orxcom.h).
#include <orxcom.h>

HRESULT OrxLoadModuleTypeLib(const void*, bool, ITypeLib** lib) {
    if (lib != nullptr) *lib = nullptr;
    return TYPE_E_CANTLOADLIBRARY;
}

HRESULT OrxUnregisterTypeLib(REFGUID, WORD, WORD) {
    return TYPE_E_CANTLOADLIBRARY;
}
