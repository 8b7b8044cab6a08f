' lot_run.vbs: the ORX control from a script host, late bound, to copy.
'
'   cscript //nologo lot_run.vbs
'
' Creates the control by its ProgID and connects the script to its events
' (the control's source interface) with the prefix "Orx_": the subs below
' named Orx_<event> are called as the events fire. A script host places the
' control on no form, so the control has no window and its link cannot start
' (Handle reads 0, and DtmgrInitCall 0 would stop the link): the script
' then says so and calls the members that need no link. Where the host gives
' the control a window (a form; see docs/hosting.md), the lot run goes on:
' DtmgrInitCall with Handle, the handler's announcement, a lot start, the
' temperatures and a lot end, each event printed.
Option Explicit

Dim orx, connected, buf, lot, r, i, dt(118)
Set orx = CreateObject("ORX.OrxCtrl.1")
WScript.Echo "created ORX.OrxCtrl.1: Message = " & orx.Message

On Error Resume Next
WScript.ConnectObject orx, "Orx_"
connected = (Err.Number = 0)
If Not connected Then WScript.Echo "events: this script host cannot connect to the control's source interface (" & Hex(Err.Number) & ")"
Err.Clear
On Error GoTo 0

' Members that need no link: the status word kept in the control, the
' current page, a parameter of the panel model.
WScript.Echo "StatusReadCall(0, 3, 1) = " & orx.StatusReadCall(0, 3, 1)
WScript.Echo "StatusReadCall(0, 1, 2) = " & orx.StatusReadCall(0, 1, 2)
WScript.Echo "PageGetCall(0) = " & orx.PageGetCall(0)
Dim text
text = String(32, " ")
WScript.Echo "PrmtGetCall(810, 3, text, 0) = " & orx.PrmtGetCall(810, 3, text, 0) & " (the type code)"
WScript.Echo "DtmgrFuncCall(7) = " & orx.DtmgrFuncCall(7)

' Arrays go as the whole array (ab, not ab(0)): the control fills as many
' elements as it has and leaves numbers in them. ab(0) alone is one element,
' no room for the table: refused.
Dim ab(192)
buf = String(256, Chr(0))
r = orx.AbnormalDutCall(buf, ab, 0)
WScript.Echo "AbnormalDutCall(buf, ab, 0) = " & r & ": " & ab(0) & " devices (" & TypeName(ab(0)) & ")"
On Error Resume Next
r = orx.AbnormalDutCall(buf, ab(0), 0)
WScript.Echo "AbnormalDutCall(buf, ab(0), 0): error " & Err.Number & " (type mismatch)"
Err.Clear
On Error GoTo 0

If orx.Handle = 0 Or Not connected Then
  WScript.Echo "no lot run: the control has no window in this host (Handle = " & orx.Handle & ")"
  WScript.Quit 0
End If

Dim announced, stopped
announced = False
stopped = False
orx.DtmgrInitCall orx.Handle
WaitFor "announced", 10
buf = String(256, Chr(0))
lot = "LOT0001"
WScript.Echo "LotsttRequestCall = " & orx.LotsttRequestCall(buf, lot, 1, 0)
r = orx.TempdtRequestCall(buf, dt, 0)
WScript.Echo "TempdtRequestCall = " & r & ": " & dt(0) & ", " & dt(1) & ", " & dt(2)
WaitFor "stopped", 15
lot = "LOT0001"
WScript.Echo "LotendRequestCall = " & orx.LotendRequestCall(buf, lot, 0)
orx.DtmgrInitCall 0
WScript.Quit 0

Sub WaitFor(what, seconds)
  Dim t
  For t = 1 To seconds * 10
    If Eval(what) Then Exit Sub
    WScript.Sleep 100
  Next
End Sub

Sub Orx_Dtmgr(typ, kind, num, dt, add)
  WScript.Echo "event Dtmgr(" & typ & ", " & kind & ", " & num & ", " & dt & ", " & add & ")"
  If typ = 0 And num = 322 Then announced = True
End Sub
Sub Orx_Start(dt)
  WScript.Echo "event Start(" & dt & ")"
End Sub
Sub Orx_Display(typ, pg, fld, sw, dt, add)
  WScript.Echo "event Display(" & typ & ", " & pg & ", " & fld & ", " & sw & ", " & dt & ", " & add & ")"
End Sub
Sub Orx_Lotend(dt, cnt, max)
  WScript.Echo "event Lotend(" & dt & ", " & cnt & ", " & max & ")"
End Sub
Sub Orx_Stop(dt)
  WScript.Echo "event Stop(" & dt & ")"
  stopped = True
End Sub
Sub Orx_Alarm(kind, unit, num, dt, add)
  WScript.Echo "event Alarm(" & kind & ", " & unit & ", " & num & ", " & dt & ", " & add & ")"
End Sub
