#pragma once
// A scan engine with a main window stand-in that shows nothing: every page the
// engine is given is the last one of the last site, so each step ends in Stop and
// never opens a connection of its own.

#include "scan/scan_engine.h"
#include "base/list_items.h"
#include "base/statistics.h"

class QuietHost : public ScanHost {
public:
    QString domain = QStringLiteral("mysite.example");
    int redirect = 0;
    int reports = 0;

    int chkAuto() const override { return 1; }
    int chkAuto2() const override { return 0; }
    int chkRedirect() const override { return redirect; }
    int chkAudioEmail() const override { return 0; }
    int chkAudioNext() const override { return 0; }
    int chkAudioFinished() const override { return 0; }
    qint32 lMaxPages() const override { return 0; } // no second page
    QString txtTimeoutText() const override { return QStringLiteral("60"); }
    QString txtDomainText() const override { return domain; }
    void SetTxtDomainText(const QString& text) override { domain = text; }
    void SetStatusText(int, const QString&) override {}
    void SetProgress(int) override {}
    void SetProgressFull() override {}
    void SetButtonEnabled(ScanButton, bool) override {}
    void ShowMessage(const QString&) override {}
    void FocusField(ScanField) override {}
    void PlaySoundFile(const QString&) override {}
    void CreateReport() override { ++reports; }
    void ClearSaved() override {}
};

struct ScanRig {
    QuietHost host;
    ListItems List1, List2, List3, lstErr;
    ScanStatistics stats;
    ScanEngine engine{host, List1, List2, List3, lstErr, stats};

    ScanRig()
    {
        AddScanListColumns(List1, List3, lstErr);
    }
};
