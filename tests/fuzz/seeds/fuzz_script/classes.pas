type
  TShape = class abstract
    FName : String;
    constructor Create(const n : String); virtual;
    function Area : Float; virtual; abstract;
    property Name : String read FName;
  end;
  TSquare = class (TShape)
    Side : Float;
    function Area : Float; override;
  end;
constructor TShape.Create(const n : String); begin FName := n; end;
function TSquare.Area : Float; begin Result := Side * Side; end;
var q := TSquare.Create('sq');
q.Side := 2;
PrintLn(q.Name + ' ' + FloatToStr(q.Area));
if q is TShape then PrintLn((q as TShape).ClassName);
