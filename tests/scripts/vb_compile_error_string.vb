Dim S
S = "fine"
S = "never closed
