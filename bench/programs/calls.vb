Function Add3(ByVal A, ByVal B, ByVal C)
  Add3 = A + B + C
End Function

Sub Bump(ByRef X)
  X = X + 1
End Sub

Function Run()
  Dim I, S
  S = 0
  For I = 1 To 1000000
    S = Add3(S, I, 1) Mod 1000000
    Bump S
  Next
  Run = S
End Function

MsgBox Run()
