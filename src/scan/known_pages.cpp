#include "scan/known_pages.h"

#include "scan/link_tests.h"
#include "base/fold_search.h"
#include "base/list_items.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <limits>

// ---------------------------------------------------------------------------

namespace {

// Each text is posted under its five-character pieces, which answer any query of five
// characters or more: every text holding the query holds each of the query's pieces,
// so only the texts posted under its rarest piece are compared. (Shorter pieces would
// add nothing: each lies inside a five-character piece of the query, whose texts are
// never more.) A piece of ASCII characters is its own key; any other piece is hashed
// (bit 62 set), and a collision only adds texts to compare. Queries under five
// characters compare every text; addresses are longer. Memory is what limits a big
// site: a text costs a few bytes per piece and little else.
constexpr int kPiece = 5;

quint64 PieceKey(const QChar* c)
{
    quint64 key = 0;
    for (int k = 0; k < kPiece; ++k) {
        const char16_t u = c[k].unicode();
        if (u >= 0x80) {
            const quint64 hash = qHash(QStringView(c, kPiece), size_t(0x2545f491));
            return (quint64(1) << 62) | (hash & ((quint64(1) << 62) - 1));
        }
        key = (key << 7) | u;
    }
    return key;
}

// A text this long is compared in full at every lookup instead: posting its pieces
// would cost seconds and hundreds of megabytes for one link of megabytes, comparing
// it a few milliseconds.
constexpr qsizetype kLongText = qsizetype(1) << 16;

qsizetype PieceCount(qsizetype size) { return size >= kLongText ? 0 : std::max<qsizetype>(0, size - (kPiece - 1)); }

// A text folded as QString::toCaseFolded does, on the stack: an ASCII text (every
// address the scan makes) needs only its capitals lowered.
using Folded = QVarLengthArray<char16_t, 256>;
void FoldInto(const QString& text, Folded& out)
{
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            const QString folded = text.toCaseFolded();
            out.resize(folded.size());
            std::copy(folded.utf16(), folded.utf16() + folded.size(), out.data());
            return;
        }
        out[i] = FoldSearch::FoldAscii(c);
    }
}

// Whether FoldInto would leave the text as it is: ASCII without capitals.
bool IsFolded(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80 || (c.unicode() >= u'A' && c.unicode() <= u'Z'))
            return false;
    return true;
}

// The exact-text table's key. Equal texts give equal keys; two texts that share one
// are told apart by comparing the stored text.
quint64 TextKey(QStringView text)
{
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(text.size());
    const char16_t* p = text.utf16();
    qsizetype n = text.size();
    for (; n >= 4; n -= 4, p += 4) {
        quint64 v;
        std::memcpy(&v, p, sizeof v);
        h = (h ^ v) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    for (; n > 0; --n, ++p)
        h = (h ^ *p) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

} // namespace

void SubstringIndex::insert(quint32 id, const QString& text)
{
    if (m_texts.contains(id))
        erase(id);
    const QString folded = text.toCaseFolded();
    m_texts.insert(id, folded);
    m_exact.insert(TextKey(folded), id);
    if (folded.size() >= kLongText) {
        m_long.insert(id);
        return;
    }
    // A piece that repeats in the text is posted once.
    QVarLengthArray<quint64, 128> keys;
    for (qsizetype i = 0; i + kPiece <= folded.size(); ++i)
        keys.append(PieceKey(folded.constData() + i));
    std::sort(keys.begin(), keys.end());
    const auto last = std::unique(keys.begin(), keys.end());
    for (auto it = keys.begin(); it != last; ++it)
        m_postings[*it].append(id);
    m_livePostings += PieceCount(folded.size());
}

void SubstringIndex::erase(quint32 id)
{
    const auto it = m_texts.find(id);
    if (it == m_texts.end())
        return;
    const qsizetype pieces = PieceCount(it->size());
    const auto exact = m_exact.find(TextKey(*it));
    if (exact != m_exact.end() && *exact == id)
        m_exact.erase(exact);
    m_texts.erase(it);
    m_long.remove(id);
    // Postings are dropped lazily: a lookup skips ids that are gone.
    m_livePostings -= pieces;
    m_deadPostings += pieces;
    if (m_deadPostings > 100000 && m_deadPostings > m_livePostings)
        compact();
}

void SubstringIndex::clear()
{
    m_texts.clear();
    m_exact.clear();
    m_long.clear();
    m_postings.clear();
    m_livePostings = m_deadPostings = 0;
}

void SubstringIndex::compact()
{
    const QHash<quint32, QString> texts = m_texts;
    clear();
    for (auto it = texts.begin(); it != texts.end(); ++it)
        insert(it.key(), it.value());
}

bool SubstringIndex::anyContains(const QString& text, const std::function<bool(quint32)>& accept) const
{
    // An address is mostly folded already: then it is its own folded form, and a link of
    // megabytes is not copied for nothing.
    Folded buffer;
    QStringView folded(text);
    if (!IsFolded(text)) {
        FoldInto(text, buffer);
        folded = QStringView(buffer.data(), buffer.size());
    }
    auto matches = [&](quint32 id) {
        if (accept && !accept(id))
            return false;
        const auto it = m_texts.find(id);
        return it != m_texts.end() && it->contains(folded);
    };
    // Most links name a page already known: one lookup answers them.
    const auto exact = m_exact.constFind(TextKey(folded));
    if (exact != m_exact.cend() && (!accept || accept(*exact))) {
        const auto it = m_texts.find(*exact);
        if (it != m_texts.end() && QStringView(*it) == folded)
            return true;
    }
    for (const quint32 id : m_long)
        if (matches(id))
            return true;
    if (folded.size() < kPiece) {
        for (auto it = m_texts.begin(); it != m_texts.end(); ++it)
            if (matches(it.key()))
                return true;
        return false;
    }
    // Pieces are looked up from the end, where addresses differ most (the end itself,
    // ".html", is common but a few steps back is a page's own name), and no further
    // once a piece leaves two texts or fewer: more lookups would cost more than they
    // could save. Any piece's texts hold every answer, so the choice changes no answer.
    const QVector<quint32>* rarest = nullptr;
    for (qsizetype i = folded.size() - kPiece; i >= 0; --i) {
        const auto it = m_postings.find(PieceKey(folded.constData() + i));
        if (it == m_postings.end())
            return false; // a piece no stored text has
        if (!rarest || it->size() < rarest->size())
            rarest = &*it;
        if (rarest->size() <= 2)
            break;
    }
    for (const quint32 id : *rarest)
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
    // Ids restart with every emptied queue; should they ever run out, the queue is
    // numbered afresh (the new rows are already in it).
    if (m_nextId > std::numeric_limits<quint32>::max() - quint32(last - first + 1)) {
        QueueReset();
        return;
    }
    for (int row = first; row <= last; ++row) {
        m_queueIds.insert(row, 0);
        if (m_lastHistoryIndex >= 0 && first == last && m_queue.text(row + 1) == m_lastHistoryText) {
            // The history entry just written holds the same text: it gives every answer
            // this row would, as long as the entry is live.
            m_maxShadow = std::max(m_maxShadow, m_lastHistoryIndex);
            m_lastHistoryIndex = -1;
            m_lastHistoryText.clear();
            continue;
        }
        IndexQueueRow(row);
    }
}

void KnownPages::IndexQueueRow(int row)
{
    const quint32 id = m_nextId++;
    m_queueIds[row] = id;
    m_queueIndex.insert(id, m_queue.text(row + 1));
}

void KnownPages::UnshadowAll()
{
    for (int row = 0; row < m_queueIds.size(); ++row)
        if (m_queueIds[row] == 0)
            IndexQueueRow(row);
    m_maxShadow = -1;
}

void KnownPages::QueueRemoved(int first, int last)
{
    for (int row = last; row >= first && row < m_queueIds.size(); --row) {
        if (m_queueIds[row] != 0)
            m_queueIndex.erase(m_queueIds[row]);
        m_queueIds.remove(row);
    }
}

void KnownPages::QueueReset()
{
    m_queueIndex.clear();
    m_queueIds.clear();
    m_nextId = 1;
    m_maxShadow = -1;
    m_lastHistoryIndex = -1;
    QueueInserted(0, m_queue.count() - 1);
}

void KnownPages::QueueChanged(int first, int last)
{
    for (int row = first; row <= last && row < m_queueIds.size(); ++row) {
        if (m_queueIds[row] == 0)
            IndexQueueRow(row);
        else
            m_queueIndex.insert(m_queueIds[row], m_queue.text(row + 1));
    }
}

void KnownPages::SetHistory(qint32 index, const QString& page)
{
    if (index <= m_maxShadow)
        UnshadowAll();
    m_history.insert(quint32(index), page);
    m_lastHistoryIndex = index;
    m_lastHistoryText = page;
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
    if (lPagesFound < m_maxShadow)
        UnshadowAll();
    // The history holds every page queued for the site, so a link seen before is
    // found there first; the answer does not depend on the order of the looks.
    if (m_history.anyContains(link, [lPagesFound](quint32 id) { return id <= quint32(qMax(0, lPagesFound)); }))
        return true;
    return m_queueIndex.anyContains(link);
}
