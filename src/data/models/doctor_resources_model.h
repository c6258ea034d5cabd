#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include "core/utils/json_reader.h"

// The resource documents (the doctor's library), in the response envelope
// (all four keys required).
struct DoctorResourcesModel {
  enum class Type { doctorBlogs };

  // Two-way table between wire texts and the values of one enumeration.
  template <class T>
  class EnumValues {
   public:
    explicit EnumValues(QMap<QString, T> map) : map(std::move(map)) {}

    QMap<QString, T> map;

    // Rebuilt from map on every read, so a later change to map shows.
    const QMap<T, QString>& reverse() const {
      _reverseMap.clear();
      for (auto it = map.cbegin(); it != map.cend(); ++it) _reverseMap.insert(it.value(), it.key());
      return _reverseMap;
    }

   private:
    mutable QMap<T, QString> _reverseMap;
  };

  // {"doctor-blogs": doctorBlogs}, made on first use.
  static const EnumValues<Type>& typeValues();
  // "Type." and the value's name, e.g. "Type.doctorBlogs".
  static QString typeName(Type type);

  struct Datum {
    QString id;  // "_id"
    QString title;
    QString url;
    QString subType;  // "sub_type": the library folder
    Type type = Type::doctorBlogs;

    // Throws for a "type" outside typeValues, failing the whole list with it.
    static Datum fromJson(const json& object);
    ordered_json toJson() const;
  };

  QList<Datum> data;
  qint64 statusCode = 0;
  bool error = false;
  QString message;

  static DoctorResourcesModel fromJson(const json& object);
  ordered_json toJson() const;
};

// Decodes a whole answer's JSON text; throws JsonReadError as fromJson does.
DoctorResourcesModel doctorResourcesModelFromJson(QByteArrayView text);
