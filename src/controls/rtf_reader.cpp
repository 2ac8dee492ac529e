/*
 * Turns RTF bytes into formatted text in a QTextDocument in a single forward pass. Reader::Run
 * sends each byte to group, control or text handling, and shown characters gather in a buffer
 * until Flush inserts them with the current character format. The current format and destination
 * live in one State, which is saved at "{" and restored at "}". Because the buffer carries no
 * format of its own, it has to be flushed before a change of character format, destination or
 * group. Font and colour tables are collected on the way and looked up when text is inserted, so
 * they have to come before the text that uses them.
 */
#include "controls/rtf_reader.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

// Only 0x80 to 0x9F need the table, where 0x80 is index 0 and 0x9F is index 31. The other bytes
// have the same number in Unicode, so 0xE9 gives U+00E9.
QChar Cp1252ToUnicode(unsigned char byte)
{
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(high[byte - 0x80]);
    return QChar(char16_t(byte));
}

namespace {

// Deeper groups than this are read as if they were not opened, so a file of
// nothing but "{" cannot make the state stack grow without bound.
constexpr int kMaxDepth = 512;
// Font sizes in half points that the reader accepts; others are clamped.
constexpr int kMinHalfPoints = 2;
// In points, the accepted range is 1 to 200.
constexpr int kMaxHalfPoints = 400;

// Where characters go at the moment. It is part of State, so the closing brace of a table or
// skipped group brings back the destination around it.
enum class Dest {
    Text,       // shown
    FontTable,  // \fonttbl: font numbers and names
    ColorTable, // \colortbl: red, green and blue per entry
    Skip,       // read over
};

// Everything a group inherits from the one around it and gives back when it closes. Whatever must
// outlive a group, such as the font and colour tables, belongs in Reader instead.
struct State {
    Dest dest = Dest::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    // 24 half points are 12 points, the size that "\plain" and an "\fs" without a usable number
    // also return to.
    int halfPoints = 24;
    int font = -1; // -1: the document's default font
    int color = 0; // 0: the automatic colour
    int ucSkip = 1;
    Qt::Alignment align = Qt::AlignLeft;
    int leftIndent = 0; // twips
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
};

// Destinations whose contents are never shown, even without "\*".
bool IsSkippedDestination(const QByteArray& word)
{
    // The match is exact and case-sensitive. A word that is not listed leaves its group's text
    // visible: "fldinst" hides a field's instruction, while its result, under a word not named
    // here, is still shown.
    static const char* const names[] = {
        "stylesheet", "info",      "pict",       "header",      "headerl",   "headerr",    "headerf",
        "footer",     "footerl",   "footerr",    "footerf",     "object",    "listtable",  "listoverridetable",
        "revtbl",     "rsidtbl",   "generator",  "xmlnstbl",    "themedata", "colorschememapping",
        "datastore",  "latentstyles", "pgdsctbl", "filetbl",    "footnote",  "annotation", "fldinst",
        "nonshppict", "shppict",   "title",      "author",      "operator",  "keywords",   "comment",
        "doccomm",    "subject",   "company",    "creatim",     "revtim",    "printim",    "buptim",
        "template",   "userprops", "mmathPr",    "xe",          "tc",        "txe",        "bkmkstart",
        "bkmkend",    "blipuid",
    };
    for (const char* n : names)
        if (word == n)
            return true;
    return false;
}

// Twips to the document's pixels (96 per inch).
qreal TwipsToPixels(int twips) { return twips / 15.0; }

// Keeps a reference to the bytes, not a copy, so the array has to outlive the reader.
class Reader {
public:
    Reader(const QByteArray& data, QTextDocument* doc) : in(data), cursor(doc) {}

    void Run()
    {
        // Each branch steps over its byte before calling a handler, so every pass consumes input
        // and the loop must end, whatever the handler does.
        while (pos < in.size()) {
            const char c = in[pos];
            if (c == '{') {
                ++pos;
                OpenGroup();
            } else if (c == '}') {
                ++pos;
                CloseGroup();
            } else if (c == '\\') {
                ++pos;
                ControlSequence();
            } else {
                ++pos;
                TextByte(static_cast<unsigned char>(c));
            }
        }
        Flush();
        cursor.setBlockFormat(BlockFormat());
    }

private:
    void OpenGroup()
    {
        skipPending = 0;
        Flush();
        rootOpened = true;
        // The 513th open group is only counted and shares the state of the 512th, so format
        // changes inside it last until that group closes.
        if (int(stack.size()) >= kMaxDepth) {
            ++overflow;
            return;
        }
        stack.push_back(st);
    }

    void CloseGroup()
    {
        skipPending = 0;
        Flush();
        // Uncounted groups are the innermost, so they close first. After 513 opening braces, the
        // first "}" lowers overflow from 1 to 0 and the second one pops the stack.
        if (overflow > 0) {
            --overflow;
            return;
        }
        if (stack.empty())
            return; // a stray "}" closes nothing
        // Saves a last font name that had no ";" after it. This has to happen before the pop,
        // while the destination still says FontTable.
        if (st.dest == Dest::FontTable)
            CommitFontName();
        st = stack.back();
        stack.pop_back();
    }

    void TextByte(unsigned char b)
    {
        // Line breaks in the source are only layout. They are tested before skipPending, so they
        // do not use up a fallback character.
        if (b == '\r' || b == '\n')
            return;
        if (skipPending > 0) {
            --skipPending;
            return;
        }
        if (b < 0x20 && b != '\t')
            return;
        if (stack.empty() && !rootOpened)
            return; // blanks before the document's group
        Char(b == '\t' ? QChar(u'\t') : Cp1252ToUnicode(b));
    }

    // One shown character, or the separator of a table entry.
    void Char(QChar ch)
    {
        switch (st.dest) {
        case Dest::Text:
            text += ch;
            break;
        case Dest::FontTable:
            if (ch == u';')
                CommitFontName();
            else
                fontName += ch;
            break;
        case Dest::ColorTable:
            if (ch == u';') {
                // An entry without any component becomes an invalid QColor, which CharFormat takes
                // as automatic. "\colortbl;\red255\green0\blue0;" thus gives an invalid entry 0
                // and red as entry 1, the one "\cf1" picks.
                colors.push_back(colorSet ? QColor(red, green, blue) : QColor());
                red = green = blue = 0;
                colorSet = false;
            }
            break;
        case Dest::Skip:
            break;
        }
    }

    void CommitFontName()
    {
        const QString name = fontName.trimmed();
        // An empty name never overwrites a stored one, so committing twice, at ";" and again at
        // "}", does no harm.
        if (!name.isEmpty() && fontNumber >= 0)
            fonts.insert(fontNumber, name);
        fontName.clear();
    }

    void ControlSequence()
    {
        if (pos >= in.size())
            return; // a lone "\" at the very end
        const char c = in[pos];
        if (!IsLetter(c)) {
            ++pos;
            ControlSymbol(c);
            return;
        }
        const qsizetype start = pos;
        while (pos < in.size() && IsLetter(in[pos]))
            ++pos;
        // No word we know is longer; an overlong one stays one unknown word.
        const QByteArray word = in.mid(start, std::min<qsizetype>(pos - start, 32));
        bool hasParam = false;
        bool negative = false;
        qint64 value = 0;
        // A "-" counts as a sign only if a digit follows. In "\par-x" it stays in the input and is
        // shown as text.
        if (pos < in.size() && in[pos] == '-' && pos + 1 < in.size() && IsDigit(in[pos + 1])) {
            negative = true;
            ++pos;
        }
        int digits = 0;
        // Digits after the tenth are consumed but not added, so the value cannot overflow 64 bits.
        // 99999999999 is read as 9999999999 and then clamped to 2147483647.
        while (pos < in.size() && IsDigit(in[pos])) {
            if (digits < 10)
                value = value * 10 + (in[pos] - '0');
            ++digits;
            ++pos;
            hasParam = true;
        }
        if (pos < in.size() && in[pos] == ' ')
            ++pos; // the delimiting blank belongs to the word
        value = std::clamp<qint64>(negative ? -value : value, -2147483647LL, 2147483647LL);
        ControlWord(word, hasParam, int(value));
    }

    void ControlSymbol(char c)
    {
        if (c == '\'') {
            int hi = pos < in.size() ? HexValue(in[pos]) : -1;
            int lo = pos + 1 < in.size() ? HexValue(in[pos + 1]) : -1;
            if (hi < 0 || lo < 0) {
                // A broken escape: drop what is there of it.
                if (hi >= 0)
                    ++pos;
                return;
            }
            pos += 2;
            // The whole escape counts as one fallback character, so it is skipped only after all
            // its bytes have been consumed.
            if (skipPending > 0) {
                --skipPending;
                return;
            }
            // Both digits form one byte: "\'e9" gives 14 * 16 + 9 = 233, which is 0xE9.
            Char(Cp1252ToUnicode(static_cast<unsigned char>(hi * 16 + lo)));
            return;
        }
        if (skipPending > 0) {
            --skipPending;
            return;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Char(QChar(char16_t(c)));
            break;
        case '~':
            Char(QChar(0x00A0));
            break;
        case '_':
            Char(QChar(0x2011));
            break;
        // Everything up to the end of this group is skipped, including nested groups, since they
        // start from a copy of this state.
        case '*':
            Flush();
            st.dest = Dest::Skip;
            break;
        // A backslash before a line break acts as "\par". With CR LF, the CR makes the paragraph
        // and TextByte then drops the LF, so there is only one break.
        case '\r':
        case '\n':
            Paragraph();
            break;
        case '\t':
            Char(QChar(u'\t'));
            break;
        default: // "\-" (optional hyphen), "\:" and unknown symbols show nothing
            break;
        }
    }

    void ControlWord(const QByteArray& w, bool hasParam, int n)
    {
        // Has to come before the checks for skipped text and destinations: raw picture data may
        // contain braces, which would upset the group count even inside a skipped group. The end
        // position is capped at the input's size.
        if (w == "bin") {
            // Raw bytes follow; never let them be read as RTF.
            const qint64 count = hasParam ? std::max(0, n) : 0;
            pos = std::min<qsizetype>(in.size(), pos + qsizetype(count));
            return;
        }
        if (w == "u") {
            if (skipPending > 0) {
                --skipPending;
                return;
            }
            if (!hasParam)
                return;
            // Values above 32767 come as negative numbers; others name no UTF-16 unit.
            if (n >= -32768 && n <= 65535)
                Char(QChar(char16_t(n < 0 ? n + 65536 : n)));
            skipPending = st.ucSkip;
            return;
        }
        // A control word standing in the fallback counts as one character and has no effect.
        if (skipPending > 0) {
            --skipPending;
            return;
        }
        if (w == "uc") {
            st.ucSkip = hasParam ? std::clamp(n, 0, 16) : 1;
            return;
        }
        // Only CloseGroup leads out of Skip. Without this return, a "\fonttbl" inside a skipped
        // group would change the destination.
        if (st.dest == Dest::Skip)
            return;

        // Destinations.
        if (w == "fonttbl") {
            Flush();
            st.dest = Dest::FontTable;
            return;
        }
        if (w == "colortbl") {
            Flush();
            st.dest = Dest::ColorTable;
            red = green = blue = 0;
            colorSet = false;
            return;
        }
        if (IsSkippedDestination(w)) {
            Flush();
            st.dest = Dest::Skip;
            return;
        }

        if (st.dest == Dest::FontTable) {
            if (w == "f" && hasParam) {
                // The pending name belongs to the previous number, so it is stored before
                // fontNumber changes.
                CommitFontName();
                fontNumber = n;
            }
            return;
        }
        if (st.dest == Dest::ColorTable) {
            // A component that is missing its number counts as 0. colorSet is still set, which
            // keeps an explicit black apart from an empty entry.
            const int v = std::clamp(n, 0, 255);
            if (w == "red") {
                red = v;
                colorSet = true;
            } else if (w == "green") {
                green = v;
                colorSet = true;
            } else if (w == "blue") {
                blue = v;
                colorSet = true;
            }
            return;
        }

        // Special characters.
        if (w == "par" || w == "sect" || w == "page") {
            Paragraph();
        } else if (w == "line") {
            Char(QChar(QChar::LineSeparator));
        } else if (w == "tab" || w == "cell") {
            // Tables are flattened: each cell ends in a tab and each row in a paragraph, so
            // "a\cell b\cell\row" becomes one line with two tabs.
            Char(QChar(u'\t'));
        } else if (w == "row") {
            Paragraph();
        } else if (w == "bullet") {
            Char(QChar(0x2022));
        } else if (w == "endash") {
            Char(QChar(0x2013));
        } else if (w == "emdash") {
            Char(QChar(0x2014));
        } else if (w == "lquote") {
            Char(QChar(0x2018));
        } else if (w == "rquote") {
            Char(QChar(0x2019));
        } else if (w == "ldblquote") {
            Char(QChar(0x201C));
        } else if (w == "rdblquote") {
            Char(QChar(0x201D));
        } else if (w == "emspace") {
            Char(QChar(0x2003));
        } else if (w == "enspace") {
            Char(QChar(0x2002));
        }
        // Character formatting: flush what was read with the old format first.
        else if (w == "b") {
            Flush();
            // The bare word or a number other than 0 turns the format on, and "\b0" turns it off.
            // The other switches work the same way.
            st.bold = !hasParam || n != 0;
        } else if (w == "i") {
            Flush();
            st.italic = !hasParam || n != 0;
        } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash") {
            Flush();
            st.underline = !hasParam || n != 0;
        } else if (w == "ulnone") {
            Flush();
            st.underline = false;
        } else if (w == "strike") {
            Flush();
            st.strike = !hasParam || n != 0;
        } else if (w == "fs") {
            Flush();
            st.halfPoints = (hasParam && n > 0) ? std::clamp(n, kMinHalfPoints, kMaxHalfPoints) : 24;
        } else if (w == "f") {
            Flush();
            st.font = hasParam ? n : -1;
        } else if (w == "deff") {
            // Kept outside State, so it holds for the whole document. It may name a font before
            // the table is read, since CharFormat looks it up only when text is inserted.
            defaultFont = hasParam ? n : -1;
        } else if (w == "cf") {
            Flush();
            st.color = hasParam ? n : 0;
        } else if (w == "plain") {
            Flush();
            st.bold = st.italic = st.underline = st.strike = false;
            st.halfPoints = 24;
            st.font = -1;
            st.color = 0;
        }
        // Paragraph formatting: it belongs to the paragraph that "\par" ends.
        else if (w == "pard") {
            // No flush is needed here or for the words below, because they affect the block and
            // not the characters waiting in the buffer.
            st.align = Qt::AlignLeft;
            st.leftIndent = st.rightIndent = st.firstIndent = 0;
            st.spaceBefore = st.spaceAfter = 0;
        } else if (w == "ql") {
            st.align = Qt::AlignLeft;
        } else if (w == "qc") {
            st.align = Qt::AlignHCenter;
        } else if (w == "qr") {
            st.align = Qt::AlignRight;
        } else if (w == "qj") {
            st.align = Qt::AlignJustify;
        } else if (w == "li") {
            // The limit of 14400 twips is 10 inches, or 960 pixels.
            st.leftIndent = std::clamp(n, 0, 14400);
        } else if (w == "ri") {
            st.rightIndent = std::clamp(n, 0, 14400);
        } else if (w == "fi") {
            st.firstIndent = std::clamp(n, -14400, 14400);
        } else if (w == "sb") {
            st.spaceBefore = std::clamp(n, 0, 14400);
        } else if (w == "sa") {
            st.spaceAfter = std::clamp(n, 0, 14400);
        }
        // Everything else (\rtf, \ansi, \viewkind, ...) changes nothing shown.
    }

    void Paragraph()
    {
        // ControlSymbol can call this inside a table or a skipped group, where a line break must
        // not add a paragraph.
        if (st.dest != Dest::Text)
            return;
        Flush();
        // The format goes on the block being ended, so "\qc" counts even after the paragraph's
        // text. The new block starts with the same format, as settings carry on until changed.
        cursor.setBlockFormat(BlockFormat());
        cursor.insertBlock(BlockFormat());
    }

    QTextBlockFormat BlockFormat() const
    {
        QTextBlockFormat f;
        f.setAlignment(st.align);
        f.setLeftMargin(TwipsToPixels(st.leftIndent));
        f.setRightMargin(TwipsToPixels(st.rightIndent));
        f.setTextIndent(TwipsToPixels(st.firstIndent));
        // A hanging first line (a bullet, a number) tabs to the paragraph's indent,
        // as word processors do, instead of to the next default stop.
        if (st.firstIndent < 0)
            f.setTabPositions({QTextOption::Tab(TwipsToPixels(-st.firstIndent), QTextOption::LeftTab)});
        f.setTopMargin(TwipsToPixels(st.spaceBefore));
        f.setBottomMargin(TwipsToPixels(st.spaceAfter));
        return f;
    }

    QTextCharFormat CharFormat() const
    {
        QTextCharFormat f;
        f.setFontWeight(st.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(st.italic);
        f.setFontUnderline(st.underline);
        f.setFontStrikeOut(st.strike);
        f.setFontPointSize(st.halfPoints / 2.0);
        // A font number of -1, or one that is not in the table, matches nothing, and the family is
        // left to the document.
        const int font = st.font >= 0 ? st.font : defaultFont;
        const auto found = fonts.constFind(font);
        if (found != fonts.constEnd())
            f.setFontFamilies(QStringList{*found});
        // Entry 0 of the colour table (usually empty) is the automatic colour.
        if (st.color > 0 && st.color < int(colors.size()) && colors[size_t(st.color)].isValid())
            f.setForeground(colors[size_t(st.color)]);
        return f;
    }

    // Puts the text read so far into the document with the current format.
    void Flush()
    {
        if (text.isEmpty())
            return;
        // A surrogate without its partner cannot be shown.
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A valid pair is stepped over as a whole. Any other surrogate becomes U+FFFD, one
            // unit for one, so the indexes stay right.
            const QChar ch = text[i];
            if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            if (ch.isSurrogate())
                text[i] = QChar(QChar::ReplacementCharacter);
        }
        cursor.insertText(text, CharFormat());
        text.clear();
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    const QByteArray& in;
    // The next unread byte. It never exceeds the input's size, and handlers move it forward only.
    qsizetype pos = 0;
    QTextCursor cursor;
    State st;
    // The saved states of the open groups, outermost first, at most kMaxDepth of them.
    std::vector<State> stack;
    bool rootOpened = false;
    int overflow = 0;    // groups opened beyond kMaxDepth and not yet closed
    int skipPending = 0; // fallback characters still to skip after \uN
    QString text;

    QHash<int, QString> fonts;
    int defaultFont = -1;
    // The table entry that fontName is being collected for; -1 until the first "\f" in a font
    // table.
    int fontNumber = -1;
    QString fontName;

    std::vector<QColor> colors;
    // The colour entry being read; ";" stores it and resets all four fields.
    int red = 0, green = 0, blue = 0;
    bool colorSet = false;
};

bool LooksLikeRtf(const QByteArray& data)
{
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return data.mid(i, 5) == "{\\rtf";
}

} // namespace

bool ReadRtf(const QByteArray& data, QTextDocument* document)
{
    if (!document)
        return false;
    // Cleared before the check, so old contents do not survive data that is refused.
    document->clear();
    if (!LooksLikeRtf(data))
        return false;
    Reader reader(data, document);
    reader.Run();
    return true;
}

bool ReadRtfFile(const QString& path, QTextDocument* document)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Clears here as well, so a file that cannot be opened leaves the same empty document as
        // one that is not RTF.
        if (document)
            document->clear();
        return false;
    }
    return ReadRtf(f.readAll(), document);
}
