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

Function Handled
  Handled = System.ExceptObject.ClassName & " " & System.ExceptObject.Message
End Function

' ExceptObject answers the exception of the innermost running Catch, also in
' routines it calls, and Nothing outside.
Sub ShowExceptObject
  Try
    Throw EConvertError.Create("outer")
  Catch E As Exception
    Try
      Throw EZeroDivide.Create("inner")
    Catch
      MsgBox "inner handler: " & Handled
    End Try
    MsgBox "outer handler: " & Handled
  End Try
  MsgBox "after handlers: " & (System.ExceptObject Is Nothing)
End Sub

' Obj(I) = X puts through the default member of a published object; System
' has none, so reading and writing fail alike.
Sub IndexSystem(Writing)
  Dim X
  Try
    If Writing Then
      System(1) = 2
    Else
      X = System(1)
    End If
  Catch E As Exception
    MsgBox "default member: " & E.ClassName & ": " & E.Message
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
ShowExceptObject
IndexSystem False
IndexSystem True
Kept.Free
Throw Exception.Create("last words")
