' A script host creates the control by its ProgID, as an installed ORX is
' used from VBScript: prints what Message reads (1124) and the result.
Set orx = CreateObject("ORX.OrxCtrl.1")
WScript.Echo "ORX.OrxCtrl.1 created by a script host: Message = " & orx.Message
If orx.Message <> 1124 Then WScript.Quit 1
WScript.Quit 0
