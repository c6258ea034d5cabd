#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstring>
#include <optional>
#include <vector>

// Reads the plain form of JSON a headband sends many times a second, without
// building a tree of allocated nodes: objects and arrays a few levels deep,
// text without escapes or non-ASCII bytes, integers of up to 18 digits, reals,
// true, false, null, each key once per object. Text outside that form is
// refused as a whole, and the caller reads it the general way, which also
// words any error; for text inside it, both ways read the same values.
class FlatJson {
 public:
  enum class Kind : quint8 { null, boolean, whole, real, text, object, array };
  struct Value {
    Kind kind = Kind::null;
    bool flag = false;
    qint64 whole = 0;
    double real = 0;
    // Text: the bytes between the quotes.
    QByteArrayView text;
    // Object and array: where the members start in members(), and how many.
    qsizetype first = 0;
    qsizetype count = 0;
  };
  struct Member {
    // Empty for an array's elements.
    QByteArrayView key;
    qsizetype value = 0;
  };

  // Whether the whole text is one value of the plain form. The views point
  // into the text, which must outlive what is read from it.
  bool read(QByteArrayView text);

  qsizetype root() const { return _root; }
  const Value& value(qsizetype index) const { return _values[size_t(index)]; }
  const Member& member(qsizetype index) const { return _members[size_t(index)]; }

 private:
  bool _value(int depth);
  bool _container(int depth, qsizetype index, Kind kind);
  bool _text(QByteArrayView& out);
  bool _number(Value& out);
  bool _literal(const char* word, qsizetype length);
  bool _distinctKeys(qsizetype first, qsizetype count);
  // Between two tokens there is most often nothing to skip.
  void _skipBlanks() {
    if (_at == _end || quint8(*_at) > ' ') return;
    _skipSomeBlanks();
  }
  void _skipSomeBlanks();

  const char* _at = nullptr;
  const char* _end = nullptr;
  qsizetype _root = 0;
  std::vector<Value> _values;
  std::vector<Member> _members;
  // Members of the objects and arrays still open, moved to _members as each
  // closes so that every container's members lie side by side.
  std::vector<Member> _open;
  std::vector<quint32> _keySlots;
  quint32 _keyGeneration = 0;
};

// The keys of one object of a FlatJson, read by the same rules as the JSON
// readers the payloads use. Anything those would refuse, or read differently,
// throws Unsure: the caller then reads the payload the general way.
class FlatFields {
 public:
  struct Unsure {};

  // Throws Unsure unless the value at that index is an object.
  FlatFields(const FlatJson& doc, qsizetype object);

  // Keys are written as literals, whose lengths are then known where they are written.
  bool isAbsent(QByteArrayView key) const;
  // A text that reads the same as `kept` comes back as `kept` itself: a
  // headband repeats most of its texts every second, and sharing them spares
  // making each anew. A null `kept` is never given back.
  QString requiredString(QByteArrayView key, const QString& kept = {}) const;
  std::optional<QString> optionalString(QByteArrayView key, const std::optional<QString>& kept = {}) const;
  QString stringOr(QByteArrayView key, const QString& fallback, const QString& kept = {}) const;
  // The bytes of a text that must be there, for a caller that only compares them.
  QLatin1StringView requiredText(QByteArrayView key) const;
  qint64 requiredWhole(QByteArrayView key) const;
  std::optional<qint64> optionalWhole(QByteArrayView key) const;
  qint64 wholeOr(QByteArrayView key, qint64 fallback) const;
  double requiredDouble(QByteArrayView key) const;
  bool requiredBool(QByteArrayView key) const;
  std::optional<bool> optionalBool(QByteArrayView key) const;
  bool boolOr(QByteArrayView key, bool fallback) const;
  QStringList textListOr(QByteArrayView key) const;
  // The object under key.
  FlatFields objectAt(QByteArrayView key) const;
  // A number, whole or real; nothing for anything else or nothing at all.
  std::optional<double> numberIfAny(QByteArrayView key) const;
  // Each member of the object under key, in the order of the text, each of
  // which must be an object itself.
  template <class Visit>
  void eachObjectIn(QByteArrayView key, Visit visit) const {
    const FlatJson::Value* inner = _find(key);
    if (inner == nullptr || inner->kind != FlatJson::Kind::object) throw Unsure{};
    for (qsizetype i = inner->first; i < inner->first + inner->count; ++i) {
      const FlatJson::Member& entry = _doc.member(i);
      visit(QString::fromLatin1(entry.key), FlatFields(_doc, entry.value));
    }
  }

 private:
  // Most often the key asked for is the one after the last found.
  qsizetype _indexOf(QByteArrayView key) const {
    if (_next < _count) {
      const FlatJson::Member& entry = _doc.member(_first + _next);
      if (entry.key.size() == key.size() && std::memcmp(entry.key.data(), key.data(), size_t(key.size())) == 0) {
        _next = _next + 1 < _count ? _next + 1 : 0;
        return entry.value;
      }
    }
    return _search(key);
  }
  qsizetype _search(QByteArrayView key) const;
  const FlatJson::Value* _find(QByteArrayView key) const;
  const FlatJson::Value& _required(QByteArrayView key) const;
  static bool _isNull(const FlatJson::Value* value);
  static QString _string(const FlatJson::Value& value, const QString& kept);
  static qint64 _whole(const FlatJson::Value& value);
  static bool _bool(const FlatJson::Value& value);
  // Nothing for an absent key or null; else the value as read would read it.
  template <class T>
  std::optional<T> _optional(QByteArrayView key, T (*read)(const FlatJson::Value&)) const {
    const FlatJson::Value* value = _find(key);
    if (_isNull(value)) return std::nullopt;
    return read(*value);
  }

  const FlatJson& _doc;
  qsizetype _first = 0;
  qsizetype _count = 0;
  // Payloads are read in the order their keys are sent: each search starts where the last one ended.
  mutable qsizetype _next = 0;
};
