#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QStringView>

// Comparisons made many times a second, for every live patient, of short
// texts that are nearly always plain ASCII. Done in place they answer as Qt's
// comparisons do, without the cost of a call into its general ones each time.

// Whether text reads as the Latin-1 bytes do: text == QLatin1StringView(latin1).
inline bool sameAsLatin1(QStringView text, QByteArrayView latin1) {
  if (text.size() != latin1.size()) return false;
  const char16_t* units = text.utf16();
  const char* bytes = latin1.data();
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (units[i] != char16_t(uchar(bytes[i]))) return false;
  }
  return true;
}

// text.compare(asciiName, Qt::CaseInsensitive) == 0, for a name in ASCII. A
// text with anything beyond ASCII is left to Qt, which folds case the Unicode
// way (U+017F, the long s, reads as "s").
inline bool sameIgnoringCase(QStringView text, QLatin1StringView asciiName) {
  // Case folding keeps each unit of the text one unit long.
  if (text.size() != asciiName.size()) return false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (unit >= 0x80) return text.compare(asciiName, Qt::CaseInsensitive) == 0;
    const char16_t name = asciiName[i].unicode();
    if (unit == name) continue;
    const char16_t lower = unit | 0x20;
    if (lower < u'a' || lower > u'z' || lower != (name | 0x20)) return false;
  }
  return true;
}
