' Try with typed Catch clauses, Finally, Throw and re-throw, Exit and
' Return through handlers, and the run-time errors scripts can catch.
Function Describe(E)
  Describe = E.ClassName & ": " & E.Message
End Function

Sub Typed(Kind)
  Dim X
  Try
    Select Case Kind
      Case 1: X = 1 \ 0
      Case 2: X = CInt("x")
      Case 3: Throw Exception.Create("plain")
      Case 4: X = 1 / 0
    End Select
    MsgBox "no error"
  Catch E As EIntDivByZero
    MsgBox "integer: " & E.Message
  Catch E As EMathError
    MsgBox "math: " & E.Message
  Catch
    MsgBox "catch-all"
  End Try
End Sub

Sub Unhandled
  Try
    Throw EConvertError.Create("goes on")
  Catch E As EIntError
    MsgBox "wrong clause"
  End Try
End Sub

Sub ReThrow
  Try
    Try
      Throw Exception.Create("first")
    Catch E As Exception
      MsgBox "inner saw " & E.Message
      E.Message = "first, amended"
      Throw
    End Try
  Catch E As Exception
    MsgBox "outer saw " & E.Message
  End Try
End Sub

Function FinallyRuns()
  Dim Log
  Try
    Try
      Log = "try "
      Throw Exception.Create("boom")
    Finally
      Log = Log & "finally"
    End Try
  Catch E As Exception
    FinallyRuns = Log & " then catch: " & E.Message
  End Try
End Function

Function ReturnThroughFinally()
  Try
    Return "returned"
  Finally
    MsgBox "finally before return"
  End Try
  ReturnThroughFinally = "not reached"
End Function

Dim E
E = "the global E"

Function ExitThroughCatch()
  Dim I, Trace
  For I = 1 To 3
    Try
      If I = 2 Then Throw Exception.Create("at two")
      Trace = Trace & I
    Catch E As Exception
      Trace = Trace & " caught " & E.Message
      Exit For
    End Try
  Next
  ' Leaving the clause gives the name E back to the global variable.
  ExitThroughCatch = Trace & "; after the loop E is " & E
End Function

Sub ExitInFinally
  Try
    MsgBox "in try"
  Finally
    Exit Sub
  End Try
End Sub

Sub RuntimeErrors
  Dim N, X, Obj, Arr(2)
  For N = 1 To 6
    Try
      Select Case N
        Case 1: X = NoSuchName
        Case 2: ExitInFinally
        Case 3: X = Arr(7)
        Case 4: Obj = Nothing: Obj.Foo
        Case 5: Throw 5
        Case 6: Describe 1, 2
      End Select
    Catch E As Exception
      MsgBox N & " " & Describe(E)
    End Try
  Next
End Sub

Typed 0
Typed 1
Typed 2
Typed 3
Typed 4
Try
  Unhandled
Catch E As Exception
  MsgBox "unhandled went on: " & Describe(E)
End Try
ReThrow
MsgBox FinallyRuns()
MsgBox ReturnThroughFinally()
MsgBox ExitThroughCatch()
RuntimeErrors
Try
  Throw Exception.Create("swallowed")
Catch
End Try
MsgBox "is: " & (TypeOf EConvertError.Create("x") Is Exception) & " " & (TypeOf Exception.Create("x") Is EConvertError)
Throw EConvertError.Create("the end")
