// The one place the windows show an error the layers below reported: a message box through the
// prompter seam, with the cause below the message.
#pragma once

#include "IPrompter.h"

struct TError;

// Shows E (message and cause) and returns the button chosen.
TMsgResult ShowError(const TError& E, TMsgIcon Icon = TMsgIcon::Error, unsigned Buttons = mbOK);
