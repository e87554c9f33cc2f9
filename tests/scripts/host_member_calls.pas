// Host routines reached through member calls: arguments of other types
// converted, var parameters written back, calls the routine does not take,
// and a routine's errors, handled with their class and message and
// unhandled with the position of the call.
var S, N;

procedure Attempt(Step);
begin
  try
    case Step of
      1: ShowMessage(VarToStr(System.Abs('-2.5')));
      2: ShowMessage(VarToStr(System.Abs('minus')));
      3: ShowMessage(VarToStr(System.Sqrt(-1)));
      4: ShowMessage(System.Copy('abc', 2));
      5: ShowMessage(VarToStr(System.NoSuchRoutine(1)));
      6: ShowMessage(VarToStr(System[1]));
    end;
  except
    on E: Exception do ShowMessage(IntToStr(Step) + ' ' + E.ClassName + ': ' + E.Message);
  end;
end;

begin
  for N := 1 to 6 do Attempt(N);
  S := 'abcdef';
  System.Delete(S, 2, 3);
  ShowMessage(S);
  N := System.Ln(0);
end;
