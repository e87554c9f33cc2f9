' String built-ins through the language: ANSI codes, casing, parts of texts,
' comparison and searching, Null passed through, and refused arguments.
Function Show(A)
  Show = "(" & Join(A, "|") & ")"
End Function

MsgBox "Chr Asc: " & Chr(65) & Chr(128) & " " & Asc("A") & " " & Asc(Chr(233)) & " " & Asc("ā")
MsgBox "String Space: [" & String(3, 42) & "] [" & String(2, "66") & "] [" & Space(2) & "]"
MsgBox "casing: " & UCase("straße") & " " & LCase("ÀBC")
MsgBox "Len: " & Len("abc") & " " & Len(12) & " " & IsNull(Len(Null)) & " " & IsNull(UCase(Null))
MsgBox "trims: [" & LTrim("  a  ") & "] [" & RTrim("  a  ") & "] [" & Trim("  a  ") & "]"
MsgBox "parts: " & Left("abc", 2) & " " & Mid("abc", 2) & " " & Mid("abc", 2, 1) & " " & Right("abc", 5) & " [" & Mid("abc", 9) & "]"
MsgBox "StrReverse: " & StrReverse("abc")
MsgBox "StrComp: " & StrComp("a", "b") & " " & StrComp("b", "a") & " " & StrComp("A", "a", vbTextCompare) & " " & StrComp("A", "a", vbBinaryCompare)
MsgBox "InStr: " & InStr("abc", "c") & " " & InStr(0, "abc", "c") & " " & InStr("abc", "d") & " " & InStr(1, "ABC", "b", 1)
MsgBox "InStrRev: " & InStrRev("abcabc", "bc", 5) & " " & InStrRev("abcabc", "bc")
MsgBox "Split: " & Show(Split("a,b,c", ",")) & " " & Show(Split("a,b,c", ",", 2)) & " " & UBound(Split("")) & " " & Show(Split("a b"))
MsgBox "Replace: " & Replace("aaa", "a", "b", 2) & " " & Replace("abab", "a", "xa") & " " & Replace("aAa", "a", "-", 1, -1, vbTextCompare) & " " & Replace("aaaa", "a", "b", 1, 2)

Dim X
Try: X = Mid("abc", 0): MsgBox "no error": Catch: MsgBox "Mid from 0 raised": End Try
Try: X = Left("abc", -1): MsgBox "no error": Catch: MsgBox "Left of -1 raised": End Try
Try: X = Chr(256): MsgBox "no error": Catch: MsgBox "Chr(256) raised": End Try
Try: X = Space(2000000000): MsgBox "no error": Catch: MsgBox "a huge Space raised": End Try
Try: X = Replace("a", "a", "b", 0): MsgBox "no error": Catch: MsgBox "Replace from 0 raised": End Try
X = Asc("")
MsgBox "not reached"
