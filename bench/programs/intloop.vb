' The loop runs in a function, so its variables are locals, as in the
' other languages' versions.
Function Run()
  Dim I, Sum
  Sum = 0
  For I = 1 To 5000000
    Sum = (Sum + I * 3) Mod 1000003
  Next
  Run = Sum
End Function

MsgBox Run()
