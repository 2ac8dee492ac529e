// The single-byte code page: every byte, every position, and the characters it has
// no byte for.

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QtTest>

#include "base/code_page.h"
#include "base/yield.h"
#include "support/counting_yield.h"

class TestCodePage : public QObject {
    Q_OBJECT
private slots:
    void ansiCodePage();
    void ansiCodePageAtAnyPosition();
    void ansiCodePageInPieces();
    void decodedInSlices();
};

// Bytes of millions are decoded a piece at a time, turning more than once, into what
// the whole decode gives; a stop, also at a later turn, gives nothing and no further turn.
void TestCodePage::decodedInSlices()
{
    QRandomGenerator rng(11);
    QByteArray bytes(2 * kLongTextChars + kLongTextChars / 2, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(rng.bounded(256));
    const auto decode = [&bytes](SlicedYield& slices) { return DecodeAnsi(bytes, slices); };
    for (const int stopAt : {1, 2})
        QCOMPARE(PiecesFault(decode, DecodeAnsi(bytes), stopAt), QString());
}

void TestCodePage::ansiCodePage()
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = DecodeAnsi(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(text[0x41], QChar(u'A'));
    QCOMPARE(text[0x80], QChar(0x20AC)); // euro sign
    QCOMPARE(text[0x81], QChar(0x0081)); // unassigned: kept as the control character
    QCOMPARE(text[0x92], QChar(0x2019));
    QCOMPARE(text[0x9F], QChar(0x0178));
    QCOMPARE(text[0xA0], QChar(0x00A0));
    QCOMPARE(text[0xE9], QChar(0x00E9));
    QCOMPARE(text[0xFF], QChar(0x00FF));
    QCOMPARE(EncodeAnsi(text), all); // every byte survives the round trip

    QCOMPARE(EncodeAnsi(QStringLiteral("\u0100\u4E2D")), QByteArray("??"));

    QStringDecoder reference("windows-1252");
    if (!reference.isValid())
        QSKIP("No windows-1252 converter in this Qt build to compare with");
    QCOMPARE(text, QString(reference.decode(all)));
}

// Long texts are converted many characters at a time: every byte and character must
// come out the same wherever it stands.
void TestCodePage::ansiCodePageAtAnyPosition()
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString table = DecodeAnsi(all); // checked by ansiCodePage
    QRandomGenerator rng(5);
    for (int round = 0; round < 2000; ++round) {
        const int n = int(rng.bounded(80));
        QByteArray bytes(n, Qt::Uninitialized);
        QString expected(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i) {
            // Mostly ASCII, as pages are, and now and then any byte.
            const int b = rng.bounded(8) == 0 ? int(rng.bounded(256)) : int(rng.bounded(128));
            bytes[i] = char(b);
            expected[i] = table[b];
        }
        const QString text = DecodeAnsi(bytes);
        QCOMPARE(text, expected);
        QCOMPARE(EncodeAnsi(text), bytes);

        // Characters the code page has no byte for become "?", wherever they stand.
        QString wide = text;
        QByteArray narrowed = bytes;
        for (int k = 0; k < 3 && n > 0; ++k) {
            const int at = int(rng.bounded(n));
            const char16_t odd[] = {0x0100, 0x4E2D, 0x0080, 0x009F, 0xFFFF};
            wide[at] = QChar(odd[rng.bounded(5)]);
            narrowed[at] = '?';
        }
        QCOMPARE(EncodeAnsi(wide), narrowed);
    }
}

// A big text is decoded a piece at a time with turns between the pieces: the same
// characters wherever the pieces end, and nothing more after a turn that says stop.
void TestCodePage::ansiCodePageInPieces()
{
    QRandomGenerator rng(11);
    for (int round = 0; round < 300; ++round) {
        const int n = int(rng.bounded(100));
        QByteArray bytes(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            bytes[i] = char(rng.bounded(4) == 0 ? rng.bounded(256) : rng.bounded(128));
        const QString expected = DecodeAnsi(bytes);
        for (const qsizetype piece : {1, 3, 15, 16, 17, 40, 1 << 20}) {
            int turns = 0;
            const AutomationYield yield = [&turns] { ++turns; return true; };
            SlicedYield slices(yield, 0);
            const std::optional<QString> text = DecodeAnsi(bytes, slices, piece);
            QVERIFY(text);
            QCOMPARE(*text, expected);
            QCOMPARE(turns, n == 0 ? 0 : int((n - 1) / piece));
        }
    }

    const QByteArray bytes(100, '\x80');
    for (const int stopAt : {1, 2, 9}) {
        int turns = 0;
        const AutomationYield yield = [&turns, stopAt] { return ++turns < stopAt; };
        SlicedYield slices(yield, 0);
        QVERIFY(!DecodeAnsi(bytes, slices, 10));
        QCOMPARE(turns, stopAt);
    }
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "test_code_page.moc"
