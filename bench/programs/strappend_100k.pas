// Appends to one string 100000 times: the time grows with the length built.
function Run;
var I, S;
begin
  S := '';
  for I := 1 to 100000 do
    S := S + 'x';
  Result := Length(S);
end;

begin
  ShowMessage(IntToStr(Run));
end;
