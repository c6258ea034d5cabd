/*
 * Splits a text at runs of underscores, blanks and hyphens, then joins the words again with single
 * blanks, each capitalised.
 */
#include "core/extensions/string_extension.h"

#include <QRegularExpression>
#include <QStringList>

QString StringExtension::toPascalCase(const QString& text) {
  if (text.isEmpty()) return text;
  // Unicode-aware \s so a non-breaking space separates words too.
  static const QRegularExpression separators(QStringLiteral("[_\\s-]+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  QString spaced = text;
  spaced.replace(separators, QStringLiteral(" "));
  QStringList words;
  // Skipping empty parts drops what leading or trailing separators leave: "_ON_HOLD" gives "On
  // Hold", and separators alone give an empty text.
  for (const QString& piece : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString lowered = piece.toLower();
    words.append(lowered.left(1).toUpper() + lowered.mid(1));
  }
  return words.join(QLatin1Char(' '));
}
