#include "support/model_cases.h"

namespace ModelCases {

void addCaseColumns() {
  QTest::addColumn<QString>("at");        // JSON pointer of the key changed in the complete answer
  QTest::addColumn<QString>("value");     // its new JSON text, or kAbsent to remove it
  QTest::addColumn<QString>("read");      // pointer into toJson checked; empty means "at"
  QTest::addColumn<QString>("expected");  // that value's JSON text, or kThrows
}

void row(const char* name, const QString& at, const QString& value, const QString& expected, const QString& read) {
  QTest::newRow(name) << at << value << read << expected;
}

void checkCase(const Parse& parse, const char* complete) {
  QFETCH(QString, at);
  QFETCH(QString, value);
  QFETCH(QString, read);
  QFETCH(QString, expected);

  json input = json::parse(complete);
  const json::json_pointer pointer(at.toStdString());
  if (value == kAbsent) {
    QVERIFY(input.at(pointer.parent_pointer()).erase(pointer.back()) == 1);
  } else {
    input[pointer] = json::parse(value.toStdString());
  }

  QString actual;
  try {
    const ordered_json written = parse(input);
    actual = QString::fromStdString(
        written.at(ordered_json::json_pointer((read.isEmpty() ? at : read).toStdString())).dump());
  } catch (const JsonReadError&) {
    actual = kThrows;
  }
  QCOMPARE(actual, expected);
}

}  // namespace ModelCases
