#pragma once

#include <QString>

class StringExtension final {
 public:
  StringExtension() = delete;

  // Title-cases status-like texts for display: "PARTIALLY_COMPLETED" and
  // "partially-completed" both give "Partially Completed". Words stay
  // blank-separated despite the name.
  static QString toPascalCase(const QString& text);
};
