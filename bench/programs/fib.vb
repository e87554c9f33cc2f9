Function Fib(N)
  If N < 2 Then
    Fib = N
  Else
    Fib = Fib(N - 1) + Fib(N - 2)
  End If
End Function

MsgBox Fib(27)
