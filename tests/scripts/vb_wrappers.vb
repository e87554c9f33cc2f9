' The runtime's classes and the System unit from a VB script: typed Catch
' clauses, throwing created exceptions, TypeOf tests, System routines.
Sub Check(Stepping)
  Try
    Select Case Stepping
      Case 1: Throw EConvertError.Create("converted")
      Case 2: Throw EZeroDivide.Create("divided")
      Case 3: Throw Exception.Create("plain")
      Case 4: System.Sqrt -1
    End Select
    MsgBox Stepping & " no error"
  Catch E As EMathError
    MsgBox Stepping & " math " & E.ClassName & ": " & E.Message
  Catch E As EConvertError
    MsgBox Stepping & " convert: " & E.Message
  Catch E As Exception
    MsgBox Stepping & " other " & E.ClassName & ": " & E.Message
  End Try
End Sub

Dim I, Kept, S
For I = 1 To 4
  Check I
Next
Set Kept = EOverflow.Create("kept")
MsgBox "is: " & (TypeOf Kept Is EMathError) & " " & (TypeOf Kept Is EConvertError)
MsgBox "class: " & Kept.ClassType.ClassName & " " & Kept.ClassParent.ClassName
S = "abcdef"
System.Delete S, 2, 3
MsgBox "edit: " & S & " " & System.Copy("designator", 3, 4)
Kept.Free
Throw Exception.Create("last words")
