' An array held in a local variable, filled through a ByRef parameter and
' summed through a ByVal parameter: element access must not copy it.
Sub Fill(ByRef A, ByVal J)
  Dim I
  For I = 0 To 99999
    A(I) = I * J
  Next
End Sub

Function Total(ByVal A)
  Dim I, S
  S = 0
  For I = 0 To 99999
    S = S + A(I)
  Next
  Total = S
End Function

Function Run()
  Dim A(99999), J, Sum
  Sum = 0
  For J = 1 To 10
    Fill A, J
    Sum = Sum + Total(A)
  Next
  Run = Sum
End Function

MsgBox Run()
