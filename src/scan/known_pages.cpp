#include "scan/known_pages.h"

#include "scan/link_tests.h"
#include "shell/list_items.h"

// ---------------------------------------------------------------------------

namespace {

// Each text is posted under three kinds of key. Three-character pieces (Key(), the
// low 48 bits) answer any query of three characters or more. Five-character pieces
// (hashed, bit 62 set) are far rarer than three-character ones in a site's many
// similar addresses, so a query of five characters or more has few texts left to
// compare. The whole text (hashed, bit 63 set) answers a query equal to a stored
// text at once. The kinds never share a key; hashed keys may collide, which only
// adds texts to compare.
constexpr int kLongPiece = 5;

quint64 LongKey(const QChar* c)
{
    const quint64 hash = qHash(QStringView(c, kLongPiece), size_t(0x2545f491));
    return (quint64(1) << 62) | (hash & ((quint64(1) << 62) - 1));
}

quint64 WholeKey(const QString& folded)
{
    return (quint64(1) << 63) | (quint64(qHash(folded, size_t(0x5bd1e995))) & ((quint64(1) << 63) - 1));
}

qsizetype PieceCount(qsizetype size)
{
    return std::max<qsizetype>(0, size - 2) + std::max<qsizetype>(0, size - (kLongPiece - 1));
}

} // namespace

void SubstringIndex::insert(quint64 id, const QString& text)
{
    if (m_texts.contains(id))
        erase(id);
    const QString folded = text.toCaseFolded();
    m_texts.insert(id, folded);
    m_postings[WholeKey(folded)].append(id);
    QSet<quint64> seen;
    const auto post = [&](quint64 key) {
        if (seen.contains(key))
            return;
        seen.insert(key);
        m_postings[key].append(id);
        ++m_livePostings;
    };
    for (qsizetype i = 0; i + 3 <= folded.size(); ++i)
        post(Key(folded.constData() + i));
    for (qsizetype i = 0; i + kLongPiece <= folded.size(); ++i)
        post(LongKey(folded.constData() + i));
}

void SubstringIndex::erase(quint64 id)
{
    const auto it = m_texts.find(id);
    if (it == m_texts.end())
        return;
    const qsizetype pieces = PieceCount(it->size());
    m_texts.erase(it);
    // Postings are dropped lazily: a lookup skips ids that are gone.
    m_livePostings -= pieces;
    m_deadPostings += pieces;
    if (m_deadPostings > 100000 && m_deadPostings > m_livePostings)
        compact();
}

void SubstringIndex::clear()
{
    m_texts.clear();
    m_postings.clear();
    m_livePostings = m_deadPostings = 0;
}

void SubstringIndex::compact()
{
    const QHash<quint64, QString> texts = m_texts;
    clear();
    for (auto it = texts.begin(); it != texts.end(); ++it)
        insert(it.key(), it.value());
}

bool SubstringIndex::anyContains(const QString& text, const std::function<bool(quint64)>& accept) const
{
    const QString folded = text.toCaseFolded();
    auto matches = [&](quint64 id) {
        if (accept && !accept(id))
            return false;
        const auto it = m_texts.find(id);
        return it != m_texts.end() && it->contains(folded);
    };
    // Postings are dropped lazily, so a whole-text posting may name an id that is
    // gone or holds another text now: `matches` and the comparison sort that out.
    const auto whole = m_postings.constFind(WholeKey(folded));
    if (whole != m_postings.cend()) {
        for (const quint64 id : *whole) {
            const auto it = m_texts.constFind(id);
            if (it != m_texts.cend() && *it == folded && (!accept || accept(id)))
                return true;
        }
    }
    if (folded.size() < 3) {
        for (auto it = m_texts.begin(); it != m_texts.end(); ++it)
            if (matches(it.key()))
                return true;
        return false;
    }
    const QVector<quint64>* rarest = nullptr;
    const auto consider = [&](quint64 key) {
        const auto it = m_postings.find(key);
        if (it == m_postings.end())
            return false; // a piece no stored text has
        if (!rarest || it->size() < rarest->size())
            rarest = &*it;
        return true;
    };
    for (qsizetype i = 0; i + 3 <= folded.size(); ++i)
        if (!consider(Key(folded.constData() + i)))
            return false;
    for (qsizetype i = 0; i + kLongPiece <= folded.size(); ++i)
        if (!consider(LongKey(folded.constData() + i)))
            return false;
    for (const quint64 id : *rarest)
        if (matches(id))
            return true;
    return false;
}

// ---------------------------------------------------------------------------

KnownPages::KnownPages(const ListItems& List1, const ListItems& List2, QObject* parent)
    : QObject(parent), m_sites(List1), m_queue(List2)
{
    const auto sitesChanged = [this] { m_sitesDirty = true; };
    connect(&m_sites, &QAbstractItemModel::rowsInserted, this, sitesChanged);
    connect(&m_sites, &QAbstractItemModel::rowsRemoved, this, sitesChanged);
    connect(&m_sites, &QAbstractItemModel::modelReset, this, sitesChanged);
    connect(&m_sites, &QAbstractItemModel::dataChanged, this, sitesChanged);

    connect(&m_queue, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { QueueInserted(first, last); });
    connect(&m_queue, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { QueueRemoved(first, last); });
    connect(&m_queue, &QAbstractItemModel::modelReset, this, &KnownPages::QueueReset);
    connect(&m_queue, &QAbstractItemModel::layoutChanged, this, &KnownPages::QueueReset);
    connect(&m_queue, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { QueueChanged(from.row(), to.row()); });
    QueueReset();
}

void KnownPages::QueueInserted(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const quint64 id = m_nextId++;
        m_queueIds.insert(row, id);
        m_queueIndex.insert(id, m_queue.text(row + 1));
    }
}

void KnownPages::QueueRemoved(int first, int last)
{
    for (int row = last; row >= first && row < m_queueIds.size(); --row) {
        m_queueIndex.erase(m_queueIds[row]);
        m_queueIds.remove(row);
    }
}

void KnownPages::QueueReset()
{
    m_queueIndex.clear();
    m_queueIds.clear();
    QueueInserted(0, m_queue.count() - 1);
}

void KnownPages::QueueChanged(int first, int last)
{
    for (int row = first; row <= last && row < m_queueIds.size(); ++row)
        m_queueIndex.insert(m_queueIds[row], m_queue.text(row + 1));
}

void KnownPages::SetHistory(qint32 index, const QString& page)
{
    m_history.insert(quint64(index), page);
}

bool KnownPages::IsKnownUrl(QString& link, qint32 lPagesFound)
{
    link = KnownUrlForm(link);
    if (link.isEmpty())
        return true; // every text contains the empty text

    if (m_sitesDirty) {
        m_siteForms.clear();
        for (int row = 1; row <= m_sites.count(); ++row)
            m_siteForms.insert(SiteCompareForm(m_sites.text(row)));
        m_sitesDirty = false;
    }
    if (m_siteForms.contains(SiteCompareForm(link)))
        return true;
    if (lPagesFound >= kPageHistorySize)
        return true;
    // The history holds every page queued for the site, so a link seen before is
    // found there first; the answer does not depend on the order of the looks.
    if (m_history.anyContains(link, [lPagesFound](quint64 id) { return id <= quint64(qMax(0, lPagesFound)); }))
        return true;
    return m_queueIndex.anyContains(link);
}
