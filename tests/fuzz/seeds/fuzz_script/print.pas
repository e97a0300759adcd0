var i: Integer;
begin
  for i := 1 to 3 do
    PrintLn(IntToStr(i * 2));
end.
