/*
 * The fake host answers the engine's option queries from plain fields and stores what the engine
 * sends back in others, so a run needs no window. The rig builds an engine over that host, four
 * lists and the statistics. A caller sets options and adds sites to List1 first, runs the engine,
 * then reads the host's records and the rows of List3.
 */
#pragma once
// A main window stand-in for the scan engine: options to set, and a record of what
// the scan showed, played and asked for. Tests and fuzz targets share it.

#include <QMap>
#include <QStringList>
#include <functional>

#include "scan/scan_engine.h"
#include "base/list_items.h"
#include "base/services.h"
#include "base/statistics.h"

class FakeHost : public ScanHost {
public:
    int auto1 = 1, auto2 = 1, redirect = 0, audioEmail = 1, audioNext = 1, audioFinished = 1;
    qint32 maxPages = 500;
    QString timeoutText = QStringLiteral("60");
    QString domain = QStringLiteral("mysite.example");

    QStringList messages;
    QList<ScanField> focus;
    QStringList sounds;
    // Holds just the last state given to each button; one the engine never touched has no entry,
    // which value() reads as false.
    QMap<ScanButton, bool> buttons;
    QString panels[4];
    // Stays -1 until the engine first reports progress, so "never set" differs from a reported 0.
    int progress = -1;
    int reports = 0;
    int clearedSaved = 0;
    int domainWrites = 0;

    int chkAuto() const override { return auto1; }
    int chkAuto2() const override { return auto2; }
    int chkRedirect() const override { return redirect; }
    int chkAudioEmail() const override { return audioEmail; }
    int chkAudioNext() const override { return audioNext; }
    int chkAudioFinished() const override { return audioFinished; }
    qint32 lMaxPages() const override { return maxPages; }
    QString txtTimeoutText() const override { return timeoutText; }
    QString txtDomainText() const override { return domain; }
    void SetTxtDomainText(const QString& t) override
    {
        domain = t;
        // Counts writes of an unchanged text too, which comparing the domain alone would not show.
        ++domainWrites;
    }
    std::function<void(int panel, const QString& text)> onStatus; // runs after the text is set
    void SetStatusText(int panel, const QString& t) override
    {
        // Panels are numbered from 1: panel 4 lands in panels[3], and a number outside 1 to 4
        // would write past the array.
        panels[panel - 1] = t;
        if (onStatus)
            onStatus(panel, t);
    }
    void SetProgress(int v) override { progress = v; }
    void SetProgressFull() override { progress = 100; }
    void SetButtonEnabled(ScanButton b, bool on) override { buttons[b] = on; }
    void ShowMessage(const QString& t) override { messages << t; }
    void FocusField(ScanField f) override { focus << f; }
    void PlaySoundFile(const QString& path) override { sounds << FileNameFromPath(path); }
    void CreateReport() override { ++reports; }
    void ClearSaved() override { ++clearedSaved; }
};

struct Rig {
    FakeHost host;
    ListItems List1, List2, List3, lstErr;
    ScanStatistics stats;
    // Declared last because members are built in order: the host, lists and statistics exist
    // before the engine receives them, and outlive it.
    ScanEngine engine{host, List1, List2, List3, lstErr, stats};

    Rig()
    {
        AddScanListColumns(List1, List3, lstErr);
    }
    int addSite(const QString& site, const QString& number = QStringLiteral("1"))
    {
        const int row = List1.add(site);
        List1.setSubItem(row, 1, number);
        return row;
    }
    QString row(int r) const
    {
        return QStringList{List3.text(r), List3.subItem(r, 1), List3.subItem(r, 2), List3.subItem(r, 3)}.join('|');
    }
};
