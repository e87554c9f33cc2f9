Function Run()
  Dim I, S, Total
  Total = 0
  S = ""
  For I = 1 To 200000
    S = S & "ab"
    If Len(S) > 1000 Then
      Total = Total + Len(S)
      S = ""
    End If
  Next
  Run = Total
End Function

MsgBox Run()
