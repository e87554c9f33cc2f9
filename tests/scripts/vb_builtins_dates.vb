' Date and time built-ins through the language: parts, weekdays and their
' names, date arithmetic, and results outside the Date range refused.
Dim D
D = CDate("2/3/2021 6:30:15 PM")
MsgBox "CDate: " & D & " " & TypeName(D)
MsgBox "parts: " & Year(D) & " " & Month(D) & " " & Day(D) & " " & Hour(D) & " " & Minute(D) & " " & Second(D) & " " & IsNull(Year(Null))
MsgBox "DateValue TimeValue: " & DateValue(D) & " " & TimeValue(D)
MsgBox "Weekday: " & Weekday(#2021-01-03#) & " " & Weekday(#2021-01-03#, vbMonday) & " " & Weekday(#2021-01-03#, vbUseSystemDayOfWeek)
MsgBox "names: " & WeekdayName(1) & " " & WeekdayName(1, True) & " " & WeekdayName(1, False, vbMonday) & " " & MonthName(2) & " " & MonthName(12, True)
MsgBox "DateSerial: " & DateSerial(2021, 14, 1) & " " & DateSerial(21, 1, 0) & " " & DateSerial(99, 5, 1)
MsgBox "TimeSerial: " & TimeSerial(12, 90, 0) & " " & TimeSerial(36, 0, 0)
MsgBox "DateAdd: " & DateAdd("m", 1, #2021-01-31#) & " " & DateAdd("yyyy", 1, #2020-02-29#) & " " & DateAdd("h", 6, D) & " " & DateAdd("ww", -1, "1/31/2021")
MsgBox "IsDate: " & IsDate(D) & " " & IsDate("2/30/2021") & " " & IsDate("12:30")
MsgBox "clock: " & (Date <= Now) & " " & (Time < 1) & " " & (Timer < 86400) & " " & TypeName(Now)

Dim X
Try: X = DateSerial(2021, 1, 2147483647): MsgBox "no error": Catch: MsgBox "DateSerial past 9999 raised": End Try
Try: X = DateAdd("x", 1, D): MsgBox "no error": Catch: MsgBox "DateAdd with an unknown interval raised": End Try
Try: X = Weekday(D, 8): MsgBox "no error": Catch: MsgBox "Weekday from day 8 raised": End Try
X = MonthName(13)
