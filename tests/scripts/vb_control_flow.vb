' If, For, Do, Select Case and Exit in the VB-like language.
Dim Trace

Sub Add(S)
  Trace = Trace & S
End Sub

Function Classify(N)
  Select Case N
    Case 0
      Classify = "zero"
    Case 1, 2, 3
      Classify = "small"
    Case "x": Classify = "letter"
    Case Else
      Classify = "other"
  End Select
End Function

Function FirstOver(Limit)
  Dim I
  FirstOver = -1
  For I = 1 To 100
    If I * I > Limit Then
      FirstOver = I
      Exit Function
    End If
  Next
  FirstOver = -2
End Function

Sub Loops()
  Dim I, J
  Trace = ""
  For I = 1 To 10
    If I > 7 Then Exit For
    Add I
  Next
  MsgBox "for: " & Trace & " ends at " & I

  Trace = ""
  For I = 10 To 1 Step -3: Add I & " ": Next
  MsgBox "step down: " & Trace

  Trace = ""
  For I = 0 To 1 Step 0.25
    Add I & " "
  Next
  MsgBox "fractional step: " & Trace

  ' The bounds and the step are computed once.
  J = 3
  Trace = ""
  For I = 1 To J
    J = 10
    Add I
  Next
  MsgBox "bound once: " & Trace

  For I = 1 To 0
    MsgBox "never"
  Next

  Trace = ""
  I = 0
  Do While I < 3
    I = I + 1
    Add I
  Loop
  MsgBox "do while: " & Trace

  Trace = ""
  I = 0
  Do Until I >= 3: I = I + 1: Add I: Loop
  MsgBox "do until: " & Trace

  Trace = ""
  I = 10
  Do
    Add I
    I = I + 1
  Loop While I < 3
  MsgBox "loop while runs once: " & Trace

  Trace = ""
  I = 0
  Do
    I = I + 1
    Add I
  Loop Until I = 4
  MsgBox "loop until: " & Trace

  Trace = ""
  I = 0
  Do
    I = I + 1
    If I = 5 Then Exit Do
    For J = 1 To 3
      If J = 2 Then Exit For
      Add I & J & " "
    Next
  Loop
  MsgBox "nested exits: " & Trace
End Sub

Sub Early(Flag)
  If Flag Then Exit Sub
  MsgBox "not left early"
End Sub

Loops
MsgBox "first over 50: " & FirstOver(50)
MsgBox "first over 100000: " & FirstOver(100000)
MsgBox Classify(0) & ", " & Classify(2) & ", " & Classify("x") & ", " & Classify(7)
Early True
Early False

Dim K
K = 5
If K = 1 Then
  MsgBox "wrong"
ElseIf K = 5 Then
  MsgBox "elseif"
Else
  MsgBox "wrong"
End If
If K = 1 Then MsgBox "wrong" : Else MsgBox "single-line else"
If K = 5 Then MsgBox "single-line": MsgBox "two statements"
If K = 1 Then
  MsgBox "wrong"
Else If K = 5 Then
    MsgBox "else if nests"
  End If
End If
' Not under a jump needs no value.
If Not K = 1 Then MsgBox "not"
' And and Or do not evaluate what they need not.
If True Or Undefined Then MsgBox "short or"
If False And Undefined Then MsgBox "wrong" : Else MsgBox "short and"
MsgBox "or value: " & (1 Or 2) & ", " & (0 Or 2) & "; and value: " & (0 And 2) & ", " & (3 And 2)
