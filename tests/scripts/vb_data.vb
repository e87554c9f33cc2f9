' Literals, operators, arrays and objects.
MsgBox "precedence: " & 1 + 2 * 3 & " " & (1 + 2) * 3 & " " & -2 ^ 2 & " " & 2 ^ 3 ^ 2
MsgBox "division: " & 7 / 2 & " " & 7 \ 2 & " " & 7 Mod 3 & " " & -7 Mod 3
MsgBox "logic: " & (True Xor False) & " " & (True Eqv False) & " " & (False Imp False) & " " & Not 0
MsgBox "not binds tight: " & (Not 1 = 2)
MsgBox "compare: " & (1 < 2) & " " & (2 <= 1) & " " & ("a" <> "b") & " " & ("B" > "a") & " " & (3 >= 3)
MsgBox "hex: " & &FF & " " & &10 & " " & &FFFFFFFF & " " & &7fffffff
MsgBox "floats: " & 1.5 & " " & 2.5E3 & " " & 1E-2 & " " & 1.
MsgBox "strings: " & "say ""hi""" & " " & "a" & 1 & True
MsgBox "dates: " & #2021-12-31# & " " & #2021/12/31 10:20:30 PM# & " " & #2003/1/2 12:00 AM# & " " & #10:20 2021-1-2#
MsgBox "two-digit years: " & #29-1-2# & " " & #30-1-2#
MsgBox "empty: [" & Empty & "] null concatenates: [" & Null & "]"
Dim Long_Line
Long_Line = 1 + _
  2 + _
  3
MsgBox "continued: " & Long_Line
Dim [End], [two words]
[End] = "bracketed"
[two words] = "names"
MsgBox [End] & " " & [two words]

Dim A(2, 3), B(5) As Integer, C(), S
A(2, 3) = "corner"
MsgBox "dim: " & A(2, 3) & " [" & A(0, 0) & "] " & B(5) + 1
ReDim B(2)
MsgBox "redim clears: [" & B(0) & "]"
B(0) = "kept"
ReDim Preserve B(10)
B(10) = "new"
MsgBox "preserve: " & B(0) & " " & B(10)
ReDim C(1)
C(1) = "c"
MsgBox "redim of an unbounded array: " & C(1)
Erase B
MsgBox "erased: [" & B & "]"
S = "init"
Dim T: T = S & "ed"
MsgBox T

Dim O
Set O = Nothing
MsgBox "is nothing: " & (O Is Nothing) & " " & (O Is Not Nothing)

Sub Local
  Dim X(1) As Double, Y = 3, Z
  X(1) = Y / 2
  ReDim Preserve X(2)
  X(2) = X(1) * 2
  MsgBox "local arrays: " & X(1) & " " & X(2) & " [" & Z & "]"
  Erase X
  MsgBox "local erased: [" & X & "]"
End Sub
Local
