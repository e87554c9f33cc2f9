// The runtime's classes and the System unit from a script: typed exception
// handlers, raising created exceptions, type tests, System routines.
var S, X, E2;

function Handled;
begin
  Result := System.ExceptObject.ClassName + ' ' + System.ExceptObject.Message;
end;

// ExceptObject answers the exception of the innermost running handler, also
// in routines the handler calls, and nil outside handlers.
procedure ShowExceptObject;
begin
  try
    raise EConvertError.Create('outer');
  except
    on E: Exception do
    begin
      try
        raise EZeroDivide.Create('inner');
      except
        ShowMessage('inner handler: ' + Handled);
      end;
      ShowMessage('outer handler: ' + Handled);
    end;
  end;
  ShowMessage('after handlers: ' + VarToStr(Assigned(System.ExceptObject)));
end;

// Obj[I] := X puts through the default member of a published object; System
// has none, so reading and writing fail alike.
procedure IndexSystem(Writing);
begin
  try
    if Writing then System[1] := 2 else X := System[1];
  except
    on E: Exception do ShowMessage('default member: ' + E.ClassName + ': ' + E.Message);
  end;
end;

procedure Check(Step);
begin
  try
    case Step of
      1: raise EConvertError.Create('converted');
      2: raise EZeroDivide.Create('divided');
      3: raise Exception.Create('plain');
      4: System.Sqrt(-1);
      5: System.Random(1, 2);
      6: System.Ln(0);
      7: System.Round(1e300);
    end;
    ShowMessage(IntToStr(Step) + ' no error');
  except
    on E: EMathError do ShowMessage(IntToStr(Step) + ' math ' + E.ClassName + ': ' + E.Message);
    on E: EConvertError do ShowMessage(IntToStr(Step) + ' convert: ' + E.Message);
    on E: Exception do ShowMessage(IntToStr(Step) + ' other ' + E.ClassName + ': ' + E.Message);
  end;
end;

begin
  for X := 1 to 7 do Check(X);
  E2 := EOverflow.Create('kept');
  ShowMessage('is: ' + VarToStr(E2 is EMathError) + ' ' + VarToStr(E2 is EConvertError) + ' '
    + VarToStr(E2 is System.TObject) + ' ' + VarToStr(E2.InheritsFrom(Exception)));
  ShowMessage('class: ' + E2.ClassType.ClassName + ' ' + E2.ClassParent.ClassName + ' '
    + VarToStr(E2.ClassNameIs('eoverflow')));
  ShowMessage('chr: ' + System.Chr(321) + ' ' + IntToStr(System.Length(System.Concat('ab', 12))));
  ShowMessage('copy: ' + System.Copy('designator', 3, 100) + ' ' + System.Copy('abc', 0, 2)
    + ' ' + IntToStr(System.Pos('sig', 'designator')));
  S := 'abcdef';
  System.Delete(S, 2, 3);
  System.Insert('XY', S, 2);
  ShowMessage('edit: ' + S);
  X := 9;
  System.Include(X, 1);
  ShowMessage('sets: ' + IntToStr(System.SetMake(0, 3, 35)) + ' ' + VarToStr(System.SetIn(3, 9))
    + ' ' + IntToStr(X));
  System.Str(42, 6, S);
  ShowMessage('str: [' + S + ']');
  ShowMessage('numbers: ' + IntToStr(System.Round(2.5)) + ' ' + IntToStr(System.Trunc(-2.7)) + ' '
    + VarToStr(System.Frac(1.25)) + ' ' + VarToStr(System.Odd(7)) + ' ' + IntToStr(System.MaxInt));
  ShowMessage('random: ' + VarToStr(System.Random(10) < 10) + ' ' + IntToStr(System.Random(0)));
  ShowMessage('enum: ' + IntToStr(System.tlbsCRLF));
  X := System.TGUID.Create;
  X.D1 := 7;
  S := X.Copy;
  S.D1 := 8;
  ShowMessage('records: ' + IntToStr(X.D1) + ' ' + IntToStr(S.D1) + ' '
    + VarToStr(System.RecIs(S, System.TGUID)));
  ShowExceptObject;
  IndexSystem(False);
  IndexSystem(True);
  ShowMessage('sizes: ' + VarToStr(System.TObject.InstanceSize > 0) + ' '
    + VarToStr(E2.InstanceSize > System.TObject.InstanceSize));
  X := System.TPtrWrapper.Create(4096);
  ShowMessage('pointers: ' + IntToStr(X.ToInteger) + ' ' + IntToStr(X.Copy.ToInteger) + ' '
    + IntToStr(System.TPtrWrapper.NilValue.ToInteger));
  E2.Free;
  raise Exception.Create('last words');
end;
