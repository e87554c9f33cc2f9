// A run-time error ends the script where it happens, inside the function
// that fails, after what ran before it; the failing line is indented with a tab.
function Average(Sum; Count);
begin
	Result := Sum div Count;
end;

begin
  ShowMessage(IntToStr(Average(10, 2)));
  ShowMessage(IntToStr(Average(1, 0)));
  ShowMessage('never shown');
end;
