// By-reference arguments written as elements, properties and names, and
// assignments to elements of elements: what the callee writes reaches the
// caller's data, index expressions run once, value parameters change nothing.
var A, M, Cube, G, Calls, Parts, I, J, N;

procedure Note(S);
begin
  ShowMessage(S);
end;

procedure Swap(var X; var Y);
var T;
begin
  T := X; X := Y; Y := T;
end;

procedure SetTo(var X; V);
begin
  X := V;
end;

procedure Keep(X);
begin
  X := 99;
end;

function Idx(I);
begin
  Inc(Calls);
  Result := I;
end;

function Seven;
begin
  Result := 7;
end;

procedure SetAndRead(var X);
begin
  X := 42;
  Note('global seen by callee: ' + IntToStr(G));
end;

procedure Shrink(var X);
begin
  A := array[0..0] of Variant;
  X := 7;
end;

procedure Drop(var X);
begin
  A := nil;
  X := 7;
end;

procedure SetRowDirectly(var X);
begin
  M[0][0] := 'direct';
  X := 'through parameter';
end;

function Joined(Arr);
var K;
begin
  Result := '';
  for K := Low(Arr) to High(Arr) do
  begin
    if K > Low(Arr) then Result := Result + ' ';
    Result := Result + VarToStr(Arr[K]);
  end;
end;

begin
  A := array[0..4] of Variant;
  A[0] := 5; A[1] := 3; A[2] := 4; A[3] := 1; A[4] := 2;
  N := 5;
  for I := 0 to N - 2 do
    for J := 0 to N - 2 - I do
      if A[J] > A[J + 1] then Swap(A[J], A[J + 1]);
  Note('sorted: ' + Joined(A));

  M := array[0..2] of Variant;
  for I := 0 to 2 do M[I] := array[0..2] of Variant;
  for I := 0 to 2 do
    for J := 0 to 2 do M[I][J] := I * 10 + J;
  Note('matrix: ' + Joined(M[0]) + ' / ' + Joined(M[1]) + ' / ' + Joined(M[2]));
  Cube := array[0..1] of Variant;
  Cube[1] := array[0..1] of Variant;
  Cube[1][0] := array[0..1] of Variant;
  Cube[1][0][1] := 'deep';
  SetTo(Cube[1][0][0], 'deeper');
  Note('cube: ' + Joined(Cube[1][0]));

  Inc(A[0]);
  Inc(M[1][1], 5);
  Note('inc: ' + IntToStr(A[0]) + ' ' + IntToStr(M[1][1]));
  Parts := array[0..2] of Variant;
  DecodeDate(EncodeDate(2024, 2, 29), Parts[0], Parts[1], Parts[2]);
  Note('decoded: ' + Joined(Parts));
  M[2][0] := 'abcdef';
  Delete(M[2][0], 2, 3);
  Insert('XY', M[2][0], 2);
  Note('edited: ' + M[2][0]);

  Swap(A[0], A[0]);
  Note('aliased swap: ' + IntToStr(A[0]));
  Calls := 0;
  Inc(A[Idx(4)], 10);
  M[Idx(2)][Idx(1)] := 'once';
  Note('index calls: ' + IntToStr(Calls) + ', ' + IntToStr(A[4]) + ', ' + M[2][1]);

  Keep(A[1]);
  Keep(M[1][0]);
  Note('by value: ' + IntToStr(A[1]) + ' ' + IntToStr(M[1][0]));
  SetTo(Seven, 1);
  Note('a routine read as an argument: ' + IntToStr(Seven));
  G := 0;
  SetAndRead(G);
  Note('global: ' + IntToStr(G));

  SetRowDirectly(M[0][1]);
  Note('row written directly and through the parameter: ' + M[0][0] + ', ' + M[0][1]);

  try
    Shrink(A[2]);
  except
    on E: Exception do Note('resized: ' + E.Message);
  end;
  A := array[0..2] of Variant;
  try
    Drop(A[2]);
  except
    on E: Exception do Note('freed: ' + E.Message);
  end;

  try
    raise Exception.Create('message');
  except
    on E: Exception do
    begin
      Insert('the ', E.Message, 1);
      SetTo(E.Message, E.Message + '!');
      Note('property: ' + E.Message);
    end;
  end;
end;
