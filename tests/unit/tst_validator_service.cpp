// The e-mail rule the sign-in screen applies before a code is requested.
#include "services/validator_service.h"

#include <QtTest>

using veln::ValidatorService;

class TestValidatorService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isValidEmail_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "lin@example.org" << true;
        QTest::newRow("dotted local part") << "lin.wei@mail.example.co" << true;
        QTest::newRow("plus and hyphen") << "lin+vpn@ex-ample.org" << true;
        // Quotes make the space legal in the local part; the "space inside" row has the same name
        // unquoted and is refused.
        QTest::newRow("quoted local part") << "\"lin wei\"@example.org" << true;
        QTest::newRow("address literal") << "lin@[192.168.0.1]" << true;
        QTest::newRow("no top-level label") << "lin@example" << false;
        // The last label needs at least two characters and they must be letters, so "o" and "12"
        // both fail, while "co" passes above.
        QTest::newRow("one-letter top level") << "lin@example.o" << false;
        QTest::newRow("digit top level") << "lin@example.12" << false;
        QTest::newRow("no at sign") << "lin.example.org" << false;
        QTest::newRow("two at signs") << "lin@wei@example.org" << false;
        QTest::newRow("leading dot") << ".lin@example.org" << false;
        QTest::newRow("double dot") << "lin..wei@example.org" << false;
        QTest::newRow("space inside") << "lin wei@example.org" << false;
        // The rule does not trim its input, so a caller that wants to tolerate stray spaces has to
        // remove them first.
        QTest::newRow("not trimmed") << " lin@example.org" << false;
        // Guards the end of the match: in many regular expression engines "$" also matches just
        // before a final newline.
        QTest::newRow("trailing newline") << "lin@example.org\n" << false;
        // U+00A0 is not the ASCII space, so a check for that character alone would let it through.
        QTest::newRow("non-ASCII white space") << QString::fromUtf8("lin\u00a0wei@example.org") << false;
        QTest::newRow("non-ASCII domain") << QString::fromUtf8("lin@exämple.org") << false;
        QTest::newRow("empty") << "" << false;
    }

    void isValidEmail()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(ValidatorService::isValidEmail(text), valid);
    }
};

QTEST_GUILESS_MAIN(TestValidatorService)
#include "tst_validator_service.moc"
