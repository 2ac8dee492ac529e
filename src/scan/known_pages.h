#pragma once
// Answers "is this link already known?" (a listed site, part of a queued page, part
// of a page in the history) exactly as the plain scan of every entry would, without
// scanning every entry: big sites queue tens of thousands of pages.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>
#include <functional>

class ListItems;

// Which stored texts contain a given text, ignoring case. Texts are found through
// their five-character pieces; only the entries holding the query's rarest piece are
// compared in full.
class SubstringIndex {
public:
    void insert(quint32 id, const QString& text);
    void erase(quint32 id);
    void clear();
    bool anyContains(const QString& text, const std::function<bool(quint32)>& accept = {}) const;
    int size() const { return int(m_texts.size()); }

private:
    void compact();

    QHash<quint32, QString> m_texts; // case-folded
    QHash<quint64, quint32> m_exact; // a text's hash to one of the ids that hold it
    QHash<quint64, QVector<quint32>> m_postings;
    QSet<quint32> m_long;            // texts too long to post: compared in full
    qint64 m_livePostings = 0;
    qint64 m_deadPostings = 0;
};

class KnownPages : public QObject {
    Q_OBJECT
public:
    KnownPages(const ListItems& List1, const ListItems& List2, QObject* parent = nullptr);

    // Mirrors a write of the page history. A queue row added next with the same text
    // is answered by this entry while it stays in the history's live part, so it is
    // not indexed a second time (the scan queues every page it stores).
    void SetHistory(qint32 index, const QString& page);
    // The page history, as far as the current site has filled it, is entries 0 to
    // lPagesFound; once that passes the last entry every link counts as known.
    bool IsKnownUrl(QString& link, qint32 lPagesFound);

private:
    void QueueInserted(int first, int last);
    void QueueRemoved(int first, int last);
    void QueueReset();
    void QueueChanged(int first, int last);
    void IndexQueueRow(int row);
    void UnshadowAll();

    const ListItems& m_sites;
    const ListItems& m_queue;
    QSet<QString> m_siteForms;
    bool m_sitesDirty = true;
    SubstringIndex m_queueIndex;
    QVector<quint32> m_queueIds; // id of each queue row, in row order; 0: shadowed
    quint32 m_nextId = 1;
    SubstringIndex m_history;    // id = history index
    // The last history write, until a queue row takes it as its shadow.
    qint32 m_lastHistoryIndex = -1;
    QString m_lastHistoryText;
    // Highest history index a shadowed queue row relies on (-1: none). A question
    // about a shorter history, or a write at or below it, indexes those rows after all.
    qint32 m_maxShadow = -1;
};
