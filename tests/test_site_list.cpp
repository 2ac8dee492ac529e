// Add and Delete of the site list, and the "#" field's number check.

#include <QtTest>

#include "base/list_items.h"
#include "base/site_list.h"

// Checks adding and deleting sites, and validating the typed number, on a plain ListItems object
// with no window. Qt Test runs each slot that has a matching _data slot once per row of that
// table, and every run builds its own list, so rows share no state and can be reordered or
// extended freely.
class TestSiteList : public QObject {
    Q_OBJECT
private slots:
    void add_data()
    {
        QTest::addColumn<QString>("website");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("rowText");
        QTest::addColumn<QString>("rowNumber");
        QTest::addColumn<QString>("fieldAfter"); // what the "Website URL:" field shows afterwards
        // The scheme is matched without regard to case, while the rest keeps its capitals and
        // path.
        QTest::newRow("upper-case scheme, path kept") << "HTTP://Host-A/Links.html" << "" << true
                                                      << "Host-A/Links.html" << "1" << "Host-A/Links.html";
        // Blanks are trimmed for the row only; the field keeps them.
        QTest::newRow("blanks around") << " http://host-b " << "" << true << "host-b" << "1" << " host-b ";
        QTest::newRow("https") << "https://host-c/x" << "3" << true << "host-c/x" << "3" << "host-c/x";
        QTest::newRow("scheme twice") << "http://http://host-d" << "" << true << "host-d" << "1" << "host-d";
        QTest::newRow("only a scheme") << "https://" << "" << false << "" << "" << "";
        QTest::newRow("empty") << "" << "" << false << "" << "" << "";
        QTest::newRow("single blank") << " " << "" << false << "" << "" << " ";
        QTest::newRow("several blanks") << "   " << "" << false << "" << "" << "   ";
        // The scheme is cut out of the middle and the blank on each side stays, so the field ends
        // as two blanks. That still counts as empty, and no row is added.
        QTest::newRow("scheme and blanks") << " http:// " << "" << false << "" << "" << "  ";
        QTest::newRow("number blank") << "host-e" << " " << true << "host-e" << "1" << "host-e";
        // Only a blank number is replaced by "1"; a typed "0" must survive.
        QTest::newRow("number zero") << "host-f" << "0" << true << "host-f" << "0" << "host-f";
        QTest::newRow("number as typed") << "host-g" << " 12" << true << "host-g" << " 12" << "host-g";
    }
    void add()
    {
        QFETCH(QString, website);
        QFETCH(QString, number);
        QFETCH(bool, added);
        QFETCH(QString, rowText);
        QFETCH(QString, rowNumber);
        QFETCH(QString, fieldAfter);
        ListItems list;
        // Not const, because AddSite rewrites the website in place; fieldAfter is compared with
        // this same object.
        SiteFields fields{website, number, QStringLiteral("http://link"), QStringLiteral("Name"),
                          QStringLiteral("Desc")};
        const AddOutcome outcome = AddSite(list, fields);
        QCOMPARE(outcome == AddOutcome::Added, added);
        QCOMPARE(fields.website, fieldAfter);
        QCOMPARE(list.count(), added ? 1 : 0);
        // A rejected site leaves the list empty, so there is no row 1 to read.
        if (added) {
            QCOMPARE(list.text(1), rowText);
            QCOMPARE(list.subItem(1, 1), rowNumber);
            QCOMPARE(list.subItem(1, 2), QStringLiteral("http://link"));
            QCOMPARE(list.subItem(1, 3), QStringLiteral("Name"));
            QCOMPARE(list.subItem(1, 4), QStringLiteral("Desc"));
        }
    }

    void sameSiteTwiceGivesTwoRows()
    {
        ListItems list;
        for (int i = 0; i < 2; ++i) {
            // Built anew on each pass, so the second call gets the same untouched input as the
            // first.
            SiteFields fields{QStringLiteral("host.example"), {}, {}, {}, {}};
            QVERIFY(AddSite(list, fields) == AddOutcome::Added);
        }
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.text(2), QStringLiteral("host.example"));
    }

    void remove_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<int>("currentSite");
        // The enum travels as an int, so it needs no metatype registration, and a failed
        // comparison prints a number.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("left");
        // Rows count from 1, which leaves 0 to mean no selection.
        QTest::newRow("nothing selected") << 0 << false << 0 << int(DeleteOutcome::NothingSelected) << "a,b,c";
        QTest::newRow("idle") << 2 << false << 0 << int(DeleteOutcome::Deleted) << "a,c";
        QTest::newRow("current site while scanning") << 2 << true << 2 << int(DeleteOutcome::CurrentSite) << "a,b,c";
        QTest::newRow("other row while scanning") << 3 << true << 2 << int(DeleteOutcome::Deleted) << "a,b";
        // Only the row being scanned is protected, not the ones before it.
        QTest::newRow("row 1 while a later site runs") << 1 << true << 3 << int(DeleteOutcome::Deleted) << "b,c";
        // Selection and current site are both 2, yet the row goes because no scan is running.
        QTest::newRow("position matters only while scanning") << 2 << false << 2 << int(DeleteOutcome::Deleted)
                                                              << "a,c";
    }
    void remove()
    {
        QFETCH(int, selected);
        QFETCH(bool, scanning);
        QFETCH(int, currentSite);
        QFETCH(int, outcome);
        QFETCH(QString, left);
        ListItems list;
        for (const char* s : {"a", "b", "c"})
            list.add(QString::fromLatin1(s));
        list.setSelectedIndex(selected);
        QCOMPARE(int(DeleteSite(list, scanning, currentSite)), outcome);
        QStringList rows;
        for (int r = 1; r <= list.count(); ++r)
            rows << list.text(r);
        // Joining the rows checks content, order and count at once: deleting row 2 of a, b, c must
        // give "a,c".
        QCOMPARE(rows.join(','), left);
    }

    void numberCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("number") << "12" << true << "12";
        QTest::newRow("negative pasted") << "-5" << true << "-5";
        // Accepted text comes back exactly as typed, with its blanks and sign.
        QTest::newRow("blanks and sign") << " +7 " << true << " +7 ";
        QTest::newRow("fraction") << "2.5" << true << "2.5";
        // The limits are those of a signed 16-bit integer: 32767 passes, while 40000 and -32769
        // are refused.
        QTest::newRow("largest") << "32767" << true << "32767";
        QTest::newRow("letter") << "a" << false << "1";
        QTest::newRow("lone minus") << "-" << false << "1";
        QTest::newRow("too large") << "40000" << false << "1";
        QTest::newRow("too small") << "-32769" << false << "1";
        // Unlike an empty field, a lone blank is refused; every refusal hands back "1" as the
        // replacement text.
        QTest::newRow("single blank") << " " << false << "1";
        QTest::newRow("digits then letter") << "3x" << false << "1";
    }
    void numberCheck()
    {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        const NumberCheck check = CheckLinksExpected(typed);
        QCOMPARE(check.ok, ok);
        QCOMPARE(check.text, text);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSiteList)
#include "test_site_list.moc"
