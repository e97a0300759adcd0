type
  IGreeter = interface
    function Greet(const n : String) : String;
  end;
  TGreeter = class (TObject, IGreeter)
    function Greet(const n : String) : String;
  end;
  TIntHelper = helper for Integer
    function Twice : Integer;
  end;
function TGreeter.Greet(const n : String) : String; begin Result := 'Hi ' + n; end;
function TIntHelper.Twice : Integer; begin Result := Self * 2; end;
var g : IGreeter := TGreeter.Create;
PrintLn(g.Greet('you'), ' ', (21).Twice);
