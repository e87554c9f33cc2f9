' Array and value built-ins through the language, and the dialogs: message
' boxes answer with their first button, input boxes read standard input.
Dim A, Grid(2, 3), Empty1, N
A = Array(1, "two", 3.5)
MsgBox "Array: " & LBound(A) & ".." & UBound(A) & " " & Join(A, ",") & " " & UBound(Array())
MsgBox "bounds of dimension 2: " & LBound(Grid, 2) & ".." & UBound(Grid, 2)
MsgBox "Join: [" & Join(Array("a", "b")) & "] Filter: " & Join(Filter(Array("x", "xy", "X"), "x"), ",") & " " & Join(Filter(Array("x", "xy", "X"), "x", True, vbTextCompare), ",") & " " & Join(Filter(Array("x", "xy", "X"), "x", False), ",")
MsgBox "VarType: " & VarType(A) & " " & VarType("s") & " " & VarType(Empty1) & " " & VarType(Null) & " " & (VarType(N) = vbEmpty)
MsgBox "TypeName: " & TypeName(A) & " " & TypeName(Nothing) & " " & TypeName(1.5) & " " & TypeName("s") & " " & TypeName(True)
MsgBox "Is tests: " & IsArray(A) & " " & IsEmpty(Empty1) & " " & IsNull(Null) & " " & IsObject(Nothing) & " " & IsNumeric("1.5") & " " & IsNumeric("x") & " " & IsNumeric(#2021-01-01#)

N = MsgBox("Shall we?", vbYesNo + vbQuestion, "Title")
MsgBox "answer: " & N & " " & (N = vbYes)
N = InputBox("Your name?", "Title", "nobody")
MsgBox "hello " & N
N = InputBox("Again?")
MsgBox "cancelled: " & IsEmpty(N)

Dim X
Try: X = Join(Grid): MsgBox "no error": Catch: MsgBox "Join of two dimensions raised": End Try
Try: X = UBound(A, 2): MsgBox "no error": Catch: MsgBox "UBound of a missing dimension raised": End Try
X = LBound(5)
