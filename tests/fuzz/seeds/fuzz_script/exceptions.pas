procedure Check(i : Integer);
begin
  if i > 2 then raise Exception.Create('too big: ' + IntToStr(i));
end;
var i : Integer;
for i := 1 to 4 do
  try
    Check(i);
  except
    on E : Exception do PrintLn(E.Message);
  end;
try
  PrintLn('body');
finally
  PrintLn('finally');
end;
