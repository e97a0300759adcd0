/*
 * Opens a batch on the core's file operations when constructed and closes it in the destructor,
 * catching anything thrown there so that unwinding never throws.
 */
#include "vdFileOpsBatchScope.h"

#include "vdError.h"
#include "vdVireldo.h"

TFileOpsBatchScope::TFileOpsBatchScope(TVireldo& Core, TFileOpsBatchKind Kind) : core_(Core), kind_(Kind)
{
    if (kind_ == TFileOpsBatchKind::Explicit)
        core_.FileOps().Begin();
    else
        core_.FileOps().BeginAuto();
}

TFileOpsBatchScope::~TFileOpsBatchScope()
{
    try {
        // An implicit scope closes only an automatic batch that is still open, so an explicit
        // outer batch survives it.
        if (kind_ == TFileOpsBatchKind::Explicit || (core_.FileOps().Active() && core_.FileOps().Auto()))
            core_.FileOps().End();
    } catch (...) {
        core_.Errors().NoteError(TError::FromCurrentException(QStringLiteral("Ending the file operations failed")));
    }
}
