' Host routines reached through member calls: arguments of other types
' converted, by-reference arguments written back, calls the routine does not
' take, and a routine's errors, handled with their class and message and
' unhandled with the position of the call.
Dim S, N

Sub Attempt(Stp)
  Try
    Select Case Stp
      Case 1: MsgBox System.Abs("-2.5")
      Case 2: MsgBox System.Abs("minus")
      Case 3: MsgBox System.Sqrt(-1)
      Case 4: MsgBox System.Copy("abc", 2)
      Case 5: MsgBox System.NoSuchRoutine(1)
      Case 6: MsgBox System(1)
    End Select
  Catch E As Exception
    MsgBox Stp & " " & E.ClassName & ": " & E.Message
  End Try
End Sub

For N = 1 To 6
  Attempt N
Next
S = "abcdef"
System.Delete S, 2, 3
MsgBox S
N = System.Ln(0)
