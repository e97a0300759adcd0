type TConv = class
  Tag : String;
  function Show<T>(v : T) : String; begin Result := Tag + Name(v); end;
  function Name(v : Variant) : String; begin Result := '<' + VarToStr(v) + '>'; end;
  class function Pair<T>(a, b : T) : array of T; begin Result := [a, b]; end;
  function Lost<T>(v : T) : T;
end;
type TCount = Integer;
type HCount = helper for TCount function Tag : String; begin Result := 'count'; end; end;
type TTemp = record Deg : Integer; end;
function TempToInt(t : TTemp) : Integer; begin Result := t.Deg * 10; end;
operator explicit (TTemp) : Integer uses TempToInt;
var c := TConv.Create;
PrintLn(c.Show<Integer>(1) + TConv.Pair<String>('a', 'b')[1]);
var n : TCount := 3; PrintLn(n.Tag);
var t : TTemp; PrintLn(Integer(t));
PrintLn({$I %FILE%} + {$I %LINE%} + {$I %FUNCTION%});
{$I %NOPE%}
