' Appends to one string 25000 times: the time grows with the length built.
Function Run()
  Dim I, S
  S = ""
  For I = 1 To 25000
    S = S & "x"
  Next
  Run = Len(S)
End Function

MsgBox Run()
