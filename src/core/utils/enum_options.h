#pragma once

#include <QStringList>
#include <string_view>

#include "core/utils/enums.h"

// The display texts of all of E's values in declaration order: the options of
// a choice field over E.
template <class E>
QStringList enumOptionTexts() {
  QStringList options;
  for (std::string_view name : EnumMeta<E>::names) {
    options << enumValueToText(QString::fromLatin1(name.data(), qsizetype(name.size())));
  }
  return options;
}
