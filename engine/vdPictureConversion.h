// TPictureConversion: converting the view's pictures to another file format beside them, one at
// once or a selection on the format converter's workers (vdFormatConverter.h). A categorised
// image's copy is catalogued with the same categories and joins the view. Owned by the core
// (TVireldo::Conversion()); GUI thread only (the converter's results come back through its poster).
#pragma once

#include "vdError.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QString;
class TImageItem;
class TVireldo;

class TPictureConversion {
public:
    explicit TPictureConversion(TVireldo& Core);
    ~TPictureConversion();
    TPictureConversion(const TPictureConversion&) = delete;
    TPictureConversion& operator=(const TPictureConversion&) = delete;

    // A catalogue entry for NewFileName copied from the catalogued Item with its categories;
    // null when Item is not catalogued; the error, with SQLite's message as its cause, when the
    // entry could not be made (then nothing of it was written).
    [[nodiscard]] TResult<std::unique_ptr<TImageItem>> CloneItemWithTags(const TImageItem& Item,
                                                                         const QString& NewFileName);
    // Writes Item's picture as NewFileName (format by extension) beside it; False when that name
    // exists or the picture cannot be read or written. A categorised item's copy joins the view
    // with its categories.
    bool SaveAsFormat(const TImageItem& Item, const QString& NewFileName);
    // Converts the files of Items to Format beside them (the name with the format's extension)
    // on worker threads; the window stays live. Each written file is noted as the program's own
    // and a categorised item's copy joins the view, on the GUI thread as it comes. Progress
    // (done, total) and Finished (the targets not written, each with its reason; whether the
    // rest was cancelled) run on the GUI thread. Items the core does not hold are passed over.
    // False while a conversion runs.
    bool StartConvert(std::span<const TImageItem* const> Items, uint8_t Format,
                      std::function<void(int Done, int Total)> Progress,
                      std::function<void(const QStringList& Failed, bool Cancelled)> Finished);
    // A file written from Item's picture: noted as the program's own; a categorised item's copy
    // joins the view with its categories.
    void Converted(const TImageItem& Item, const QString& NewFileName);
    // Files not begun are skipped and those being written dropped; Finished comes after.
    void CancelConvert();
    bool Converting() const;

private:
    // The tests' wait for the run in progress (vdCoreTestHooks.h).
    friend class TCoreTestHooks;
    TVireldo& core_;
    // The conversion in progress; shared_ptr for the incomplete type.
    struct TConvertRun;
    std::shared_ptr<TConvertRun> convertRun_;
};
