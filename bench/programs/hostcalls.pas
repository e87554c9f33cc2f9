// Calls a routine of the host's System unit a million times: each call goes
// through the unit's published dispatch interface.
function Run;
var I, Sum;
begin
  Sum := 0;
  for I := 1 to 1000000 do
    Sum := Sum + System.Abs(I - 500000);
  Result := IntToStr(Trunc(Sum));
end;

begin
  ShowMessage(Run);
end;
