' Nothing runs when the script does not compile: a single-line If takes
' its Else only after a colon.
MsgBox "never shown"

Sub Later(A)
  If A Then MsgBox "a" Else MsgBox "b"
End Sub
