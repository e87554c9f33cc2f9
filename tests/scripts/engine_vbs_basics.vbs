' The VB-like language on the "VBScript" engine.
Function Fact(N)
  If N <= 1 Then
    Fact = 1
  Else
    Fact = N * Fact(N - 1)
  End If
End Function

Dim Parts(2)
Parts(0) = "a"
Parts(1) = "b"
Parts(2) = "c"
MsgBox Fact(10)
MsgBox Join(Parts, "-")
