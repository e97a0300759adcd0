type TFn = function (x : Integer) : Integer;
function Inc1(x : Integer) : Integer; begin Result := x + 1; end;
function Apply(f : TFn; v : Integer) : Integer; begin Result := f(v); end;
function Twice(lazy v : Integer) : Integer; begin Result := v + v; end;
var n := 0;
function Next : Integer; begin Inc(n); Result := n; end;
PrintLn(Apply(Inc1, 4), ' ', Twice(Next), ' ', n);
var f : TFn := Inc1;
if Assigned(f) then PrintLn(f(1));
