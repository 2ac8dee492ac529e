#include "projects/project_file.h"
#include "app/test_hooks.h"

#include "base/list_items.h"
#include "base/services.h"
#include "base/text_utils.h"
#include "base/code_page.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <cstring>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Bars = QStringLiteral("|||");
const QString ResultMarker = QStringLiteral("RESULT:");
const QString HtmlMarkers[3] = {QStringLiteral("HTML01:"), QStringLiteral("HTML02:"), QStringLiteral("HTML03:")};

// A reversible escape: each character of `codes` is written as prefix + its code.
// The prefix character itself is written as prefix + self only where the text would
// otherwise read as an escape (prefix, any number of `self`, then a code); everywhere
// else it stays as typed, so ordinary text keeps its bytes. Codes and `self` hold only
// characters that are never escaped, which keeps the reading unambiguous.
struct Escape {
    QChar prefix;
    QString self;
    struct Code {
        QChar character;
        QString code;
    };
    QVector<Code> codes;
    bool crLfAsBars = false; // CR LF as "|||" (the Page Builder texts)
    Qt::CaseSensitivity cs = Qt::CaseSensitive;
};

const Escape& FieldEscape()
{
    static const Escape e{QLatin1Char('%'),
                          QStringLiteral("25"),
                          {{QLatin1Char('|'), QStringLiteral("7C")},
                           {QLatin1Char('\r'), QStringLiteral("0D")},
                           {QLatin1Char('\n'), QStringLiteral("0A")}},
                          false,
                          Qt::CaseInsensitive};
    return e;
}

const Escape& DomainEscape()
{
    static const Escape e{QLatin1Char('%'),
                          QStringLiteral("25"),
                          {{QLatin1Char('\r'), QStringLiteral("0D")}, {QLatin1Char('\n'), QStringLiteral("0A")}},
                          false,
                          Qt::CaseInsensitive};
    return e;
}

const Escape& HtmlEscape()
{
    static const Escape e{QLatin1Char('&'),
                          QStringLiteral("#38;"),
                          {{QLatin1Char('|'), QStringLiteral("#124;")},
                           {QLatin1Char('\r'), QStringLiteral("#13;")},
                           {QLatin1Char('\n'), QStringLiteral("#10;")}},
                          true,
                          Qt::CaseSensitive};
    return e;
}

bool At(QStringView text, qsizetype pos, const QString& what, Qt::CaseSensitivity cs)
{
    return pos <= text.size() && text.mid(pos).startsWith(what, cs);
}

// The code standing at `pos`, or nullptr.
const Escape::Code* CodeAt(QStringView text, qsizetype pos, const Escape& e)
{
    for (const Escape::Code& c : e.codes)
        if (At(text, pos, c.code, e.cs))
            return &c;
    return nullptr;
}

// True when `pos` starts any number of `self` followed by a code.
bool ChainAt(QStringView text, qsizetype pos, const Escape& e)
{
    while (At(text, pos, e.self, e.cs))
        pos += e.self.size();
    return CodeAt(text, pos, e) != nullptr;
}

QString Encode(const QString& text, const Escape& e)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (e.crLfAsBars && c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            out += Bars;
            ++i;
            continue;
        }
        bool coded = false;
        for (const Escape::Code& code : e.codes) {
            if (c == code.character) {
                out += e.prefix;
                out += code.code;
                coded = true;
                break;
            }
        }
        if (coded)
            continue;
        if (c == e.prefix && ChainAt(text, i + 1, e)) {
            out += e.prefix;
            out += e.self;
            continue;
        }
        out += c;
    }
    return out;
}

// The per-character loops over one line run the slices now and then, so a line of many
// megabytes does not hold up the events. Once they say stop, the loops end early (what
// they give back is then of no use) and stopped() stays true.
class Pace {
public:
    explicit Pace(SlicedYield& slices) : m_slices(slices) {}
    // Called once per character, or once per `steps` characters.
    bool goOn(qsizetype steps = 1)
    {
        if ((m_countdown -= steps) > 0)
            return true;
        m_countdown = kStretch;
        if (!m_stopped)
            m_stopped = !m_slices.goOn();
        return !m_stopped;
    }
    bool stopped() const { return m_stopped; }

private:
    static constexpr int kStretch = 1 << 14;
    SlicedYield& m_slices;
    qsizetype m_countdown = kStretch;
    bool m_stopped = false;
};

bool GoOn(Pace* pace, qsizetype steps = 1) { return !pace || pace->goOn(steps); }

// text.split('|'), with a long field copied a stretch at a time.
QStringList SplitAtBars(const QString& text, Pace* pace)
{
    constexpr qsizetype kStretch = qsizetype(1) << 14;
    QStringList fields;
    qsizetype start = 0;
    for (;;) {
        qsizetype end = start;
        for (;;) {
            const qsizetype limit = std::min(text.size(), end + kStretch);
            const qsizetype bar = QStringView(text).first(limit).indexOf(QLatin1Char('|'), end);
            if (!GoOn(pace, (bar < 0 ? limit : bar) - end))
                return fields;
            end = bar < 0 ? limit : bar;
            if (bar >= 0 || end == text.size())
                break;
        }
        QString field;
        field.reserve(end - start);
        for (qsizetype at = start; at < end; at += kStretch) {
            field.append(QStringView(text).sliced(at, std::min(kStretch, end - at)));
            if (!GoOn(pace, kStretch))
                return fields;
        }
        fields << field;
        if (end == text.size())
            return fields;
        start = end + 1;
    }
}

// text.remove(what), in place and a stretch at a time.
void RemoveEvery(QString& text, const QString& what, Pace* pace)
{
    constexpr qsizetype kStretch = qsizetype(1) << 16;
    const qsizetype n = text.size();
    QChar* const data = text.data();
    qsizetype to = 0;
    qsizetype from = 0;
    while (from < n) {
        // A match starting in this stretch, even where it ends beyond it.
        const qsizetype limit = std::min(n, from + kStretch);
        const qsizetype hit = QStringView(data, std::min(n, limit + what.size() - 1)).indexOf(what, from);
        const qsizetype kept = (hit < 0 ? limit : hit) - from;
        std::memmove(data + to, data + from, kept * sizeof(QChar));
        to += kept;
        const qsizetype next = hit < 0 ? limit : hit + what.size();
        if (!GoOn(pace, next - from))
            return;
        from = next;
    }
    text.truncate(to);
}

QString Decode(const QString& text, const Escape& e, Pace* pace = nullptr)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (!GoOn(pace))
            return out;
        if (e.crLfAsBars && At(text, i, Bars, Qt::CaseSensitive)) {
            out += CrLf;
            i += Bars.size();
            continue;
        }
        if (text[i] == e.prefix) {
            if (const Escape::Code* code = CodeAt(text, i + 1, e)) {
                out += code->character;
                i += 1 + code->code.size();
                continue;
            }
            if (At(text, i + 1, e.self, e.cs) && ChainAt(text, i + 1 + e.self.size(), e)) {
                out += e.prefix;
                i += 1 + e.self.size();
                continue;
            }
        }
        out += text[i];
        ++i;
    }
    return out;
}

// The reader takes a marker out of its line wherever it stands, and reads a site line
// that starts with one as that marker's line. So where a marker would appear in the
// written text, its colon is coded instead (after the field or text escape, on its
// output): stem + prefix + colon code. Stem + prefix + any number of `self` + colon
// code, as written by hand, gets one more `self`, which the reader drops again.
struct MarkerGuard {
    QStringList stems;     // the markers without their colon
    bool atStartOnly;      // only a marker that starts the text
    QChar prefix;
    QString self;
    QString colon;
};

const MarkerGuard& SiteGuard()
{
    static const MarkerGuard g{{QStringLiteral("RESULT"), QStringLiteral("HTML01"), QStringLiteral("HTML02"),
                                QStringLiteral("HTML03")},
                               true,
                               QLatin1Char('%'),
                               QStringLiteral("25"),
                               QStringLiteral("3A")};
    return g;
}

const MarkerGuard& ResultGuard()
{
    static const MarkerGuard g{{QStringLiteral("RESULT")}, false, QLatin1Char('%'), QStringLiteral("25"),
                               QStringLiteral("3A")};
    return g;
}

MarkerGuard TextGuard(int k)
{
    return {{HtmlMarkers[k].chopped(1)}, false, QLatin1Char('&'), QStringLiteral("#38;"), QStringLiteral("#58;")};
}

// True when `text` holds a stem of `g` just before `pos`.
bool AfterStem(QStringView text, qsizetype pos, const MarkerGuard& g)
{
    for (const QString& stem : g.stems) {
        const qsizetype start = pos - stem.size();
        if (start < 0 || (g.atStartOnly && start != 0))
            continue;
        if (text.mid(start, stem.size()) == stem)
            return true;
    }
    return false;
}

// The length of prefix, `self` n times and the colon code standing at `pos`, and n;
// 0 when there is none.
qsizetype GuardChainAt(QStringView text, qsizetype pos, const MarkerGuard& g, int* selves)
{
    if (pos >= text.size() || text[pos] != g.prefix)
        return 0;
    qsizetype p = pos + 1;
    *selves = 0;
    while (text.mid(p).startsWith(g.self)) {
        p += g.self.size();
        ++*selves;
    }
    return text.mid(p).startsWith(g.colon) ? p + g.colon.size() - pos : 0;
}

QString GuardMarkers(const QString& text, const MarkerGuard& g)
{
    if (g.stems.isEmpty())
        return text; // nothing to guard: no copy a character at a time
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        int selves = 0;
        if (!AfterStem(text, i, g)) {
            out += text[i];
        } else if (text[i] == QLatin1Char(':')) {
            out += g.prefix + g.colon;
        } else if (const qsizetype n = GuardChainAt(text, i, g, &selves)) {
            out += g.prefix + g.self + text.mid(i + 1, n - 1);
            i += n - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString UnguardMarkers(const QString& text, const MarkerGuard& g, Pace* pace = nullptr)
{
    if (g.stems.isEmpty())
        return text;
    QString out;
    out.reserve(text.size()); // never longer; no copy of a long line as it grows
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!GoOn(pace))
            return out;
        int selves = 0;
        const qsizetype n = AfterStem(text, i, g) ? GuardChainAt(text, i, g, &selves) : 0;
        if (n == 0) {
            out += text[i];
            continue;
        }
        out += selves == 0 ? QString(QLatin1Char(':')) : g.prefix + text.mid(i + 1 + g.self.size(), n - 1 - g.self.size());
        i += n - 1;
    }
    return out;
}

QString JoinFields(const QStringList& fields, const MarkerGuard& first, const MarkerGuard& rest)
{
    QStringList coded;
    coded.reserve(fields.size());
    for (const QString& f : fields)
        coded << GuardMarkers(Encode(f, FieldEscape()), coded.isEmpty() ? first : rest);
    return coded.join(QLatin1Char('|'));
}

QStringList SplitFields(const QString& text, const MarkerGuard& first, const MarkerGuard& rest, Pace* pace = nullptr)
{
    QStringList fields = SplitAtBars(text, pace);
    for (qsizetype k = 0; k < fields.size(); ++k)
        fields[k] = Decode(UnguardMarkers(fields[k], k == 0 ? first : rest, pace), FieldEscape(), pace);
    return fields;
}

const MarkerGuard& NoGuard()
{
    static const MarkerGuard g{{}, true, QLatin1Char('%'), QStringLiteral("25"), QStringLiteral("3A")};
    return g;
}

// UTF-8 when the bytes are valid UTF-8 (a leading byte order mark is dropped),
// otherwise the single-byte code page older files were written in. Decoded a piece at a
// time, the yield running between pieces; nothing once it says stop.
std::optional<QString> DecodeFileText(const QByteArray& bytes, SlicedYield& slices)
{
    const QByteArrayView all(bytes);
    QString text;
    text.reserve(bytes.size());
    QStringDecoder utf8(QStringDecoder::Utf8);
    for (qsizetype at = 0; at < all.size() && !utf8.hasError(); at += kLongTextChars) {
        text += utf8.decode(all.sliced(at, std::min(kLongTextChars, all.size() - at)));
        if (!slices.goOn())
            return std::nullopt;
    }
    if (!utf8.hasError())
        return text;
    text.clear();
    for (qsizetype at = 0; at < all.size(); at += kLongTextChars) {
        text += DecodeAnsi(all.sliced(at, std::min(kLongTextChars, all.size() - at)));
        if (!slices.goOn())
            return std::nullopt;
    }
    return text;
}

std::function<void(int)>& LineHook()
{
    static std::function<void(int)> hook;
    return hook;
}

void LineBegun(int line)
{
    if (const std::function<void(int)>& hook = LineHook())
        hook(line);
}

ProjectReadResult Stopped()
{
    ProjectReadResult r;
    r.stopped = true;
    return r;
}

ProjectReadResult Failure(int line, const QString& reason)
{
    ProjectReadResult r;
    r.line = line;
    r.error = line > 0 ? QStringLiteral("Line %1 of the project file cannot be read: %2").arg(line).arg(reason)
                       : reason;
    return r;
}

} // namespace

QByteArray WriteProject(const ProjectData& data)
{
    QString text = Encode(data.domain, DomainEscape()) + CrLf;
    for (const SiteRecord& s : data.sites)
        text += JoinFields({s.website, s.number, s.link, s.name, s.description}, SiteGuard(), NoGuard()) + CrLf;
    const std::optional<QString>* texts[3] = {&data.html1, &data.html2, &data.html3};
    for (int k = 0; k < 3; ++k)
        text += HtmlMarkers[k] + GuardMarkers(Encode(texts[k]->value_or(QString()), HtmlEscape()), TextGuard(k)) + CrLf;
    for (const ResultRecord& r : data.results)
        text += ResultMarker
                + JoinFields({QString::number(r.icon), r.site, r.status, r.no, r.url}, ResultGuard(), ResultGuard())
                + CrLf;
    text += CrLf;
    // Reading drops a byte order mark at the start of the file, so a domain that
    // begins with that character gets one written in front of it to keep it.
    if (text.startsWith(QChar(0xFEFF)))
        return "\xEF\xBB\xBF" + text.toUtf8();
    return text.toUtf8();
}

ProjectReadResult ReadProject(QByteArray bytes, const AutomationYield& yield)
{
    SlicedYield slices(yield);
    const std::optional<QString> text = DecodeFileText(bytes, slices);
    bytes = QByteArray(); // held no longer than needed: a big file's peak is lower
    if (!text)
        return Stopped();
    LineReader lines(*text);
    Pace pace(slices);
    QString line;
    if (!lines.next(line, &slices))
        return lines.stopped() ? Stopped() : Failure(0, QStringLiteral("The project file is empty."));

    ProjectReadResult result;
    ProjectData& data = result.data;
    LineBegun(1);
    data.domain = Decode(line, DomainEscape(), &pace);
    std::optional<QString>* texts[3] = {&data.html1, &data.html2, &data.html3};

    for (int lineNumber = 2; lines.next(line, &slices); ++lineNumber) {
        LineBegun(lineNumber);
        if (pace.stopped() || !slices.goOn())
            return Stopped();
        if (IsBlankField(line))
            continue;

        const QStringView head = QStringView(line).left(7);
        int marker = -1;
        for (int k = 0; k < 3; ++k)
            if (head == HtmlMarkers[k])
                marker = k;
        if (marker >= 0) {
            // The marker goes wherever it stands in the line, as older files expect.
            QString body = std::move(line);
            RemoveEvery(body, HtmlMarkers[marker], &pace);
            *texts[marker] = Decode(UnguardMarkers(body, TextGuard(marker), &pace), HtmlEscape(), &pace);
            if (pace.stopped())
                return Stopped(); // before the next line, which may be long, is looked for
            continue;
        }

        if (head == ResultMarker) {
            QString body = std::move(line);
            RemoveEvery(body, ResultMarker, &pace);
            const QStringList f = SplitFields(body, ResultGuard(), ResultGuard(), &pace);
            if (pace.stopped())
                return Stopped();
            if (f.size() < 5)
                return Failure(lineNumber, QStringLiteral("a result line needs five fields separated by \"|\"."));
            const std::optional<int> icon = ToInt16(f[0]);
            if (!icon)
                return Failure(lineNumber, QStringLiteral("the first field of a result line must be a number."));
            ResultRecord r;
            r.icon = *icon;
            r.site = f[1];
            r.status = f[2];
            r.no = f[3];
            r.url = f[4];
            r.color = ListItems::DefaultColor;
            data.results.append(r);
            continue;
        }

        const QStringList f = SplitFields(line, SiteGuard(), NoGuard(), &pace);
        if (pace.stopped())
            return Stopped();
        if (f.size() < 2)
            return Failure(lineNumber, QStringLiteral("a site line needs at least two fields separated by \"|\"."));
        SiteRecord s;
        s.website = f[0];
        s.number = f[1];
        s.link = f.value(2);
        s.name = f.value(3);
        s.description = f.value(4);
        data.sites.append(s);
    }
    if (lines.stopped() || pace.stopped())
        return Stopped();
    result.ok = true;
    return result;
}

ProjectReadResult ReadProjectFile(const QString& path, const AutomationYield& yield)
{
    InputFile file = ReadInputFile(path, kMaxProjectBytes, true, yield);
    if (file.stopped)
        return Stopped();
    if (file.more)
        return Failure(0, QStringLiteral("The project file \"%1\" is larger than a project may be (%2 MB): it was "
                                         "not opened.")
                              .arg(QDir::toNativeSeparators(path))
                              .arg(kMaxProjectBytes >> 20));
    if (!file.ok)
        return Failure(0, QStringLiteral("The project file cannot be read: %1").arg(file.error));
    return ReadProject(std::move(file.bytes), yield);
}

void SetProjectLineHookForTests(std::function<void(int line)> hook)
{
    LineHook() = std::move(hook);
}

bool SaveProjectFile(const QString& path, const ProjectData& data, QString* error)
{
    return SaveUserFile(path, WriteProject(data), error);
}

ProjectData TakeProject(const QString& domain, const ListItems& List1, const QString& html1, const QString& html2,
                        const QString& html3, const ListItems& List3)
{
    ProjectData data;
    data.domain = domain;
    for (int r = 1; r <= List1.count(); ++r)
        data.sites.append(
            {List1.text(r), List1.subItem(r, 1), List1.subItem(r, 2), List1.subItem(r, 3), List1.subItem(r, 4)});
    data.html1 = html1;
    data.html2 = html2;
    data.html3 = html3;
    for (int r = 1; r <= List3.count(); ++r)
        data.results.append({List3.smallIcon(r), List3.text(r), List3.subItem(r, 1), List3.subItem(r, 2),
                             List3.subItem(r, 3), List3.foreColor(r)});
    return data;
}

std::optional<ProjectRows> MakeProjectRows(const ProjectData& data, const AutomationYield& yield)
{
    SlicedYield slices(yield);
    ProjectRows rows;
    rows.sites.reserve(data.sites.size());
    for (const SiteRecord& s : data.sites) {
        rows.sites.append({{s.website, s.number, s.link, s.name, s.description}});
        if (!slices.goOn())
            return std::nullopt;
    }
    rows.results.reserve(data.results.size());
    for (const ResultRecord& r : data.results) {
        rows.results.append({{r.site, r.status, r.no, r.url}, r.icon, r.color});
        if (!slices.goOn())
            return std::nullopt;
    }
    return rows;
}

void FillProjectLists(ProjectRows rows, ListItems& List1, ListItems& List3)
{
    List1.clear();
    List3.clear();
    List1.appendRows(std::move(rows.sites));
    List3.appendRows(std::move(rows.results));
}

void FillProjectLists(const ProjectData& data, ListItems& List1, ListItems& List3)
{
    FillProjectLists(*MakeProjectRows(data), List1, List3);
}

void NewProject(ListItems& List1, ListItems& List2, ListItems& List3)
{
    List1.clear();
    List2.clear();
    List3.clear();
}

QString ProjectFolder() { return QDir(AppPath()).filePath(QStringLiteral("Project Files")); }

bool EnsureProjectFolder() { return QDir().mkpath(ProjectFolder()); }

QString ProposedProjectName(const QString& domain)
{
    if (domain.isEmpty())
        return QStringLiteral("Unnamed.prj");
    QString name = domain;
    name.remove(QLatin1Char('.'));
    name = ReplaceNoCase(name, QStringLiteral("http://"), QString());
    name = ReplaceNoCase(name, QStringLiteral("https://"), QString());
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash >= 1)
        name = name.left(slash);
    return name + QStringLiteral(".prj");
}

QString SaveDialogName(const QString& domain)
{
    const QString name = ProposedProjectName(domain);
#ifdef Q_OS_WIN
    const QString forbidden = QStringLiteral("/\\<>:\"|?*");
#else
    const QString forbidden = QStringLiteral("/\\");
#endif
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c))
            return QString::fromLatin1(kRetryProjectName);
    return name;
}

QString SaveProjectFailedMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("The project could not be saved as \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

bool MayCloseAfterSaveQuestion(bool bSaved, SaveAnswer answer, bool saveSucceeded)
{
    if (bSaved)
        return true;
    switch (answer) {
    case SaveAnswer::No:
        return true;
    case SaveAnswer::Yes:
        return saveSucceeded;
    case SaveAnswer::NotAsked:
        break;
    }
    return false;
}
