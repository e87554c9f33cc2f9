' The sieve over a typed Boolean array.
Function Run()
  Dim Flags, I, K, Count, Rounds
  For Rounds = 1 To 5
    ReDim Flags(200000) As Boolean
    Count = 0
    For I = 2 To 200000
      Flags(I) = True
    Next
    For I = 2 To 200000
      If Flags(I) Then
        Count = Count + 1
        K = I + I
        Do While K <= 200000
          Flags(K) = False
          K = K + I
        Loop
      End If
    Next
  Next
  Run = Count
End Function

MsgBox Run()
