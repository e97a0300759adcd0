var m : array [String] of Integer;
m['one'] := 1;
m['two'] := 2;
for var k in m.Keys do PrintLn(k + '=' + m[k].ToString);
m.Delete('one');
var s := 'Hello, World';
PrintLn(s.Length, ' ', Copy(s, 1, 5), ' ', Pos('World', s), ' ', s.Split(',')[1].Trim);
PrintLn(Format('%d-%s-%.2f', [1, 'a', 1.5]));
PrintLn(StrToIntDef('x', 7), ' ', IntToHex(255, 4), ' ', UpperCase(s));
