#include "automation/link_candidates.h"

#include "automation/site_import.h"
#include "scan/link_resolution.h"
#include "base/list_items.h"
#include "base/text_utils.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>
#include <deque>
#include <optional>
#include <vector>

namespace {

const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");
const QString kHref = QStringLiteral("href=");

// Values that never lead to a partner page. ".pdf" stands twice; harmless.
const char* const kSkippedTexts[] = {"javascript", "mailto", ".mpg", ".js",  ".mpeg", ".swf", ".avi",
                                     ".jpg",       ".jpeg",  ".gif", ".bmp", ".mov",  ".rm",  ".mp3",
                                     ".wav",       ".ra",    ".pdf", ".css", ".exe",  ".sit", ".zip",
                                     ".msi",       ".ppt",   ".doc", ".xls", ".ico",  ".pdf", "#"};

// A link holding one of these names a host of its own; any other is taken as a
// page of the user's site.



// The href value of a line that holds "href=", or nothing when it cannot be cut.
QString HrefValue(const QString& line)
{
    QString link = line.mid(line.indexOf(kHref, 0, Qt::CaseInsensitive));
    link = ReplaceNoCase(link, QStringLiteral("href=\""), kHref);
    link = ReplaceNoCase(link, QStringLiteral("href='"), kHref);

    // The value ends at the first quote or ">". When that is the line's last
    // character (or there is none) two characters go: the ending repair of the
    // resolution completes the usual page endings again.
    qsizetype end = -1;
    for (qsizetype i = 0; i < link.size(); ++i) {
        const QChar c = link[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('>') || c == QLatin1Char('"')) {
            end = i;
            break;
        }
    }
    const QString value = (end >= 0 && end < link.size() - 1) ? link.left(end) : link.left(link.size() - 2);
    return ReplaceNoCase(value, kHref, QString());
}

} // namespace

QString SiteBase(const QString& linksPageAddress)
{
    QString base = linksPageAddress;
    base.remove(kHttp);
    base.remove(kHttps);
    base.remove(QStringLiteral("www."));
    const qsizetype slash = base.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        base.truncate(slash + 1);
    return base;
}

bool IsSkippedLinkValue(const QString& value)
{
    for (const char* text : kSkippedTexts) {
        if (ContainsNoCase(value, QLatin1String(text)))
            return true;
    }
    return false;
}

QString ResolveSiteLink(QString& link, const QString& base)
{
    const bool absolute = StripLinkSchemes(link);

    if (link.startsWith(QLatin1Char('/'))) {
        link = base + link;
        link.replace(QLatin1String("//"), QLatin1String("/"));
    } else if (link.startsWith(QLatin1String(".."))) {
        link = backDir(base) + QString(link).remove(QLatin1String(".."));
        link.replace(QLatin1String("//"), QLatin1String("/"));
    } else {
        if (link.startsWith(QLatin1String("./")))
            link = base + QLatin1Char('/') + QString(link).remove(QLatin1String("./"));
        if (!absolute && !HasHostMark(link))
            link = base + QLatin1Char('/') + link;
    }

    if (!link.contains(QLatin1Char('/')))
        link += QLatin1Char('/');
    for (int pass = 0; pass < 4; ++pass)
        link.replace(QLatin1String("//"), QLatin1String("/"));

    if (link.size() > 6)
        RepairLinkEnding(link);
    return link;
}

QString ExtractExternalLinks(const QString& page, const QString& base, const AutomationYield& yield,
                             const std::function<void(const QString&)>& status)
{
    // Every link starts a line of its own, so one line gives at most its first link.
    const QString text = ReplaceNoCase(page, kHref, QStringLiteral("\r\nhref=")) + QStringLiteral("\r\n");
    QStringList found;
    for (const QString& line : SplitLinesAtAnyBreak(text)) {
        if (!YieldAndGoOn(yield))
            break;
        if (!ContainsNoCase(line, kHref))
            continue;
        QString value = HrefValue(line);
        if (IsSkippedLinkValue(value))
            continue;
        const QString resolved = ResolveSiteLink(value, base);
        // Links into the user's own site are no partners.
        if (ContainsNoCase(resolved, base))
            continue;
        found << resolved;
        if (status)
            status(QStringLiteral("Extracted %1 link(s)").arg(found.size()));
        if (!YieldAndGoOn(yield))
            break;
    }
    return found.join(QLatin1Char(','));
}

QString DelimiterFor(int index, const QString& typedText)
{
    if (index >= 0 && index < int(std::size(kDelimiters)))
        return QLatin1String(kDelimiters[index]);
    return typedText;
}

namespace {

// Takes the tags out of the text: as long as its first ">" stands after its first "<",
// the piece from that "<" through that ">" goes, and so does every other copy of it
// (copies made by the removal itself stay until a later round finds them).
//
// Done in one pass instead of one pass a tag. A tag holds one ">", its last character,
// so every copy of it is the end of a "piece", a run of text up to and including a
// ">". Removing a copy joins what is left of that piece to the next piece, and that
// join may end in a tag taken in a later round. So each piece, read in order, is cut
// at the first round whose tag ends it as it stands in that round: alone, or joined
// to the leftovers of pieces cut in earlier rounds (`carry`). A piece no round cuts is
// the text's first piece in the next round: what stands before its "<" stays, the
// rest is that round's tag. Once a first piece holds no "<", the rounds end and the
// pieces are only cut. On ordinary pages a piece is looked at once, near its end.
// Empty when the yield says stop.
std::optional<QString> WithoutTags(const QString& text, const AutomationYield& yield)
{
    SlicedYield slices(yield);
    QString out;
    out.reserve(text.size());

    // The rounds' tags. A tag may be taken again when a removal formed a new copy, so
    // each tag leads to the rounds that took it, in order (`takes`, chained by `next`;
    // entry 0 ends a chain). A tag that runs into leftovers has no place in `text` and
    // is kept in `joinedTags`.
    struct Take {
        int round;
        int next;
    };
    std::vector<Take> takes{{0, 0}};
    QHash<QStringView, int> firstTake;
    std::deque<QString> joinedTags;
    std::vector<bool> lengthTaken; // by length: a cheap "no such tag" before hashing
    std::vector<qsizetype> tagSizes; // the same lengths, ascending
    qsizetype longest = 0;
    int rounds = 0;
    bool taking = true;

    // Leftovers of cut pieces, waiting for the next piece. Each run of them belongs
    // to the pieces on its right from round `from` on; runs further left join later.
    struct Run {
        qsizetype start;
        int from;
    };
    QString carry;
    std::vector<Run> runs;
    std::vector<qsizetype> carryOpens; // where `carry` holds a "<"

    // The first round, from `from` on, whose tag is `candidate`; INT_MAX when none.
    const auto firstRound = [&](QStringView candidate, int from) {
        if (candidate.size() > longest || !lengthTaken[candidate.size()])
            return INT_MAX;
        int take = firstTake.value(candidate);
        while (take && takes[take].round < from)
            take = takes[take].next;
        return take ? takes[take].round : INT_MAX;
    };
    // Records a new round for a tag of `length` characters; returns its entry.
    const auto newTake = [&](qsizetype length) {
        takes.push_back({++rounds, 0});
        if (length > longest) {
            longest = length;
            lengthTaken.resize(longest + 1);
        }
        if (!lengthTaken[length]) {
            lengthTaken[length] = true;
            tagSizes.insert(std::lower_bound(tagSizes.begin(), tagSizes.end(), length), length);
        }
        return int(takes.size() - 1);
    };
    const auto takeTag = [&](QStringView tag) {
        const int added = newTake(tag.size());
        int& first = firstTake[tag];
        if (!first) {
            first = added;
            return;
        }
        int last = first;
        while (takes[last].next)
            last = takes[last].next;
        takes[last].next = added;
    };
    const auto clearCarry = [&] {
        carry.clear();
        runs.clear();
        carryOpens.clear();
    };

    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n) {
        if (!slices.goOn())
            return std::nullopt;
        const qsizetype close = text.indexOf(QLatin1Char('>'), p);
        if (close < 0)
            break;
        const QStringView piece = QStringView(text).sliced(p, close + 1 - p);
        p = close + 1;

        // The first round that cuts the piece, and how much it cuts.
        int cutRound = INT_MAX;
        qsizetype cutLength = 0;
        const auto consider = [&](int round, qsizetype length) {
            if (round < cutRound) {
                cutRound = round;
                cutLength = length;
            }
        };
        const qsizetype firstOpen = piece.indexOf(QLatin1Char('<'));
        if (taking && carryOpens.empty() && firstOpen >= 0 && piece.lastIndexOf(QLatin1Char('<')) == firstOpen) {
            // The usual piece: its one possible tag was taken before, and the piece is
            // cut, or it is this round's tag. One look into the table does both.
            const QStringView tag = piece.sliced(firstOpen);
            int& first = firstTake[tag];
            if (!first) {
                first = newTake(tag.size());
                out += carry;
                out += piece.first(firstOpen);
                clearCarry();
                continue;
            }
            consider(takes[first].round, tag.size());
        } else if (rounds > 0) {
            const qsizetype window = std::min(piece.size(), longest);
            for (qsizetype i = piece.size() - 1; i >= piece.size() - window; --i)
                if (piece[i] == QLatin1Char('<'))
                    consider(firstRound(piece.sliced(i), 1), piece.size() - i);
            // Tags that run into the leftovers: tried from each "<" there, or from each
            // tag length, whichever are fewer, so that many of either stay cheap.
            const auto tryFromCarry = [&](qsizetype open) {
                // The run holding this "<" joins the piece from its round on.
                const auto run = std::upper_bound(runs.begin(), runs.end(), open,
                                                  [](qsizetype at, const Run& r) { return at < r.start; });
                QString joined = carry.sliced(open);
                joined += piece;
                consider(firstRound(joined, std::prev(run)->from), joined.size());
            };
            if (carryOpens.size() <= tagSizes.size()) {
                for (auto open = carryOpens.rbegin(); open != carryOpens.rend(); ++open) {
                    const qsizetype length = carry.size() - *open + piece.size();
                    if (length > longest)
                        break;
                    if (lengthTaken[length])
                        tryFromCarry(*open);
                }
            } else if (!carryOpens.empty()) {
                for (auto size = std::upper_bound(tagSizes.begin(), tagSizes.end(), piece.size());
                     size != tagSizes.end(); ++size) {
                    const qsizetype open = carry.size() + piece.size() - *size;
                    if (open < 0)
                        break;
                    if (carry[open] == QLatin1Char('<'))
                        tryFromCarry(open);
                }
            }
        }

        if (cutRound != INT_MAX) {
            // The runs joined by then go with the piece's leftover into one run.
            qsizetype start = carry.size();
            while (!runs.empty() && runs.back().from <= cutRound) {
                start = runs.back().start;
                runs.pop_back();
            }
            if (cutLength <= piece.size()) {
                const qsizetype before = carry.size();
                carry += piece.first(piece.size() - cutLength);
                for (qsizetype i = before; i < carry.size(); ++i)
                    if (carry[i] == QLatin1Char('<'))
                        carryOpens.push_back(i);
            } else {
                carry.truncate(carry.size() - (cutLength - piece.size()));
                while (!carryOpens.empty() && carryOpens.back() >= carry.size())
                    carryOpens.pop_back();
            }
            start = std::min(start, carry.size());
            if (start < carry.size() && (runs.empty() || runs.back().from != cutRound + 1))
                runs.push_back({start, cutRound + 1});
            continue;
        }

        // No round cuts the piece: with the leftovers before it, it is the first piece.
        if (taking) {
            const qsizetype open = !carryOpens.empty() ? carryOpens.front() : firstOpen;
            if (open < 0) {
                taking = false; // its ">" comes before any "<": the rounds end
            } else {
                QStringView tag;
                if (!carryOpens.empty()) {
                    out += QStringView(carry).first(open);
                    joinedTags.push_back(carry.sliced(open));
                    joinedTags.back() += piece;
                    tag = joinedTags.back();
                } else {
                    out += carry;
                    out += piece.first(open);
                    tag = piece.sliced(open);
                }
                takeTag(tag);
                clearCarry();
                continue;
            }
        }
        out += carry;
        out += piece;
        clearCarry();
    }
    out += carry;
    out += QStringView(text).sliced(p);
    return out;
}

} // namespace

QString DomainListFromScript(QString text, const QString& delimiter, const AutomationYield& yield)
{
    text.remove(QStringLiteral("\r\n"));
    const std::optional<QString> plain = WithoutTags(text, yield);
    if (!plain)
        return QString();
    text = ReplaceNoCase(*plain, QStringLiteral(" "), delimiter);
    // An empty delimiter has nothing to find (ReplaceNoCase leaves the text alone).
    return ReplaceNoCase(text, delimiter, QStringLiteral(","));
}

QStringList SplitExtractedList(const QString& list)
{
    QStringList pieces;
    if (list.isEmpty())
        return pieces;
    for (const QString& piece : list.split(QLatin1Char(',')))
        pieces << TrimBlanks(piece);
    return pieces;
}

int AddSelectedCandidates(const ListItems& candidates, ListItems& List1)
{
    int added = 0;
    const int rows = candidates.count();
    for (int row = 1; row <= rows; ++row) {
        if (!candidates.selected(row) || IsBlankField(candidates.text(row)))
            continue;
        AppendSiteEntry(List1, candidates.text(row), QStringLiteral("1"));
        ++added;
    }
    return added;
}
