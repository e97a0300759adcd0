type
  IBox<T> = interface function Get : T; end;
  TBox<T> = class(TObject, IBox<T>)
    V : T;
    Items : array of T;
    function Get : T; begin Result := V; end;
    procedure Add(x : T);
  end;
  TPair<K; V : record> = record Key : K; Value : V; end;
  TCell<T> = record Value : T; end;
  TProc<T> = procedure(v : T);
  TList<T> = array of T;
procedure TBox<T>.Add(x : T);
begin
  Items.Add(x);
  V := V + x;
end;
function Max<T>(a, b : T) : T; begin if a > b then Result := a else Result := b; end;
var b := new TBox<Integer>;
b.Add(2); b.Add(3);
PrintLn(b.Get);
var s := TBox<String>.Create;
s.Add('a');
var p : TPair<String, TCell<Integer>>;
p.Value.Value := Max(1, 2);
var l : TList<Float>;
l.Add(Max<Float>(1.5, 0.5));
PrintLn(l[0]);
var bad := new TBox<Boolean>;
