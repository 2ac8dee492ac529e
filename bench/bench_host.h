#pragma once
// The tests' stand-in for the main window, made quiet for a headless scan: every option
// and sound off, a page limit of the caller's, and hooks for the end of the scan.

#include <functional>

#include "support/scan_host.h"

namespace bench {

class QuietHost : public FakeHost {
public:
    std::function<void()> onReport; // the scan has stopped and asks for its report
    std::function<void()> onCheckpoint;

    QuietHost(const QString& ownDomain, qint32 pageLimit)
    {
        auto1 = auto2 = redirect = audioEmail = audioNext = audioFinished = 0;
        maxPages = pageLimit;
        domain = ownDomain;
    }
    void CreateReport() override
    {
        FakeHost::CreateReport();
        if (onReport)
            onReport();
    }
    void Checkpoint() override
    {
        if (onCheckpoint)
            onCheckpoint();
    }
};

} // namespace bench
