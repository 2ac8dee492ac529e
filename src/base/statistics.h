#pragma once
// The five scan counters: this scan's pages scanned, pages found and links found,
// and the all-time pages scanned and links found.

#include <QObject>
#include <QString>
#include <functional>

class ScanStatistics : public QObject {
    Q_OBJECT
public:
    enum Kind { PageScanned = 0, PageFound = 1, LinkFound = 2 };

    qint32 lStatPagesScanned = 0;
    qint32 lStatPagesFound = 0;
    qint32 lStatLinksFound = 0;
    qint32 lHistPagesScanned = 0;
    qint32 lHistLinksFound = 0;

    // Where the all-time counters are kept (key, decimal value); set by the window.
    std::function<void(const QString& key, const QString& value)> saveSetting;

    // Counts one event of the kind, keeps the all-time counter and asks for a redisplay.
    // Other kinds count nothing but still redisplay.
    void CountStat(int kind);
    void ResetScan();

signals:
    void changed(); // the window rewrites its five labels (StatsD)
};
