' hello.vb: the first script in the VB-like language: procedures, a value
' from the host and an error that the script handles itself.
'
'   tresk run examples/hello.vb                      greets the world
'   tresk run examples/hello.vb --value Name=Ada     greets Ada
'   tresk run examples/hello.vb --call Greeting Bob  prints a greeting for Bob

Dim Greeted
Greeted = 0

Function Greeting(Who)
  Greeted = Greeted + 1
  Greeting = "Hello, " & Who & "!"
End Function

Sub Countdown(N)
  Dim I
  For I = N To 1 Step -1
    MsgBox I & "..."
  Next
End Sub

Countdown 3
' Name is a value the host may publish. Global names are looked up when the
' code runs, so a missing one is a run-time error the script can catch.
Try
  MsgBox Greeting(Name)
Catch
  MsgBox Greeting("world")
End Try
MsgBox "Greetings so far: " & Greeted
