' Functions and Subs: results, ByRef and ByVal, the call forms, write-back.
Function Twice(X)
  Twice = 2 * X
End Function

Function Early(X)
  If X > 0 Then Return "positive"
  Return "not positive"
End Function

Function Fib(N)
  If N < 2 Then
    Fib = N
  Else
    Fib = Fib(N - 1) + Fib(N - 2)
  End If
End Function

Sub Swap(A, B)
  Dim T
  T = A: A = B: B = T
End Sub

Sub Bump(ByVal V, ByRef R)
  V = V + 1
  R = R + 1
End Sub

Sub Show(A, B)
  MsgBox "show " & A & " " & B
End Sub

Sub NoArgs
  MsgBox "no arguments"
End Sub

Function Count()
  Count = 42
End Function

MsgBox Twice(21) & " " & Early(1) & " " & Early(-1) & " " & Fib(15)

Dim P, Q
P = 1: Q = 2
Swap P, Q
MsgBox "swapped " & P & " " & Q
Call Swap(P, Q)
MsgBox "swapped back " & P & " " & Q

Bump P, Q
MsgBox "byval/byref " & P & " " & Q

' Elements passed by reference are written back.
Dim A(3)
A(0) = "a": A(1) = "b": A(2) = "c"
Swap A(0), A(2)
MsgBox "elements " & A(0) & A(1) & A(2)
Dim M(1, 1)
M(0, 1) = "x": M(1, 0) = "y"
Swap M(0, 1), M(1, 0)
MsgBox "matrix " & M(0, 1) & M(1, 0)

' A call result passed by reference has nowhere to go back to.
Swap Twice(1), P
MsgBox "call result " & P

Show 1, 2
Show (3), 4
Call Show(5, 6)
NoArgs
Call NoArgs
MsgBox Count() & " " & Count

' Round brackets index or call, whichever the value is.
Dim F
F = A
MsgBox "index " & F(1) & ", call " & Twice(F(1) = "b")
