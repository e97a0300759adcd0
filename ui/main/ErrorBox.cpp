#include "ErrorBox.h"

#include "Seams.h"
#include "vdError.h"

TMsgResult ShowError(const TError& E, TMsgIcon Icon, unsigned Buttons)
{
    return Prompter().MessageBox(E.Caption, E.FullText(), Icon, Buttons);
}
