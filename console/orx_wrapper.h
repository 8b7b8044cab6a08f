// orx_wrapper.h: TOrx, the typed wrapper of the ORX control.
//
// The shape an import of the control's type library gives: one method per
// automation member, invoking it by its dispatch id with the argument types
// of the type library (strings as BSTR by reference, arrays and out values as
// short or long by reference, values as short or long), and one Qt signal per
// event of the event interface. A member answers its HRESULT together with
// its result converted to the type library's result type.
//
// The `dt` of TempdtRequestCall and AbnormalDutCall is the first element of
// the caller's array, passed by reference; the type library states the room
// that array must have (kTempdtRoom shorts, kAbnormalDutRoom longs). The
// ...Values helpers pass the caller's span as a one-dimensional SAFEARRAY
// instead, which the control fills as far as it reaches.
#pragma once

#include "console/ole_host.h"

#include <oleauto.h>

#include <cstddef>
#include <span>

namespace Orxlib_tlb {

// ---- identifiers ------------------------------------------------------------
// Room of the arrays passed by reference, as the type library states it.
inline constexpr std::size_t kTempdtRoom = 119;       // TempdtRequestCall's dt (shorts)
inline constexpr std::size_t kAbnormalDutRoom = 193;  // AbnormalDutCall's dt (longs)

inline constexpr CLSID CLSID_Orx = OrxGuid("{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}");
inline constexpr IID LIBID_ORXLib = OrxGuid("{8958A1E0-CE80-11D1-90F7-0000E20D9C03}");
inline constexpr IID DIID__DOrx = OrxGuid("{8958A1E1-CE80-11D1-90F7-0000E20D9C03}");
inline constexpr IID DIID__DOrxEvents = OrxGuid("{8958A1E2-CE80-11D1-90F7-0000E20D9C03}");

// Dispatch ids of _DOrx.
enum OrxDispid : DISPID {
    kDispMessage = 1,
    kDispHandle = 2,
    kDispDtmgrInitCall = 3,
    kDispOnlineRequestCall = 4,
    kDispOfflineRequestCall = 5,
    kDispStatusReadCall = 6,
    kDispCurrentStatusCall = 7,
    kDispStartRequestCall = 8,
    kDispStopRequestCall = 9,
    kDispLotsttRequestCall = 10,
    kDispLotsttCancelCall = 11,
    kDispLotendRequestCall = 12,
    kDispPanelswMaskCall = 13,
    kDispRetestRequestCall = 14,
    kDispSttdtClearCall = 15,
    kDispAllprmtSetCall = 16,
    kDispPrmtSetCall = 17,
    kDispPageSetCall = 18,
    kDispPrmtGetCall = 19,
    kDispPfldGetCall = 20,
    kDispPageGetCall = 21,
    kDispPageMemCall = 22,
    kDispPageFncCall = 23,
    kDispDtmgrFileCall = 24,
    kDispTempdtRequestCall = 25,
    kDispDcmndExecCall = 26,
    kDispSttdtRequestCall = 27,
    kDispDtmgrFuncCall = 28,
    kDispAlarmresetRequestCall = 29,
    kDispAbnormalDutCall = 30,
    kDispAboutBox = -552,
};

// Dispatch ids of _DOrxEvents.
enum OrxEventDispid : DISPID {
    kEventStart = 1,
    kEventAlarm = 2,
    kEventDisplay = 3,
    kEventDtmgr = 4,
    kEventFstop = 5,
    kEventLotend = 6,
    kEventPgset = 7,
    kEventStop = 8,
    kEventTmpalm = 9,
    kEventSttdt = 10,
};

// A member's outcome: the call's HRESULT and, when it succeeded, the result.
template <class T>
struct OrxResult {
    HRESULT hr = E_FAIL;
    T value{};
    [[nodiscard]] bool ok() const { return SUCCEEDED(hr); }
};

// An owned BSTR for the members' string arguments.
class OrxBstr {
  public:
    OrxBstr() = default;
    explicit OrxBstr(const char16_t* text) : bstr_(SysAllocString(text)) {}
    ~OrxBstr() { SysFreeString(bstr_); }
    OrxBstr(const OrxBstr&) = delete;
    OrxBstr& operator=(const OrxBstr&) = delete;

    [[nodiscard]] BSTR* Ref() { return &bstr_; }
    [[nodiscard]] BSTR Get() const { return bstr_; }

  private:
    BSTR bstr_ = nullptr;
};

class TOrx : public orxconsole::OleControlHost {
    Q_OBJECT

  public:
    // Creates the control by its class id and connects its events; check
    // Created() / CreateResult().
    explicit TOrx(QWidget* parent = nullptr);

    // ---- properties ---------------------------------------------------------
    [[nodiscard]] OrxResult<LONG> Get_Message();
    [[nodiscard]] HRESULT Set_Message(LONG value);
    [[nodiscard]] OrxResult<LONG> Get_Handle();
    [[nodiscard]] HRESULT Set_Handle(LONG value);

    // ---- methods, in dispatch-id order ---------------------------------------
    [[nodiscard]] HRESULT DtmgrInitCall(LONG param);
    [[nodiscard]] OrxResult<short> OnlineRequestCall(BSTR* buf, BSTR* string, LONG hwnd);
    [[nodiscard]] HRESULT OfflineRequestCall(BSTR* buf);
    [[nodiscard]] OrxResult<LONG> StatusReadCall(short flg, LONG bit, short sw);
    [[nodiscard]] OrxResult<LONG> CurrentStatusCall(BSTR* buf, short flg, LONG hwnd);
    [[nodiscard]] OrxResult<short> StartRequestCall(BSTR* buf, short stt, LONG hwnd);
    [[nodiscard]] OrxResult<short> StopRequestCall(BSTR* buf, short stp, LONG hwnd);
    [[nodiscard]] OrxResult<short> LotsttRequestCall(BSTR* buf, BSTR* lot, LONG dt, LONG hwnd);
    [[nodiscard]] OrxResult<short> LotsttCancelCall(BSTR* buf, BSTR* lot, LONG hwnd);
    [[nodiscard]] OrxResult<short> LotendRequestCall(BSTR* buf, BSTR* lot, LONG hwnd);
    [[nodiscard]] OrxResult<short> PanelswMaskCall(BSTR* buf, short sw, LONG hwnd);
    [[nodiscard]] OrxResult<short> RetestRequestCall(BSTR* buf, LONG hwnd);
    [[nodiscard]] OrxResult<short> SttdtClearCall(BSTR* buf, BSTR* lot, short dt, short kind,
                                                  LONG hwnd);
    [[nodiscard]] OrxResult<short> AllprmtSetCall(BSTR* buf, BSTR* name, LONG* data, short* type,
                                                  LONG dt, LONG hwnd);
    [[nodiscard]] OrxResult<LONG> PrmtSetCall(BSTR* buf, short pg, short fld, BSTR* txt, LONG hwnd);
    [[nodiscard]] OrxResult<short> PageSetCall(BSTR* buf, short* dtp, short pg, LONG hwnd);
    [[nodiscard]] OrxResult<LONG> PrmtGetCall(short pg, short fld, BSTR* ptr, short sw);
    [[nodiscard]] OrxResult<LONG> PfldGetCall(short pg, short fld, BSTR* ptr, short sw);
    [[nodiscard]] OrxResult<short> PageGetCall(short sw);
    [[nodiscard]] OrxResult<short> PageMemCall(short sw);
    [[nodiscard]] OrxResult<short> PageFncCall(short pg, short num);
    [[nodiscard]] OrxResult<LONG> DtmgrFileCall(BSTR* fname);
    [[nodiscard]] OrxResult<short> TempdtRequestCall(BSTR* buf, short* dt, LONG hwnd);
    [[nodiscard]] OrxResult<LONG> DcmndExecCall(BSTR* buf, BSTR* dcmnd, short sw, LONG* dt,
                                                LONG hwnd);
    [[nodiscard]] OrxResult<short> SttdtRequestCall(BSTR* buf, BSTR* name, short dt, short kind,
                                                    LONG hwnd);
    [[nodiscard]] OrxResult<LONG> DtmgrFuncCall(LONG param);
    [[nodiscard]] OrxResult<LONG> AlarmresetRequestCall(BSTR* buf, LONG hwnd);
    [[nodiscard]] OrxResult<LONG> AbnormalDutCall(BSTR* buf, LONG* dt, LONG hwnd);
    [[nodiscard]] HRESULT AboutBox();

    // ---- the array form of the `dt` arguments ---------------------------------
    // TempdtRequestCall: every temperature the handler returns that `dt` holds.
    [[nodiscard]] OrxResult<short> TempdtRequestValues(BSTR* buf, std::span<short> dt, LONG hwnd);
    // AbnormalDutCall: the device count and its triples, cut to dt.size().
    [[nodiscard]] OrxResult<LONG> AbnormalDutValues(BSTR* buf, std::span<LONG> dt, LONG hwnd);

  signals:
    void OnStart(short dt);
    void OnAlarm(short kind, short unit, short num, LONG dt, LONG add);
    void OnDisplay(short typ, short pg, short fld, short sw, LONG dt, LONG add);
    void OnDtmgr(LONG typ, LONG kind, LONG num, LONG dt, LONG add);
    void OnFstop(short cnt);
    void OnLotend(short dt, short cnt, short max);
    void OnPgset(short pg);
    void OnStop(short dt);
    void OnTmpalm(short dt);
    void OnSttdt(short kind, short num, LONG lotd, LONG acmd);

  protected:
    HRESULT OnEvent(DISPID event, const DISPPARAMS& params) override;
};

}  // namespace Orxlib_tlb
