type TColour = (Red, Green, Blue);
type TPoint = record
  X, Y : Integer;
  function Sum : Integer;
end;
function TPoint.Sum : Integer; begin Result := X + Y; end;
var p : TPoint;
p.X := 1; p.Y := 2;
var cs : set of TColour := [Red, Blue];
Include(cs, Green);
PrintLn(p.Sum, ' ', Green in cs, ' ', Blue.Name);
case p.Sum of
  1..2 : PrintLn('small');
  3 : PrintLn('three');
else PrintLn('big');
end;
