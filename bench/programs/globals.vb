' Module variables: names the host can read and write, reached by name.
Dim I, Sum
Sum = 0
For I = 1 To 5000000
  Sum = (Sum + I * 3) Mod 1000003
Next
MsgBox Sum
