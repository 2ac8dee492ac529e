// Number conversion, three-digit numbers, case-blind replacing, line splitting,
// trimming and the counters.

#include <QtTest>

#include "base/statistics.h"
#include "base/text_utils.h"
#include "support/counting_yield.h"

// Checks the text helpers and the scan counters by feeding them small inputs and comparing whole
// results. Most tests come in pairs: a function ending in _data fills a table of named rows, and
// Qt Test then runs the function of the same name once for each row, fetching the columns by name.
// Column names and types must therefore agree between the two halves. The rest are plain single
// runs. Apart from the table columns nothing is shared, so the tests can run in any order.
class TestTextUtils : public QObject {
    Q_OBJECT
private slots:
    // Parts of millions of characters are copied a piece at a time, turning more than
    // once; a short text goes through without a turn; a stop gives nothing and no
    // further turn.
    void joinInSlices_data()
    {
        QTest::addColumn<qsizetype>("a");
        QTest::addColumn<qsizetype>("b");
        QTest::addColumn<qsizetype>("c");
        // Sizes are given relative to kLongTextChars so that the rows stay at the edges if the
        // constant changes. The last two rows add up to 3s+15 and 2s+2 characters, both over the
        // 2s that selects the PiecesFault check below.
        const qsizetype s = kLongTextChars;
        QTest::newRow("short") << qsizetype(3) << qsizetype(0) << qsizetype(9);
        QTest::newRow("one piece exactly") << qsizetype(0) << s << qsizetype(0);
        QTest::newRow("pieces end inside parts") << qsizetype(13) << 2 * s + 7 << s - 5;
        QTest::newRow("a piece ends between parts") << s - 1 << qsizetype(1) << s + 2;
    }
    void joinInSlices()
    {
        QFETCH(qsizetype, a);
        QFETCH(qsizetype, b);
        QFETCH(qsizetype, c);
        // Every character tells its place, so a piece copied twice or skipped shows.
        QString all(a + b + c, Qt::Uninitialized);
        // The values run from 0x21 to 0x5020 and then repeat, which stays clear of the surrogate
        // range, so each QChar is a whole character by itself.
        for (qsizetype i = 0; i < all.size(); ++i)
            all[i] = QChar(char16_t(0x21 + i % 0x5000));
        const QStringView v(all);
        // The three views point into `all`, which must stay alive and unchanged through every
        // join. The middle part may be empty, as in the first row, and must then add nothing.
        const auto join = [&](SlicedYield& slices) {
            return JoinInSlices({v.first(a), v.sliced(a, b), v.sliced(a + b)}, slices);
        };
        SlicedYield noTurns;
        const std::optional<QString> plain = join(noTurns);
        QVERIFY(plain.has_value() && *plain == all);
        if (all.size() > 2 * kLongTextChars) {
            QCOMPARE(PiecesFault(join, all), QString());
        } else {
            CountingSlices counted;
            const std::optional<QString> joined = join(counted.slices);
            QVERIFY(joined.has_value() && *joined == all);
            // A text of exactly kLongTextChars, the second row, has only its content checked here;
            // the number of turns is demanded to be zero just below that length.
            if (all.size() < kLongTextChars)
                QCOMPARE(counted.calls, 0);
        }
    }

    void toInt16_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "42" << true << 42;
        QTest::newRow("blanks") << "  42 " << true << 42;
        QTest::newRow("plus") << "+3" << true << 3;
        QTest::newRow("minus") << "-32768" << true << -32768;
        // Ties go to the even neighbour: 2.5 gives 2 while 3.5 gives 4. Rounding halves always up
        // would pass the second row and fail this one.
        QTest::newRow("half to even down") << "2.5" << true << 2;
        QTest::newRow("half to even up") << "3.5" << true << 4;
        QTest::newRow("fraction") << "7.6" << true << 8;
        QTest::newRow("too large") << "32768" << false << 0;
        // The range counts after rounding: 32767.5 is a tie whose even neighbour is 32768, one
        // more than a 16-bit number holds, so the text is refused and not cut to 32767.
        QTest::newRow("rounds past the top") << "32767.5" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign only") << "+" << false << 0;
        QTest::newRow("two dots") << "1.2.3" << false << 0;
        QTest::newRow("inner blank") << "1 2" << false << 0;
        QTest::newRow("exponent") << "1e3" << false << 0;
        QTest::newRow("hex") << "0x10" << false << 0;
    }
    void toInt16()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        const auto v = ToInt16(text);
        QCOMPARE(v.has_value(), ok);
        // A refused text has no value to read, and dereferencing an empty optional is undefined.
        // The 0 in the failing rows is only a filler for the column.
        if (ok)
            QCOMPARE(*v, value);
    }

    void toInt32Range()
    {
        QCOMPARE(ToInt32(QStringLiteral("2147483647")).value_or(0), 2147483647);
        QVERIFY(!ToInt32(QStringLiteral("2147483648")));
        // 40000 is beyond ToInt16 but well inside ToInt32, and the leading blank is accepted here
        // too.
        QCOMPARE(ToInt32(QStringLiteral(" 40000")).value_or(0), 40000);
    }

    void threeDigits_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "000";
        QTest::newRow("7") << qint64(7) << "007";
        QTest::newRow("42") << qint64(42) << "042";
        QTest::newRow("123") << qint64(123) << "123";
        // Three is the least width, not a limit: longer numbers keep all their digits.
        QTest::newRow("1234") << qint64(1234) << "1234";
    }
    void threeDigits()
    {
        QFETCH(qint64, n);
        QFETCH(QString, text);
        QCOMPARE(ThreeDigits(n), text);
    }

    void replaceNoCase()
    {
        QCOMPARE(ReplaceNoCase(QStringLiteral("HTTP://a/http://b"), QStringLiteral("http://"), {}),
                 QStringLiteral("a/b"));
        // An empty search text matches nothing and gives the input back, where a naive search loop
        // would find it at every position.
        QCOMPARE(ReplaceNoCase(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));
    }

    void splitLinesAtAnyBreak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("no break") << "a" << QStringList{"a"};
        QTest::newRow("CR LF") << "a\r\nb" << QStringList{"a", "b"};
        QTest::newRow("lone CR and LF") << "a\rb\nc" << QStringList{"a", "b", "c"};
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
        QTest::newRow("break at the end") << "a\r\n" << QStringList{"a"};
        // A break ends a line and does not open another, so a single break is one empty line,
        // whereas the empty text above has no line at all.
        QTest::newRow("only a break") << "\n" << QStringList{""};
        QTest::newRow("blank lines kept") << " \r\n\r\nb" << QStringList{" ", "", "b"};
    }
    void splitLinesAtAnyBreak()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitLinesAtAnyBreak(text), lines);
    }

    void trimBlanks()
    {
        QCOMPARE(TrimBlanks(QStringLiteral("  a b  ")), QStringLiteral("a b"));
        QCOMPARE(TrimBlanks(QStringLiteral("\ta\t")), QStringLiteral("\ta\t")); // spaces only
        QCOMPARE(TrimBlanks(QStringLiteral("   ")), QString());
    }

    void countStat_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("counters"); // this scan's three, then the all-time two
        QTest::addColumn<QString>("saved");
        QTest::newRow("page scanned") << 0 << QList<int>{1, 0, 0, 11, 20} << "lHistWebScanned=11";
        // Found pages have no all-time counter, so nothing is saved for them.
        QTest::newRow("page found") << 1 << QList<int>{0, 1, 0, 10, 20} << "";
        // The links counter is stored under the key lHistEmailFound, which differs from the
        // field's name. Renaming either to match the other would change what is written.
        QTest::newRow("link found") << 2 << QList<int>{0, 0, 1, 10, 21} << "lHistEmailFound=21";
        QTest::newRow("other kind") << 7 << QList<int>{0, 0, 0, 10, 20} << "";
    }
    void countStat()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, counters);
        QFETCH(QString, saved);
        ScanStatistics stats;
        // Different starting values make a mix-up of the two all-time counters show in the result.
        stats.lHistPagesScanned = 10;
        stats.lHistLinksFound = 20;
        QStringList writes;
        stats.saveSetting = [&](const QString& key, const QString& value) { writes << key + '=' + value; };
        QSignalSpy shown(&stats, &ScanStatistics::changed);
        stats.CountStat(kind);
        QCOMPARE((QList<int>{stats.lStatPagesScanned, stats.lStatPagesFound, stats.lStatLinksFound,
                             stats.lHistPagesScanned, stats.lHistLinksFound}),
                 counters);
        QCOMPARE(writes.join(';'), saved);
        QCOMPARE(shown.count(), 1); // every count redisplays, even one of no kind
    }

    void countersSaturate()
    {
        ScanStatistics stats;
        // Both counters that a scanned page raises start at the top of their range, so one more
        // count must leave them there; a plain signed addition would overflow, which is undefined.
        stats.lHistPagesScanned = INT32_MAX;
        stats.lStatPagesScanned = INT32_MAX;
        stats.CountStat(ScanStatistics::PageScanned);
        QCOMPARE(stats.lHistPagesScanned, INT32_MAX);
        QCOMPARE(stats.lStatPagesScanned, INT32_MAX);
        QCOMPARE(SaturatingAdd(INT32_MIN, -1), INT32_MIN);
    }
};

QTEST_GUILESS_MAIN(TestTextUtils)
#include "test_text_utils.moc"
