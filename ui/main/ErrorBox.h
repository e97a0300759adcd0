// The one way the windows show an error the layers below reported (or one they found
// themselves): a message box through the prompter seam, with the cause below the message.
#pragma once

#include "IPrompter.h"
#include "vdError.h"

// Shows E (message and cause; with no caption the box has the program's title) and returns the
// button chosen. An error with neither message nor cause (a refusal with nothing to say) shows nothing.
// Never throws: when the box cannot be shown, nothing is left to show the error with. While the
// program closes on a quit signal (the prompter abandoned) the error goes to standard error.
TMsgResult ShowError(const TError& E, TMsgIcon Icon = TMsgIcon::Error, unsigned Buttons = mbOK);

// Shows a failed command's error (through ShowError), with Caption when the error has none; True
// when the command went well.
bool Report(const TStatus& Status, const QString& Caption);
