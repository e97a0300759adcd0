var a : array of Integer;
a.SetLength;
a.ForEach();
a.Swap(1);
SetLength(a);
Delete(a);
var m : array [String] of Integer;
m.Delete();
PrintLn(IntToStr());
