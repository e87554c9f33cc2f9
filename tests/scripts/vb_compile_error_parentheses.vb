Sub Show(A, B)
End Sub
Show(1, 2)
