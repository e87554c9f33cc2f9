' Numeric and conversion built-ins through the language, constants read
' without brackets, and the call forms the built-ins refuse.
MsgBox "Abs Sqr Exp Log: " & Abs(-2.5) & " " & Sqr(16) & " " & Exp(0) & " " & Log(1)
MsgBox "trigonometry: " & Atn(1) * 4 & " " & Sin(0) & " " & Cos(0) & " " & Tan(0)
MsgBox "Int Fix: " & Int(-3.7) & " " & Fix(-3.7) & " " & IsNull(Int(Null)) & " " & IsNull(Abs(Null))
MsgBox "Round: " & Round(2.5) & " " & Round(3.5) & " " & Round(2.25, 1) & " " & TypeName(Round(1.5)) & " " & TypeName(Round(1.5, 1))
MsgBox "Sgn: " & Sgn(-7) & " " & Sgn(0) & " " & Sgn(0.5)
MsgBox "Hex Oct: " & Hex(255) & " " & Hex(-1) & " " & Hex(65536) & " " & Oct(8)
MsgBox "RGB: " & RGB(1, 2, 3) & " " & RGB(256, 257, -1)
MsgBox "conversions: " & CBool(2) & " " & CByte(300) & " " & CCur(1.23456) & " " & CDbl("1.5") & " " & CInt(2.5) & " " & CLng("-7") & " " & CSng(0.5) & " " & CStr(12) & "!"
MsgBox "types: " & TypeName(CByte(1)) & " " & TypeName(CCur(1)) & " " & TypeName(CDate(1)) & " " & TypeName(CSng(1)) & " " & TypeName(CInt(1.5))
Dim R, I, InRange
InRange = True
Randomize
For I = 1 To 100
  R = Rnd
  If R < 0 Or R >= 1 Then InRange = False
Next
MsgBox "Rnd in range: " & InRange
MsgBox "constants: " & vbString & " " & vbArray & " " & vbYesNo + vbQuestion & " " & Int64 & " " & vbTextCompare

Dim X
Try: X = vbString(1): MsgBox "no error": Catch: MsgBox "a constant with brackets raised": End Try
Try: X = Randomize: MsgBox "no error": Catch: MsgBox "Randomize in an expression raised": End Try
Try: X = Round(1, 2, 3): MsgBox "no error": Catch: MsgBox "Round with three arguments raised": End Try
Try: X = Sqr(-1): MsgBox "no error": Catch: MsgBox "Sqr of -1 raised": End Try
Try: X = Log(0): MsgBox "no error": Catch: MsgBox "Log of 0 raised": End Try
Try: X = Exp(1000): MsgBox "no error": Catch: MsgBox "Exp of 1000 raised": End Try
X = CInt("many")
