// Title: Folder summary
// Author: Vireldo
// Description: Counts the pictures in view by format and shape\
// and lists the ones rated 4 or 5.
var i, j, n, wide, tall : Integer;
var formats : array of String;
var counts : array of Integer;
var format : String;
var found : Boolean;

n := GetListCount(LIST_VISIBLE);
for i := 0 to n - 1 do begin
  GetImage(i, LIST_VISIBLE);
  format := GetImageFormat;
  found := False;
  for j := 0 to High(formats) do
    if formats[j] = format then begin
      counts[j] := counts[j] + 1;
      found := True;
    end;
  if not found then begin
    formats.Add(format);
    counts.Add(1);
  end;
  if GetImageWidth >= GetImageHeight then
    Inc(wide)
  else
    Inc(tall);
  if GetImageRating >= 4 then
    WriteLn('Rated ' + IntToStr(GetImageRating) + ': ' + GetImageFilename);
end;

WriteLn(IntToStr(n) + ' pictures: ' + IntToStr(wide) + ' landscape, ' + IntToStr(tall) + ' portrait');
for j := 0 to High(formats) do
  WriteLn('  ' + formats[j] + ': ' + IntToStr(counts[j]));
