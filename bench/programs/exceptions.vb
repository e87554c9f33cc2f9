' Every tenth iteration divides by zero inside Try ... Catch: raising and
' catching a run-time error within one activation.
Function Run()
  Dim I, Sum, Caught
  Sum = 0
  Caught = 0
  For I = 1 To 1000000
    Try
      Sum = Sum + 100 \ (I Mod 10)
    Catch
      Caught = Caught + 1
    End Try
  Next
  Run = Sum & " " & Caught
End Function

MsgBox Run()
