/*
 * Collects the test object's own private slots without parameters and hands QTest::qExec an
 * explicit list of them, so that a plain run can leave the picture slots out. The picture flag is
 * looked at first, then slots named on the command line, then the default list.
 */
#include "support/pictures_main.h"

#include <QDir>
#include <QMetaMethod>

namespace Pictures {

int run(QObject& test, int argc, char** argv, const QStringList& pictureSlots) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const QMetaObject* type = test.metaObject();
  QStringList testSlots;
  // Starting at methodOffset() skips the methods inherited from QObject.
  for (int i = type->methodOffset(); i < type->methodCount(); ++i) {
    const QMetaMethod method = type->method(i);
    if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
        method.parameterCount() != 0) {
      continue;
    }
    testSlots << QString::fromLatin1(method.name());
  }

  // removeAll() both finds the flag and strips it, because QTest would refuse an option it does
  // not know.
  if (arguments.removeAll(QLatin1String(kFlag)) > 0) {
    if (qEnvironmentVariableIsEmpty("OVRA_GRAB_DIR")) {
      const QString folder = QDir::current().filePath(QStringLiteral("pictures"));
      QDir().mkpath(folder);
      qputenv("OVRA_GRAB_DIR", folder.toLocal8Bit());
    }
    return QTest::qExec(&test, arguments + pictureSlots);
  }
  // Slots named on the command line ("name" or "name:row") are run as asked.
  for (const QString& argument : arguments.mid(1)) {
    // For "grab:dark" the part compared is "grab"; one match is enough to pass the arguments on
    // unchanged.
    if (testSlots.contains(argument.section(QLatin1Char(':'), 0, 0))) return QTest::qExec(&test, arguments);
  }
  // Set-up slots and data tables run with the slots they serve.
  static const QStringList kNotTests{QStringLiteral("initTestCase"), QStringLiteral("cleanupTestCase"),
                                     QStringLiteral("init"), QStringLiteral("cleanup")};
  QStringList tests;
  for (const QString& name : testSlots) {
    if (!kNotTests.contains(name) && !name.endsWith(QLatin1String("_data")) && !pictureSlots.contains(name)) tests << name;
  }
  return QTest::qExec(&test, arguments + tests);
}

}  // namespace Pictures
