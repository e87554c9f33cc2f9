Dim X
X = 1
MsgBox "before"
X = X / 0
