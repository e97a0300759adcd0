#include "vdFileOpsBatchScope.h"

#include "vdError.h"
#include "vdVireldo.h"

TFileOpsBatchScope::TFileOpsBatchScope(TVireldo& Core, TFileOpsBatchKind Kind) : core_(Core), kind_(Kind)
{
    if (kind_ == TFileOpsBatchKind::Explicit)
        core_.BeginFileOpsBatch();
    else
        core_.BeginAutoFileOpsBatch();
}

TFileOpsBatchScope::~TFileOpsBatchScope()
{
    try {
        if (kind_ == TFileOpsBatchKind::Explicit || (core_.FileOps.Active && core_.FileOps.Auto))
            core_.EndFileOpsBatch();
    } catch (...) {
        core_.NoteError(TError::FromCurrentException(QStringLiteral("Ending the file operations failed")));
    }
}
