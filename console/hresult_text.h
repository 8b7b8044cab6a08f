// hresult_text.h: readable text for the result codes a member call can give.
#pragma once

#include <winerror.h>

#include <QString>

namespace orxconsole {

struct HresultName {
    HRESULT hr;
    const char* name;  // nullptr ends the table
    const char* meaning;
};

// The codes a failed call of the control or of the component layer gives.
inline constexpr HresultName kHresultNames[] = {
    {E_NOTIMPL, "E_NOTIMPL", "the control does not provide this member yet"},
    {E_NOINTERFACE, "E_NOINTERFACE", "the object lacks the interface"},
    {E_POINTER, "E_POINTER", "a required pointer was null"},
    {E_FAIL, "E_FAIL", "unspecified failure"},
    {E_UNEXPECTED, "E_UNEXPECTED", "unexpected failure"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "out of memory"},
    {E_INVALIDARG, "E_INVALIDARG", "an argument is invalid"},
    {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND", "the control has no member with this id"},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH", "an argument has the wrong type"},
    {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT", "wrong number of arguments"},
    {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE", "an argument has an unsupported type"},
    {DISP_E_EXCEPTION, "DISP_E_EXCEPTION", "the member raised an error"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "the class is not registered"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND", "the registered module file cannot be loaded"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL", "the registered module has no class factory"},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", "the component layer is not initialised"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE", "the module does not serve the class"},
    {0, nullptr, nullptr},
};

// "E_NOTIMPL (0x80004001): the control does not provide this member yet", or
// the bare hexadecimal code for a code not in the table.
inline QString HresultText(HRESULT hr) {
    const QString code =
        QStringLiteral("0x") +
        QString::number(static_cast<quint32>(hr), 16).toUpper().rightJustified(8, u'0');
    for (const HresultName* n = kHresultNames; n->name != nullptr; ++n) {
        if (n->hr == hr)
            return QStringLiteral("%1 (%2): %3")
                .arg(QLatin1String(n->name), code, QLatin1String(n->meaning));
    }
    return code;
}

}  // namespace orxconsole
