#include "core/constants/app_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include "core/constants/theme.h"
#include "core/utils/app_logger.h"

namespace AppFonts {

QStringList load() {
  // Registered once per process, however many windows ask.
  static QStringList families;
  static bool registered = false;
  if (registered) return families;
  registered = true;
  const QDir folder(QStringLiteral(":/fonts"));
  const QStringList files = folder.entryList({QStringLiteral("*.woff"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                             QDir::Files, QDir::Name);
  for (const QString& file : files) {
    const int id = QFontDatabase::addApplicationFont(folder.filePath(file));
    if (id < 0) {
      AppLogger::warn(QStringLiteral("FONT"), QStringLiteral("could not load ") + file);
      continue;
    }
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
      if (!families.contains(family)) families << family;
    }
  }
  const QString themeFamily = baseTheme().fontFamily;
  // The theme names the family without blanks; the files call it by its full name.
  if (families.contains(QLatin1String(kShippedFamily))) QFont::insertSubstitution(themeFamily, QLatin1String(kShippedFamily));

  QFont font = QGuiApplication::font();
  const QString fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  font.setFamilies({themeFamily, fallback});
  QGuiApplication::setFont(font);
  return families;
}

}  // namespace AppFonts
