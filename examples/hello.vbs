' hello.vb on the "VBScript" engine: the same language, run through the
' engine interfaces (tresk run examples/hello.vbs --call Greeting Ada).
Function Greeting(Who)
  Greeting = "Hello, " & Who & "!"
End Function

MsgBox Greeting("world")
