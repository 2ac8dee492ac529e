// The RTF reader behind the help window: text, formatting, tables and
// destinations, and that malformed input neither crashes nor hangs.

#include "controls/rtf_reader.h"
#include "support/files.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QtTest>

namespace {

// The document's text with paragraph ends as "\n" and line breaks as "<br>".
QString Text(const QTextDocument& doc)
{
    // The raw text keeps no-break spaces and tells paragraph ends from line breaks. toPlainText
    // would turn the former into blanks and both of the latter into "\n".
    QString raw = doc.toRawText();
    raw.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    raw.replace(QChar(QChar::LineSeparator), QStringLiteral("<br>"));
    return raw;
}

// The character format of the first character of `word` in the document.
QTextCharFormat FormatOf(const QTextDocument& doc, const QString& word)
{
    // The search ignores case and stops at the first hit, so a test must pick words that occur
    // nowhere earlier in its text.
    const QTextCursor found = doc.find(word);
    if (found.isNull())
        return {};
    // QTextCursor wants a non-const document. The cast is harmless as long as this cursor only
    // moves and reads.
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    // charFormat() describes the character before the cursor, hence the + 1: for a word starting
    // at 5 the cursor goes to 6 and reports on character 5.
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
}

// The outermost group is left open here and closed by Doc(). Font 0 is Arial and font 1 Courier
// New. Colour 0 is the empty entry before the first ";", colour 1 is red and colour 2 navy.
const char kHeader[] = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                       "{\\f1\\fmodern Courier New;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}";

QByteArray Doc(const QByteArray& body) { return QByteArray(kHeader) + body + "}"; }

} // namespace

// Most tests read an RTF string into a fresh QTextDocument and look at the result through Text()
// for the characters or FormatOf() for the formatting. Slots with a _data function run once per
// table row.
class TestRtfReader : public QObject {
    Q_OBJECT
private slots:
    void text_data();
    void text();
    void notRtf_data();
    void notRtf();
    void characterFormats();
    void fontSizes_data();
    void fontSizes();
    void fontsAndColours();
    void groupsRestoreFormat();
    void paragraphFormat();
    void hangingIndentTabsToTheIndent();
    void readsFile();
    void malformed_data();
    void malformed();
    void everyTruncation();
    void randomDamage();
    void cp1252();
};

void TestRtfReader::text_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << Doc("Hello world") << "Hello world";
    QTest::newRow("par") << Doc("One\\par Two\\par Three") << "One\nTwo\nThree";
    QTest::newRow("line") << Doc("One\\line Two") << "One<br>Two";
    QTest::newRow("tab") << Doc("A\\tab B") << "A\tB";
    QTest::newRow("escapes") << Doc("\\{x\\} a\\\\b") << "{x} a\\b";
    // One blank after a control word only ends the word. Of the two blanks after \b0 the first is
    // eaten and the second is text.
    QTest::newRow("delimiter blank eaten") << Doc("\\b bold\\b0  plain") << "bold plain";
    QTest::newRow("line ends ignored") << Doc("ab\r\ncd\nef") << "abcdef";
    QTest::newRow("backslash newline is par") << Doc("a\\\nb") << "a\nb";
    QTest::newRow("hex cp1252") << Doc("caf\\'e9 \\'80 \\'93q\\'94") << QString::fromUtf8("café € “q”");
    QTest::newRow("hex upper case") << Doc("\\'C4\\'d6") << QString::fromUtf8("ÄÖ");
    QTest::newRow("unicode skips one") << Doc("\\u8364?x") << QString::fromUtf8("€x");
    // The parameter is a signed 16-bit number: -4064 + 65536 = 61472, which is 0xF020.
    QTest::newRow("unicode negative") << Doc("\\u-4064?") << QString(QChar(0xF020));
    QTest::newRow("uc2 skips two") << Doc("\\uc2\\u8364??x") << QString::fromUtf8("€x");
    QTest::newRow("uc0 skips none") << Doc("\\uc0\\u8364?") << QString::fromUtf8("€?");
    // A hex escape counts as one fallback character, so all four bytes of \'e9 go and z stays.
    QTest::newRow("skip counts hex") << Doc("\\u233\\'e9z") << QString::fromUtf8("éz");
    QTest::newRow("uc is group scoped") << Doc("{\\uc2 a}\\u8364?b") << QString::fromUtf8("a€b");
    // Three characters are due to be skipped but the group closes after one. The rest of the count
    // must lapse, or x would be lost.
    QTest::newRow("brace ends skip") << Doc("{\\uc3\\u8364?}x") << QString::fromUtf8("€x");
    // -10179 is 0xD83D and -8704 is 0xDE00, two halves that must be joined into one character
    // across the fallback between them.
    QTest::newRow("surrogate pair") << Doc("\\u-10179?\\u-8704?") << QString::fromUtf8("😀");
    // A first half with no second half becomes the replacement character, and the text after it is
    // kept.
    QTest::newRow("lone surrogate") << Doc("\\u-10179?x") << QString(QChar(QChar::ReplacementCharacter)) + "x";
    QTest::newRow("special words") << Doc("\\bullet\\~\\endash\\emdash\\lquote\\rquote\\ldblquote\\rdblquote")
                                   << QString::fromUtf8("•\u00A0–—‘’“”");
    QTest::newRow("optional hyphen") << Doc("ab\\-cd") << "abcd";
    QTest::newRow("starred destination") << Doc("{\\*\\generator Riched20 10.0;}Text") << "Text";
    QTest::newRow("unknown starred") << Doc("{\\*\\madeup secret {nested} text}Shown") << "Shown";
    QTest::newRow("stylesheet") << Doc("{\\stylesheet{\\s1 heading 1;}}Body") << "Body";
    QTest::newRow("info") << Doc("{\\info{\\title T}{\\author A}}Body") << "Body";
    QTest::newRow("pict") << Doc("{\\pict\\pngblip 89504e470d0a}After") << "After";
    QTest::newRow("header footer") << Doc("{\\header H}{\\footer F}Body") << "Body";
    // The field's instruction is a starred group and is dropped, while its result is ordinary
    // text.
    QTest::newRow("field result shown") << Doc("{\\field{\\*\\fldinst{HYPERLINK \"http://x\"}}{\\fldrslt{link}}}")
                                        << "link";
    // Without the star an unknown word is ignored by itself and its group is still read as text.
    QTest::newRow("unknown word shows text") << Doc("{\\madeup visible}") << "visible";
    // The four data bytes are "}{}\" and must not count as syntax. The brace after them closes the
    // group, so x is shown.
    QTest::newRow("bin skipped") << Doc("{\\*\\blob\\bin4 }{}\\}x") << "x";
    QTest::newRow("bin outside skip") << Doc("a\\bin3 {{{b") << "ab";
    QTest::newRow("font table not shown") << QByteArray("{\\rtf1{\\fonttbl\\f0 Arial;\\f1 Times;}x}") << "x";
    QTest::newRow("colour table not shown") << QByteArray("{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}x}") << "x";
    QTest::newRow("leading blank lines") << QByteArray("\r\n  {\\rtf1 ok}") << "ok";
    QTest::newRow("empty document") << QByteArray("{\\rtf1}") << "";
    QTest::newRow("long parameter") << Doc("\\fs99999999999999999999 x\\u99999999999999999 yz") << "xz";
}

void TestRtfReader::text()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QTextDocument doc;
    QVERIFY(ReadRtf(rtf, &doc));
    QCOMPARE(Text(doc), expected);
}

// A document has to begin with "{\rtf", apart from leading white space. Each row misses that in
// its own way, such as being cut one letter short.
void TestRtfReader::notRtf_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("plain text") << QByteArray("Just some text");
    QTest::newRow("html") << QByteArray("<html><body>x</body></html>");
    QTest::newRow("brace only") << QByteArray("{\\rt");
    QTest::newRow("no brace") << QByteArray("\\rtf1 x");
}

void TestRtfReader::notRtf()
{
    QFETCH(QByteArray, data);
    QTextDocument doc;
    // The old contents are there so that the last check proves a refused read clears the document.
    doc.setPlainText(QStringLiteral("old contents"));
    QVERIFY(!ReadRtf(data, &doc));
    QVERIFY(doc.isEmpty());
}

void TestRtfReader::characterFormats()
{
    QTextDocument doc;
    QVERIFY(ReadRtf(Doc("n1 \\b B1\\b0  n2 \\i I1\\i0  n3 \\ul U1\\ul0  n4 \\ul U2\\ulnone  n5 "
                        "\\b\\i\\ul all\\plain  n6 \\strike S1\\strike0  n7"),
                    &doc));
    QCOMPARE(Text(doc), QStringLiteral("n1 B1 n2 I1 n3 U1 n4 U2 n5 all n6 S1 n7"));

    QCOMPARE(FormatOf(doc, "B1").fontWeight(), int(QFont::Bold));
    QCOMPARE(FormatOf(doc, "n2").fontWeight(), int(QFont::Normal));
    QVERIFY(FormatOf(doc, "I1").fontItalic());
    QVERIFY(!FormatOf(doc, "n3").fontItalic());
    QVERIFY(FormatOf(doc, "U1").fontUnderline());
    QVERIFY(!FormatOf(doc, "n4").fontUnderline());
    QVERIFY(FormatOf(doc, "U2").fontUnderline());
    QVERIFY(!FormatOf(doc, "n5").fontUnderline());
    const QTextCharFormat all = FormatOf(doc, "all");
    QVERIFY(all.fontWeight() == QFont::Bold && all.fontItalic() && all.fontUnderline());
    // \plain has to end bold, italic and underline all at once.
    const QTextCharFormat n6 = FormatOf(doc, "n6");
    QVERIFY(n6.fontWeight() == QFont::Normal && !n6.fontItalic() && !n6.fontUnderline());
    QVERIFY(FormatOf(doc, "S1").fontStrikeOut());
    QVERIFY(!FormatOf(doc, "n7").fontStrikeOut());
}

// \fs counts half points, so 25 means 12.5. Results are held between 1 and 200 points: \fs1 would
// be 0.5 and \fs100000 would be 50000. Zero means the default of 12.
void TestRtfReader::fontSizes_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<qreal>("points");
    QTest::newRow("default 12") << QByteArray("") << 12.0;
    QTest::newRow("fs20") << QByteArray("\\fs20 ") << 10.0;
    QTest::newRow("fs odd") << QByteArray("\\fs25 ") << 12.5;
    QTest::newRow("fs0 is default") << QByteArray("\\fs0 ") << 12.0;
    QTest::newRow("huge clamped") << QByteArray("\\fs100000 ") << 200.0;
    QTest::newRow("tiny clamped") << QByteArray("\\fs1 ") << 1.0;
}

void TestRtfReader::fontSizes()
{
    QFETCH(QByteArray, word);
    QFETCH(qreal, points);
    QTextDocument doc;
    // The blank at the end of each word is its delimiter, so it does not show up in front of
    // "sized".
    QVERIFY(ReadRtf(Doc(word + "sized"), &doc));
    QCOMPARE(FormatOf(doc, "sized").fontPointSize(), points);
}

void TestRtfReader::fontsAndColours()
{
    QTextDocument doc;
    // \f7 and \cf9 point past their tables, and \cf0 is the empty entry. In these cases the
    // property must be absent altogether, not set to some stand-by value.
    QVERIFY(ReadRtf(Doc("dflt \\f1 mono\\f0  arial \\f7 missing \\cf1 red\\cf2  navy\\cf0  auto \\cf9 bad"), &doc));
    QCOMPARE(FormatOf(doc, "dflt").fontFamilies().toStringList(), QStringList{"Arial"});
    QCOMPARE(FormatOf(doc, "mono").fontFamilies().toStringList(), QStringList{"Courier New"});
    QCOMPARE(FormatOf(doc, "arial").fontFamilies().toStringList(), QStringList{"Arial"});
    QVERIFY(!FormatOf(doc, "missing").hasProperty(QTextFormat::FontFamilies));
    QCOMPARE(FormatOf(doc, "red").foreground().color(), QColor(255, 0, 0));
    QCOMPARE(FormatOf(doc, "navy").foreground().color(), QColor(0, 0, 128));
    QVERIFY(!FormatOf(doc, "auto").hasProperty(QTextFormat::ForegroundBrush));
    QVERIFY(!FormatOf(doc, "bad").hasProperty(QTextFormat::ForegroundBrush));

    // A font table without inner groups, and a font name without its ";".
    QTextDocument flat;
    // The second font table adds to the first instead of replacing it: \f1 comes from the one and
    // \f2 from the other. Verdana's name is ended by the closing brace.
    QVERIFY(ReadRtf("{\\rtf1{\\fonttbl\\f0 Arial;\\f1 Georgia;}{\\fonttbl{\\f2 Verdana}}\\f1 g\\f2 v}", &flat));
    QCOMPARE(Text(flat), QStringLiteral("gv"));
    QCOMPARE(FormatOf(flat, "g").fontFamilies().toStringList(), QStringList{"Georgia"});
    QCOMPARE(FormatOf(flat, "v").fontFamilies().toStringList(), QStringList{"Verdana"});
}

void TestRtfReader::groupsRestoreFormat()
{
    QTextDocument doc;
    // The inner group adds italic to what it inherits. Closing it takes away only the italic, so d
    // is still bold and red, and closing the outer one brings e back to \fs20, which is 10 points.
    QVERIFY(ReadRtf(Doc("\\fs20 a {\\b\\fs40\\cf1 b {\\i c} d} e"), &doc));
    QCOMPARE(Text(doc), QStringLiteral("a b c d e"));
    const QTextCharFormat c = FormatOf(doc, "c");
    QVERIFY(c.fontItalic() && c.fontWeight() == QFont::Bold);
    QCOMPARE(c.fontPointSize(), 20.0);
    const QTextCharFormat d = FormatOf(doc, "d");
    QVERIFY(!d.fontItalic() && d.fontWeight() == QFont::Bold);
    QCOMPARE(d.foreground().color(), QColor(255, 0, 0));
    const QTextCharFormat e = FormatOf(doc, "e");
    QVERIFY(e.fontWeight() == QFont::Normal && !e.hasProperty(QTextFormat::ForegroundBrush));
    QCOMPARE(e.fontPointSize(), 10.0);
}

void TestRtfReader::paragraphFormat()
{
    QTextDocument doc;
    // Lengths are in twips, 15 to a pixel at 96 dpi: 720 gives 48, -360 gives -24 and 150 gives
    // 10. \pard resets the paragraph, so the centring of the title must not reach the item.
    QVERIFY(ReadRtf(Doc("\\qc Title\\par\\pard\\li720\\fi-360\\sb150 Item\\par\\pard\\qr Right\\par\\pard Left"), &doc));
    // Three \par words separate four paragraphs, and the last one needs no \par of its own.
    QCOMPARE(doc.blockCount(), 4);
    const QTextBlock title = doc.findBlockByNumber(0);
    QCOMPARE(title.text(), QStringLiteral("Title"));
    // The mask removes the vertical alignment bits, leaving only the horizontal part to compare.
    QCOMPARE(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextBlock item = doc.findBlockByNumber(1);
    QCOMPARE(item.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QCOMPARE(item.blockFormat().leftMargin(), 48.0);
    QCOMPARE(item.blockFormat().textIndent(), -24.0);
    QCOMPARE(item.blockFormat().topMargin(), 10.0);
    QCOMPARE(doc.findBlockByNumber(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    const QTextBlock last = doc.findBlockByNumber(3);
    QCOMPARE(last.text(), QStringLiteral("Left"));
    QCOMPARE(last.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QCOMPARE(last.blockFormat().leftMargin(), 0.0);
}

void TestRtfReader::hangingIndentTabsToTheIndent()
{
    // A bulleted item: the text after the bullet's tab lines up with its wrapped lines.
    QTextDocument doc;
    // The margin is 48 and the first line starts 24 to its left, so the bullet stands at 24 and
    // the tab has to stop at 48.
    QVERIFY(ReadRtf(Doc("\\pard\\li720\\fi-360 \\bullet\\tab one two three four five six seven eight nine ten "
                        "eleven twelve thirteen fourteen fifteen sixteen\\par"),
                    &doc));
    // The narrow width forces the item to wrap. Without a second line there would be nothing to
    // compare the tab with.
    doc.setTextWidth(220);
    const QTextBlock item = doc.firstBlock();
    QVERIFY(item.text().startsWith(QStringLiteral("\u2022\tone")));
    doc.documentLayout()->blockBoundingRect(item); // lays the block out
    QTextLayout* layout = item.layout();
    QVERIFY(layout && layout->lineCount() > 1);
    // Position 2 lies behind the bullet and the tab, so this is the x of the "o" in "one".
    const qreal afterTab = layout->lineAt(0).cursorToX(2);
    const qreal wrapped = layout->lineAt(1).x();
    // The small tolerance allows for rounding in the layout. A tab running on to some other stop
    // would miss by far more.
    QVERIFY2(qAbs(afterTab - wrapped) < 1.5, qPrintable(QString("%1 vs %2").arg(afterTab).arg(wrapped)));
}

void TestRtfReader::readsFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("x.rtf");
    QVERIFY(WriteFile(path, Doc("From \\b file\\b0 .")));
    QTextDocument doc;
    QVERIFY(ReadRtfFile(path, &doc));
    QCOMPARE(Text(doc), QStringLiteral("From file."));
    // The document still holds the text of the first file, so the next check shows that a failed
    // read empties it too.
    QVERIFY(!ReadRtfFile(dir.filePath("missing.rtf"), &doc));
    QVERIFY(doc.isEmpty());
}

// All these rows start with a proper "{\rtf", so ReadRtf must accept them and keep what text it
// can.
void TestRtfReader::malformed_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unclosed groups") << QByteArray("{\\rtf1 a{\\b b{\\i c") << "abc";
    // Text after a stray "}" is still shown: a broken file loses as little as it can.
    QTest::newRow("extra closing") << QByteArray("{\\rtf1 a}}}b}") << "ab";
    QTest::newRow("lone backslash at end") << QByteArray("{\\rtf1 a\\") << "a";
    QTest::newRow("truncated hex") << QByteArray("{\\rtf1 a\\'4") << "a";
    // With no hex digit after it the escape is dropped and both letters stay. In the next row the
    // digit 4 is used up and only z stays.
    QTest::newRow("bad hex") << QByteArray("{\\rtf1 a\\'zzb}") << "azzb";
    QTest::newRow("half hex") << QByteArray("{\\rtf1 a\\'4zb}") << "azb";
    QTest::newRow("truncated word") << QByteArray("{\\rtf1 a\\pa") << "a";
    QTest::newRow("truncated unicode") << QByteArray("{\\rtf1 a\\u") << "a";
    QTest::newRow("unicode minus only") << QByteArray("{\\rtf1 \\u-x}") << "-x";
    // A length beyond the end takes just what is left, while the negative one in the next row
    // takes nothing.
    QTest::newRow("bin past end") << QByteArray("{\\rtf1 a\\bin999999 bbb") << "a";
    QTest::newRow("bin negative") << QByteArray("{\\rtf1 a\\bin-5 b}") << "ab";
    QTest::newRow("unclosed font table") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial") << "";
    QTest::newRow("unclosed skip") << QByteArray("{\\rtf1 a{\\*\\x b") << "a";
    // The length 15 is given because the zero byte would otherwise end the data. The literal is
    // split after \x7f since the b would be read as another hex digit.
    QTest::newRow("control bytes") << QByteArray("{\\rtf1 a\x01\x02\x7f" "b\0c}", 15) << "a\x7f" "bc";
    // At this depth a reader that called itself for each group could run out of stack.
    QTest::newRow("deep nesting") << QByteArray("{\\rtf1 ") + QByteArray(100000, '{') + "deep" + QByteArray(100000, '}')
                                  << "deep";
    QTest::newRow("deep then text") << QByteArray("{\\rtf1 ") + QByteArray(2000, '{') + "\\b x" + QByteArray(2000, '}') + "y}"
                                    << "xy";
    QTest::newRow("very long word") << QByteArray("{\\rtf1 \\") + QByteArray(5000, 'a') + " z}" << "z";
    QTest::newRow("colour overflow") << QByteArray("{\\rtf1{\\colortbl;\\red999999\\green-4;}\\cf1 x}") << "x";
}

void TestRtfReader::malformed()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QTextDocument doc;
    QVERIFY(ReadRtf(rtf, &doc));
    // Zero characters are removed from both sides, so the "control bytes" row holds whether or not
    // the reader keeps its zero byte.
    QCOMPARE(Text(doc).remove(QChar(0)), QString(expected).remove(QChar(0)));
}

void TestRtfReader::everyTruncation()
{
    // The text packs a group, a Unicode escape with fallback, a hex escape, a starred group and
    // binary braces closely together, so that the cuts below fall inside each of them.
    const QByteArray full = Doc("{\\b Head}\\par \\u8364?\\'e9 {\\*\\x y}{\\pict\\bin3 {{{}\\cf1 red\\line end\\par");
    QTextDocument whole;
    QVERIFY(ReadRtf(full, &whole));
    QCOMPARE(Text(whole), QString::fromUtf8("Head\n€é red<br>end\n"));
    // Every prefix reads without trouble and gives the start of the whole text.
    for (int n = 5; n <= full.size(); ++n) {
        QTextDocument doc;
        QVERIFY(ReadRtf(full.left(n), &doc));
        // Its last character may come from a number cut short ("\\u836").
        QVERIFY2(Text(whole).startsWith(Text(doc).chopped(Text(doc).isEmpty() ? 0 : 1)),
                 qPrintable(QString::number(n)));
    }
}

void TestRtfReader::randomDamage()
{
    const QByteArray base = Doc("{\\b Head}\\par \\u8364?\\'e9 {\\*\\x y}{\\pict\\bin3 abc}\\cf1 red\\line end\\par"
                                "\\fs30\\f1\\qc text {\\field{\\*\\fldinst x}{\\fldrslt y}}");
    // Mostly characters that mean something in RTF, so that the edits break groups, escapes and
    // parameters rather than just altering text.
    const char alphabet[] = "{}\\'0123456789abfu-; \r\n*";
    // The fixed seed repeats the same 2000 documents on each run, so a failure can be reproduced.
    QRandomGenerator rng(20240611);
    for (int round = 0; round < 2000; ++round) {
        QByteArray data = base;
        const int edits = 1 + int(rng.bounded(8));
        for (int e = 0; e < edits; ++e) {
            // bounded() needs a positive limit. At most 8 edits are made, each removing at most
            // one byte, so the much longer base never becomes empty.
            const int at = int(rng.bounded(data.size()));
            switch (rng.bounded(3)) {
            case 0:
                // The - 1 keeps the literal's closing zero byte out of the choice.
                data[at] = alphabet[rng.bounded(int(sizeof(alphabet) - 1))];
                break;
            case 1:
                data.insert(at, alphabet[rng.bounded(int(sizeof(alphabet) - 1))]);
                break;
            default:
                data.remove(at, 1);
                break;
            }
        }
        QTextDocument doc;
        // The result is ignored because an edit may hit the "{\rtf" itself, and then refusing is
        // right. What matters is that the call returns.
        ReadRtf(data, &doc);
        // Nothing is invented: no character outside what the input could spell.
        QVERIFY(Text(doc).size() <= data.size() * 4);
    }
}

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F. Unassigned bytes there, such as 0x81,
// map to the same number, as does everything from 0xA0 up.
void TestRtfReader::cp1252()
{
    QCOMPARE(Cp1252ToUnicode(0x41), QChar(u'A'));
    QCOMPARE(Cp1252ToUnicode(0x80), QChar(0x20AC));
    QCOMPARE(Cp1252ToUnicode(0x8A), QChar(0x0160));
    QCOMPARE(Cp1252ToUnicode(0x81), QChar(0x0081));
    QCOMPARE(Cp1252ToUnicode(0x9F), QChar(0x0178));
    QCOMPARE(Cp1252ToUnicode(0xA0), QChar(0x00A0));
    QCOMPARE(Cp1252ToUnicode(0xFF), QChar(0x00FF));
    // Raw bytes above 0x7F in the text are Windows-1252 too.
    QTextDocument doc;
    QVERIFY(ReadRtf(Doc("\x93quoted\x94 \xe9"), &doc));
    QCOMPARE(Text(doc), QString::fromUtf8("“quoted” é"));
}

// A GUI application is needed here, since the hanging indent test lays out text with real fonts.
QTEST_MAIN(TestRtfReader)
#include "test_rtf_reader.moc"
