#pragma once

// Test programs that can also take pictures of their screens, for a person to
// compare with the design. The picture slots run only when the program is
// started with --pictures (saving to OVRA_GRAB_DIR, or to ./pictures); a plain
// run runs every other slot and never lists the pictures as skipped.
#include <QApplication>
#include <QStringList>
#include <QTest>

namespace Pictures {

inline constexpr char kFlag[] = "--pictures";

// Runs the test's slots as asked: with --pictures only `pictureSlots`; with
// slots named on the command line those; otherwise every slot but the pictures.
int run(QObject& test, int argc, char** argv, const QStringList& pictureSlots);

}  // namespace Pictures

// QTEST_MAIN for a test whose `pictureSlots` (names, without parentheses) only take pictures.
#define OVRA_TEST_MAIN_WITH_PICTURES(TestObject, ...)              \
  int main(int argc, char* argv[]) {                               \
    QApplication app(argc, argv);                                  \
    app.setAttribute(Qt::AA_Use96Dpi, true);                       \
    TestObject test;                                               \
    return Pictures::run(test, argc, argv, QStringList{__VA_ARGS__}); \
  }
