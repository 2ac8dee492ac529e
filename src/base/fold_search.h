#pragma once
// Case-insensitive search that answers exactly as Qt's (QString::indexOf, contains and
// replace with Qt::CaseInsensitive), but quickly for what the scan looks for: texts made
// of ASCII characters. Qt folds every character of the text through the Unicode tables
// at every search. A character can equal an ASCII character after folding only when it
// is that character in either case, or U+017F (long s, folds to "s") or U+212A (Kelvin
// sign, folds to "k"); every other character folds to something outside ASCII. So for
// an ASCII needle it is enough to fold those. Needles with other characters, and the
// empty needle, go to Qt unchanged. A search allocates nothing, and a long text is searched
// eight characters at a time.

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace FoldSearch {

// The character after case folding when that is ASCII; any other character unchanged,
// which then never equals an ASCII character.
constexpr char16_t FoldAscii(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c | 0x20) : c;
    if (c == 0x017F)
        return u's';
    if (c == 0x212A)
        return u'k';
    return c;
}

// Does `text` hold the lower-case ASCII `word` at `at`, ignoring case as Qt does?
inline bool HasWordAt(QStringView text, qsizetype at, const char* word)
{
    for (qsizetype k = 0; word[k]; ++k)
        if (at + k >= text.size() || FoldAscii(text[at + k].unicode()) != char16_t(word[k]))
            return false;
    return true;
}

inline bool IsAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}
inline bool IsAscii(QLatin1StringView text)
{
    for (const char c : text)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

namespace Detail {

// How seldom a character turns up in web pages, roughly: markup and blanks commonest,
// then letters by their frequency in English text; higher is rarer.
struct RarityTable {
    unsigned char rank[128] = {};
    constexpr RarityTable()
    {
        constexpr char kCommon[] = " e<>\"=/taoinsrhl.dcupmfgw-:_ybv'k;0123456789,xjqz";
        constexpr int kCount = int(sizeof kCommon) - 1;
        for (int c = 0; c < 128; ++c)
            rank[c] = kCount;
        for (int i = 0; i < kCount; ++i)
            rank[int(kCommon[i])] = (unsigned char)i;
    }
};
inline int Rarity(char16_t c)
{
    static constexpr RarityTable kTable;
    return c < 128 ? kTable.rank[c] : 255;
}

#if defined(__SSE2__)
// FindFolded's vector part: from `i`, eight characters at a time, up to the last whole
// block before `end`. A letter is matched in both cases by setting the 0x20 bit
// (only the two cases of a letter become that letter so); `other` is the one further
// character that folds to `c` ("s", "k"), looked for only when `kOther`.
template <bool kOther>
inline qsizetype FindFoldedBlocks(const char16_t* t, qsizetype& i, qsizetype end, char16_t c, char16_t other)
{
    const bool letter = c >= u'a' && c <= u'z';
    const __m128i bits = _mm_set1_epi16(short(letter ? 0x20 : 0));
    const __m128i wantC = _mm_set1_epi16(short(c));
    const __m128i wantOther = _mm_set1_epi16(short(other));
    const auto hits = [&](qsizetype at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at));
        const __m128i hit = _mm_cmpeq_epi16(_mm_or_si128(v, bits), wantC);
        return kOther ? _mm_or_si128(hit, _mm_cmpeq_epi16(v, wantOther)) : hit;
    };
    // Thirty-two characters a turn while nothing is found: one branch instead of four.
    for (; i + 32 <= end; i += 32) {
        const __m128i any = _mm_or_si128(_mm_or_si128(hits(i), hits(i + 8)), _mm_or_si128(hits(i + 16), hits(i + 24)));
        if (_mm_movemask_epi8(any) != 0)
            break;
    }
    for (; i + 8 <= end; i += 8) {
        const int mask = _mm_movemask_epi8(hits(i));
        if (mask != 0)
            return i + (__builtin_ctz(unsigned(mask)) >> 1);
    }
    return -1;
}
#endif

// The first position from `from` to before `end` whose character folds to the ASCII
// character `c` (which is already folded), or -1.
inline qsizetype FindFolded(const char16_t* t, qsizetype from, qsizetype end, char16_t c)
{
    const char16_t upper = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    const char16_t other = c == u's' ? char16_t(0x017F) : c == u'k' ? char16_t(0x212A) : c;
    qsizetype i = from;
#if defined(__SSE2__)
    const qsizetype found = other != c ? FindFoldedBlocks<true>(t, i, end, c, other)
                                       : FindFoldedBlocks<false>(t, i, end, c, other);
    if (found >= 0)
        return found;
#endif
    for (; i < end; ++i)
        if (t[i] == c || t[i] == upper || t[i] == other)
            return i;
    return -1;
}

// The search itself, for a needle of n ASCII characters given by `at(k)`.
template <typename At>
qsizetype IndexOfAscii(QStringView text, qsizetype n, At at, qsizetype from)
{
    const char16_t* t = text.utf16();
    const qsizetype size = text.size();
    if (from > size - n)
        return -1;
    if (size - from < 64) {
        // A short text: a plain pass costs less than choosing where to look.
        const char16_t first = FoldAscii(at(0));
        for (qsizetype i = from; i + n <= size; ++i) {
            if (FoldAscii(t[i]) != first)
                continue;
            qsizetype k = 1;
            while (k < n && FoldAscii(t[i + k]) == FoldAscii(at(k)))
                ++k;
            if (k == n)
                return i;
        }
        return -1;
    }
    // A long text: look for the needle's least common character, vectorised, and
    // compare the rest only where it stands.
    qsizetype anchor = 0;
    for (qsizetype k = 1; k < n; ++k)
        if (Rarity(FoldAscii(at(k))) > Rarity(FoldAscii(at(anchor))))
            anchor = k;
    const char16_t anchorChar = FoldAscii(at(anchor));
    const qsizetype end = size - n + anchor + 1;
    for (qsizetype p = from + anchor;; ++p) {
        p = FindFolded(t, p, end, anchorChar);
        if (p < 0)
            return -1;
        const qsizetype start = p - anchor;
        qsizetype k = 0;
        while (k < n && FoldAscii(t[start + k]) == FoldAscii(at(k)))
            ++k;
        if (k == n)
            return start;
    }
}

} // namespace Detail

// QStringView::indexOf(needle, from, Qt::CaseInsensitive).
inline qsizetype IndexOfNoCase(QStringView text, QStringView needle, qsizetype from = 0)
{
    if (needle.isEmpty() || from < 0 || !IsAscii(needle))
        return text.indexOf(needle, from, Qt::CaseInsensitive);
    const char16_t* w = needle.utf16();
    return Detail::IndexOfAscii(text, needle.size(), [w](qsizetype k) { return w[k]; }, from);
}
inline qsizetype IndexOfNoCase(QStringView text, QLatin1StringView needle, qsizetype from = 0)
{
    if (needle.isEmpty() || from < 0 || !IsAscii(needle))
        return text.indexOf(needle, from, Qt::CaseInsensitive);
    const char* w = needle.data();
    return Detail::IndexOfAscii(text, needle.size(), [w](qsizetype k) { return char16_t(uchar(w[k])); }, from);
}

inline bool ContainsNoCase(QStringView text, QStringView needle) { return IndexOfNoCase(text, needle) >= 0; }
inline bool ContainsNoCase(QStringView text, QLatin1StringView needle) { return IndexOfNoCase(text, needle) >= 0; }

// QString::replace(what, with, Qt::CaseInsensitive) on a copy: every occurrence, left
// to right, none overlapping; an empty `what` changes nothing. The text is shared, not
// copied, when nothing matches.
template <typename Needle>
QString ReplaceNoCase(const QString& text, Needle what, QStringView with)
{
    if (what.size() == 0)
        return text;
    QVarLengthArray<qsizetype, 64> found;
    for (qsizetype at = IndexOfNoCase(text, what); at >= 0; at = IndexOfNoCase(text, what, at + what.size()))
        found.append(at);
    if (found.isEmpty())
        return text;
    QString out(text.size() + found.size() * (with.size() - what.size()), Qt::Uninitialized);
    QChar* to = out.data();
    qsizetype done = 0;
    for (const qsizetype at : found) {
        to = std::copy(text.constData() + done, text.constData() + at, to);
        to = std::copy(with.begin(), with.end(), to);
        done = at + what.size();
    }
    std::copy(text.constData() + done, text.constData() + text.size(), to);
    return out;
}

} // namespace FoldSearch
