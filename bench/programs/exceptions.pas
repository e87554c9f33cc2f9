// Every tenth iteration divides by zero inside try ... except: raising and
// catching a run-time error within one activation.
function Run;
var I, Sum, Caught;
begin
  Sum := 0;
  Caught := 0;
  for I := 1 to 1000000 do
    try
      Sum := Sum + 100 div (I mod 10);
    except
      Caught := Caught + 1;
    end;
  Result := IntToStr(Sum) + ' ' + IntToStr(Caught);
end;

begin
  ShowMessage(Run);
end;
