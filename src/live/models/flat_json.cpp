#include "live/models/flat_json.h"

#include <QtEndian>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "core/utils/ascii_text.h"

namespace {
// Deeper than any telemetry payload (envelope, data, impedance, electrode).
constexpr int kFlatMaxDepth = 6;
// More keys in one object than any payload has: left to the general reader.
constexpr qsizetype kFlatMaxKeys = 96;
constexpr quint32 kKeySlots = 256;
// Eighteen digits always fit in 64 bits; longer integers are left to the general reader.
constexpr int kFlatMaxDigits = 18;

bool _isDigit(char c) { return c >= '0' && c <= '9'; }

// Cheap rather than even: keys that meet in a slot are told apart by comparing them.
quint32 _keyHash(QByteArrayView key) {
  if (key.isEmpty()) return 0;
  const qsizetype last = key.size() - 1;
  return quint32(key.size()) * 31u + quint32(quint8(key[0])) * 7u + quint32(quint8(key[last / 2])) * 3u +
         quint32(quint8(key[last]));
}

constexpr quint64 kEachByte = 0x0101010101010101ull;
constexpr quint64 kTopBits = 0x8080808080808080ull;
constexpr quint64 kLowBits = 0x7f7f7f7f7f7f7f7full;

// The top bit of each byte that is zero, exactly: no borrow crosses bytes.
quint64 _zeroBytes(quint64 bytes) { return ~(((bytes & kLowBits) + kLowBits) | bytes) & kTopBits; }

// The top bit of each of eight bytes (the first in the lowest) that ends plain
// text or takes it out of the plain form: a quote, a backslash, a control
// character, or a byte of 0x80 and over.
quint64 _stops(quint64 bytes) {
  const quint64 controls = ~(((bytes & kLowBits) + kEachByte * (0x80 - 0x20)) | bytes) & kTopBits;
  return _zeroBytes(bytes ^ (kEachByte * quint8('"'))) | _zeroBytes(bytes ^ (kEachByte * quint8('\\'))) | controls |
         (bytes & kTopBits);
}
bool _isStop(char c) { return c == '"' || c == '\\' || quint8(c) < 0x20 || quint8(c) >= 0x80; }

// The first byte from `at` on that ends plain text or takes it out of the plain form, or `end`.
const char* _firstStop(const char* at, const char* end) {
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(' ');
  while (end - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // Compared as signed, bytes of 0x80 and over are below a space as much as control characters are.
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                       _mm_cmplt_epi8(bytes, space));
    const int mask = _mm_movemask_epi8(stops);
    if (mask != 0) return at + std::countr_zero(unsigned(mask));
    at += 16;
  }
#endif
  while (end - at >= 8) {
    const quint64 stops = _stops(qFromLittleEndian<quint64>(at));
    if (stops != 0) return at + std::countr_zero(stops) / 8;
    at += 8;
  }
  while (at != end && !_isStop(*at)) ++at;
  return at;
}
}  // namespace

bool FlatJson::read(QByteArrayView text) {
  _values.clear();
  _members.clear();
  _open.clear();
  _at = text.data();
  _end = text.data() + text.size();
  if (_at == nullptr) return false;
  _skipBlanks();
  _root = qsizetype(_values.size());
  if (!_value(0)) return false;
  _skipBlanks();
  return _at == _end;
}

void FlatJson::_skipSomeBlanks() {
  while (_at != _end && (*_at == ' ' || *_at == '\n' || *_at == '\r' || *_at == '\t')) ++_at;
}

bool FlatJson::_value(int depth) {
  if (_at == _end) return false;
  const qsizetype index = qsizetype(_values.size());
  _values.emplace_back();
  switch (*_at) {
    case '{':
      return _container(depth + 1, index, Kind::object);
    case '[':
      return _container(depth + 1, index, Kind::array);
    case '"': {
      QByteArrayView text;
      if (!_text(text)) return false;
      _values[size_t(index)].kind = Kind::text;
      _values[size_t(index)].text = text;
      return true;
    }
    case 't':
      _values[size_t(index)].kind = Kind::boolean;
      _values[size_t(index)].flag = true;
      return _literal("true", 4);
    case 'f':
      _values[size_t(index)].kind = Kind::boolean;
      return _literal("false", 5);
    case 'n':
      return _literal("null", 4);
    default:
      return _number(_values[size_t(index)]);
  }
}

bool FlatJson::_container(int depth, qsizetype index, Kind kind) {
  if (depth > kFlatMaxDepth) return false;
  const bool object = kind == Kind::object;
  const char close = object ? '}' : ']';
  ++_at;  // '{' or '['
  const size_t openedAt = _open.size();
  _skipBlanks();
  if (_at != _end && *_at == close) {
    ++_at;
  } else {
    for (;;) {
      _skipBlanks();
      QByteArrayView key;
      if (object) {
        if (_at == _end || *_at != '"' || !_text(key)) return false;
        _skipBlanks();
        if (_at == _end || *_at != ':') return false;
        ++_at;
        _skipBlanks();
      }
      const qsizetype valueAt = qsizetype(_values.size());
      if (!_value(depth)) return false;
      _open.push_back({key, valueAt});
      _skipBlanks();
      if (_at == _end) return false;
      if (*_at == ',') {
        ++_at;
        continue;
      }
      if (*_at != close) return false;
      ++_at;
      break;
    }
  }
  Value& container = _values[size_t(index)];
  container.kind = kind;
  container.first = qsizetype(_members.size());
  container.count = qsizetype(_open.size() - openedAt);
  _members.insert(_members.end(), _open.begin() + qsizetype(openedAt), _open.end());
  _open.resize(openedAt);
  return !object || _distinctKeys(container.first, container.count);
}

bool FlatJson::_text(QByteArrayView& out) {
  const char* start = ++_at;  // past '"'
  _at = _firstStop(start, _end);
  // Escapes, control characters and non-ASCII text are the general reader's.
  if (_at == _end || *_at != '"') return false;
  out = QByteArrayView(start, _at - start);
  ++_at;
  return true;
}

bool FlatJson::_number(Value& out) {
  const char* start = _at;
  if (_at != _end && *_at == '-') ++_at;
  if (_at == _end || !_isDigit(*_at)) return false;
  if (*_at == '0') {
    ++_at;
  } else {
    while (_at != _end && _isDigit(*_at)) ++_at;
  }
  bool whole = true;
  if (_at != _end && *_at == '.') {
    whole = false;
    ++_at;
    if (_at == _end || !_isDigit(*_at)) return false;
    while (_at != _end && _isDigit(*_at)) ++_at;
  }
  if (_at != _end && (*_at == 'e' || *_at == 'E')) {
    whole = false;
    ++_at;
    if (_at != _end && (*_at == '+' || *_at == '-')) ++_at;
    if (_at == _end || !_isDigit(*_at)) return false;
    while (_at != _end && _isDigit(*_at)) ++_at;
  }
  if (whole) {
    const qsizetype digits = (_at - start) - (*start == '-' ? 1 : 0);
    if (digits > kFlatMaxDigits) return false;
    qint64 magnitude = 0;
    for (const char* c = *start == '-' ? start + 1 : start; c != _at; ++c) magnitude = magnitude * 10 + (*c - '0');
    out.kind = Kind::whole;
    out.whole = *start == '-' ? -magnitude : magnitude;
    return true;
  }
  // Correctly rounded, as the general reader's conversion is; out of range is left to it.
  const auto [end, failure] = std::from_chars(start, _at, out.real);
  if (failure != std::errc() || end != _at || !std::isfinite(out.real)) return false;
  out.kind = Kind::real;
  return true;
}

bool FlatJson::_literal(const char* word, qsizetype length) {
  if (_end - _at < length || std::memcmp(_at, word, size_t(length)) != 0) return false;
  _at += length;
  return true;
}

bool FlatJson::_distinctKeys(qsizetype first, qsizetype count) {
  if (count < 2) return true;
  if (count > kFlatMaxKeys) return false;
  // The general reader keeps the last of a repeated key: such text is left to it.
  if (_keySlots.empty()) _keySlots.assign(kKeySlots, 0);
  if (++_keyGeneration >= (1u << 24)) {
    std::fill(_keySlots.begin(), _keySlots.end(), 0);
    _keyGeneration = 1;
  }
  // A slot holds the generation in its high bits and the member's offset in its low byte.
  for (qsizetype i = 0; i < count; ++i) {
    const QByteArrayView key = _members[size_t(first + i)].key;
    for (quint32 slot = _keyHash(key) % kKeySlots;; slot = (slot + 1) % kKeySlots) {
      const quint32 held = _keySlots[slot];
      if ((held >> 8) != _keyGeneration) {
        _keySlots[slot] = (_keyGeneration << 8) | quint32(i);
        break;
      }
      if (_members[size_t(first + qsizetype(held & 0xff))].key == key) return false;
    }
  }
  return true;
}

// ---- FlatFields ----

FlatFields::FlatFields(const FlatJson& doc, qsizetype object) : _doc(doc) {
  const FlatJson::Value& value = doc.value(object);
  if (value.kind != FlatJson::Kind::object) throw Unsure{};
  _first = value.first;
  _count = value.count;
}

// Round the rest of the object: _indexOf has tried the key after the last found.
qsizetype FlatFields::_search(QByteArrayView key) const {
  for (qsizetype tried = 1; tried < _count; ++tried) {
    const qsizetype at = _next + tried < _count ? _next + tried : _next + tried - _count;
    const FlatJson::Member& entry = _doc.member(_first + at);
    if (entry.key.size() == key.size() && std::memcmp(entry.key.data(), key.data(), size_t(key.size())) == 0) {
      _next = at + 1 < _count ? at + 1 : 0;
      return entry.value;
    }
  }
  return -1;
}

const FlatJson::Value* FlatFields::_find(QByteArrayView key) const {
  const qsizetype index = _indexOf(key);
  return index < 0 ? nullptr : &_doc.value(index);
}

const FlatJson::Value& FlatFields::_required(QByteArrayView key) const {
  const FlatJson::Value* value = _find(key);
  if (value == nullptr) throw Unsure{};
  return *value;
}

bool FlatFields::isAbsent(QByteArrayView key) const { return _isNull(_find(key)); }

bool FlatFields::_isNull(const FlatJson::Value* value) { return value == nullptr || value->kind == FlatJson::Kind::null; }

QString FlatFields::_string(const FlatJson::Value& value, const QString& kept) {
  if (value.kind != FlatJson::Kind::text) throw Unsure{};
  if (!kept.isNull() && sameAsLatin1(kept, value.text)) return kept;
  // Plain text is ASCII only.
  return QString::fromLatin1(value.text);
}

qint64 FlatFields::_whole(const FlatJson::Value& value) {
  if (value.kind == FlatJson::Kind::whole) return value.whole;
  if (value.kind != FlatJson::Kind::real) throw Unsure{};
  const double real = std::trunc(value.real);
  // Out of range is an error, worded by the general reader.
  if (real >= 9223372036854775808.0 || real < -9223372036854775808.0) throw Unsure{};
  return static_cast<qint64>(real);
}

bool FlatFields::_bool(const FlatJson::Value& value) {
  if (value.kind != FlatJson::Kind::boolean) throw Unsure{};
  return value.flag;
}

// Each key is searched for once: a second search, starting past the key the
// first one found, went round the whole object.
QString FlatFields::requiredString(QByteArrayView key, const QString& kept) const {
  return _string(_required(key), kept);
}

std::optional<QString> FlatFields::optionalString(QByteArrayView key, const std::optional<QString>& kept) const {
  const FlatJson::Value* value = _find(key);
  if (_isNull(value)) return std::nullopt;
  static const QString kNone;
  return _string(*value, kept ? *kept : kNone);
}

QString FlatFields::stringOr(QByteArrayView key, const QString& fallback, const QString& kept) const {
  const FlatJson::Value* value = _find(key);
  return _isNull(value) ? fallback : _string(*value, kept);
}

QLatin1StringView FlatFields::requiredText(QByteArrayView key) const {
  const FlatJson::Value& value = _required(key);
  if (value.kind != FlatJson::Kind::text) throw Unsure{};
  return QLatin1StringView(value.text);
}

qint64 FlatFields::requiredWhole(QByteArrayView key) const { return _whole(_required(key)); }

std::optional<qint64> FlatFields::optionalWhole(QByteArrayView key) const { return _optional(key, &_whole); }

qint64 FlatFields::wholeOr(QByteArrayView key, qint64 fallback) const {
  return _optional(key, &_whole).value_or(fallback);
}

double FlatFields::requiredDouble(QByteArrayView key) const {
  const std::optional<double> number = numberIfAny(key);
  if (!number) throw Unsure{};
  return *number;
}

bool FlatFields::requiredBool(QByteArrayView key) const { return _bool(_required(key)); }

std::optional<bool> FlatFields::optionalBool(QByteArrayView key) const { return _optional(key, &_bool); }

bool FlatFields::boolOr(QByteArrayView key, bool fallback) const { return _optional(key, &_bool).value_or(fallback); }

QStringList FlatFields::textListOr(QByteArrayView key) const {
  const FlatJson::Value* found = _find(key);
  if (_isNull(found)) return {};
  const FlatJson::Value& list = *found;
  if (list.kind != FlatJson::Kind::array) throw Unsure{};
  QStringList out;
  out.reserve(list.count);
  for (qsizetype i = list.first; i < list.first + list.count; ++i) {
    const FlatJson::Value& item = _doc.value(_doc.member(i).value);
    if (item.kind != FlatJson::Kind::text) throw Unsure{};
    out.append(QString::fromLatin1(item.text));
  }
  return out;
}

FlatFields FlatFields::objectAt(QByteArrayView key) const {
  const qsizetype index = _indexOf(key);
  if (index < 0) throw Unsure{};
  return FlatFields(_doc, index);
}

std::optional<double> FlatFields::numberIfAny(QByteArrayView key) const {
  const FlatJson::Value* value = _find(key);
  if (value == nullptr) return std::nullopt;
  if (value->kind == FlatJson::Kind::whole) return double(value->whole);
  if (value->kind == FlatJson::Kind::real) return value->real;
  return std::nullopt;
}
