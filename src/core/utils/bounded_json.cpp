/*
 * Scans the brackets of a JSON text before nlohmann's parser sees it, so that nesting beyond the
 * limit is refused before any value is built.
 */
#include "core/utils/bounded_json.h"

namespace BoundedJson {

bool withinDepth(QByteArrayView text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        // Whatever follows a backslash is skipped, so an escaped quote does not end the string.
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > maxDepth) return false;
        break;
      case ']':
      case '}':
        // Stray closing brackets stop at zero; below it, they would let later ones nest deeper
        // than the limit.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return true;
}

nlohmann::json parse(QByteArrayView text) {
  if (!withinDepth(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

nlohmann::ordered_json parseOrdered(QByteArrayView text) {
  if (!withinDepth(text)) return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
  return nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
}

bool endsEarly(QByteArrayView text) {
  if (!withinDepth(text)) return false;
  try {
    // Parsed with exceptions on, as only the exception tells the position: "[1," has 3 bytes and
    // fails at byte 4.
    const nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end());
    Q_UNUSED(parsed)
  } catch (const nlohmann::json::parse_error& e) {
    // The parser stops at the byte it could not take; past the last one means it ran out.
    return e.byte > static_cast<std::size_t>(text.size()) && !text.trimmed().isEmpty();
  }
  return false;
}

}  // namespace BoundedJson
