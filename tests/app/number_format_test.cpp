/*
 * Pins down the exact text that FormatGeneral gives for a double. A table of value, separator and
 * expected text drives one test, which runs once per row. Infinities and NaN have a test of their
 * own, which leaves the separator to its default. No row depends on another, so cases can be added
 * anywhere in the table.
 */
#include "app/number_format.h"

#include <QTest>

#include <limits>

class NumberFormatTest : public QObject {
  Q_OBJECT

 private slots:
  void formatsLikeTheWindowShowsValues_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << "." << "0";
    QTest::newRow("negative zero") << -0.0 << "." << "0";
    QTest::newRow("one and a half") << 1.5 << "." << "1.5";
    QTest::newRow("negative quarter") << -0.25 << "." << "-0.25";
    // Widening the float to double keeps its rounding error, so the digits leave one third after
    // the seventh 3: 0.3333333432674408 is cut to 15 significant digits.
    QTest::newRow("one third as float") << double(1.0f / 3.0f) << "." << "0.333333343267441";
    QTest::newRow("integer keeps no separator") << 2.0 << "." << "2";
    QTest::newRow("minus one") << -1.0 << "." << "-1";
    QTest::newRow("rounds to 15 digits") << 0.1234567890123456789 << "." << "0.123456789012346";
    QTest::newRow("rounding carries into the integer") << 9.9999999999999999 << "." << "10";
    QTest::newRow("small value in fixed point") << 0.00012 << "." << "0.00012";
    // Digits past the fifteenth become zeros that hold the place: 345678 at the end turns into
    // 346000.
    QTest::newRow("large value needs no exponent") << 123456789012345678.0 << "." << "123456789012346000";
    QTest::newRow("user's separator") << 1.5 << "," << "1,5";
    QTest::newRow("calibrated axis") << double(static_cast<float>(26.0 / 26.0)) << "." << "1";
    // Leading zeros do not count towards the 15 digits, so 16 decimals appear here.
    QTest::newRow("a step of 1/26 g") << double(static_cast<float>(1.0 / 26.0)) << "." << "0.0384615398943424";
  }
  void formatsLikeTheWindowShowsValues() {
    QFETCH(double, value);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(kyrrowen::FormatGeneral(value, separator.toStdString())), expected);
  }

  void nonFiniteValuesHaveNames() {
    QCOMPARE(QString::fromStdString(kyrrowen::FormatGeneral(std::numeric_limits<double>::infinity())), "INF");
    QCOMPARE(QString::fromStdString(kyrrowen::FormatGeneral(-std::numeric_limits<double>::infinity())), "-INF");
    QCOMPARE(QString::fromStdString(kyrrowen::FormatGeneral(std::numeric_limits<double>::quiet_NaN())), "NAN");
  }
};

QTEST_APPLESS_MAIN(NumberFormatTest)
#include "number_format_test.moc"
