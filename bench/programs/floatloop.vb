Function Run()
  Dim I, X
  X = 0.0
  For I = 1 To 3000000
    X = X + 1.0 / (I * 1.5) - X * 0.000001
  Next
  Run = Round(X * 1000000)
End Function

MsgBox Run()
