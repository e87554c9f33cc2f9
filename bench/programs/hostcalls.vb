' Calls a routine of the host's System unit a million times: each call goes
' through the unit's published dispatch interface.
Function Run()
  Dim I, Sum
  Sum = 0
  For I = 1 To 1000000
    Sum = Sum + System.Abs(I - 500000)
  Next
  Run = CStr(Fix(Sum))
End Function

MsgBox Run()
