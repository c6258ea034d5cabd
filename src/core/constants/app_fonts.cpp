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
  // Name filters would be compiled to regular expressions, which costs more at
  // start-up than reading the folder's few names.
  const QStringList files = folder.entryList(QDir::Files, QDir::Name);
  for (const QString& file : files) {
    const auto isFont = [&file](const char* suffix) { return file.endsWith(QLatin1String(suffix), Qt::CaseInsensitive); };
    if (!isFont(".woff") && !isFont(".ttf") && !isFont(".otf")) continue;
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
