// TBusyNotice: reports that a long step of the core runs while it lives (when Show is set) and
// that it ended, also on an exception. The core has no cursor of its own: the window turns the
// reports into the hourglass (TCoreEvents::OnBusy).
#pragma once
#include <functional>

class TBusyNotice {
public:
    // Report(True) now and Report(False) at the end; nothing when Show is False or Report unset.
    // The report is copied, so the end is reported even when the window drops its handler
    // meanwhile.
    explicit TBusyNotice(const std::function<void(bool Busy)>& Report, bool Show = true)
    {
        if (Show && Report) {
            report_ = Report;
            report_(true);
        }
    }
    ~TBusyNotice()
    {
        if (report_)
            report_(false);
    }
    TBusyNotice(const TBusyNotice&) = delete;
    TBusyNotice& operator=(const TBusyNotice&) = delete;

private:
    std::function<void(bool Busy)> report_;
};
