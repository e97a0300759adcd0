// Title: Tag portrait pictures
// Author: Vireldo
// Description: Tags every picture in view that is taller than wide,\
// then selects the tagged ones.
// Attach: Select
var i, tagged : Integer;

for i := 0 to GetListCount(LIST_VISIBLE) - 1 do begin
  GetImage(i, LIST_VISIBLE);
  if GetImageHeight > GetImageWidth then begin
    SetImageFlag(IMGFLAG_TAGGED, True);
    Inc(tagged);
  end;
end;
// Repaint the grid, then let the window select what is tagged.
Changed;
Execute('Select tagged files');
WriteLn(IntToStr(tagged) + ' portrait pictures tagged and selected');
