Function Run()
  Dim A(99999), I, J, Sum
  Sum = 0
  For J = 1 To 10
    For I = 0 To 99999
      A(I) = I * J
    Next
    For I = 0 To 99999
      Sum = Sum + A(I)
    Next
  Next
  Run = Sum
End Function

MsgBox Run()
