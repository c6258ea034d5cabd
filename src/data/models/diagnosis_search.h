#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "core/utils/json_reader.h"

// The answer of the popular-diagnoses and diagnosis-search requests. Every
// key is optional: the pick lists rather show nothing than fail.
struct DiagnosisSearch {
  enum class Type { ICD_10, ICD_11 };

  // Two-way table between wire texts and the values of one enumeration.
  template <class T>
  class EnumValues {
   public:
    explicit EnumValues(QMap<QString, T> map) : map(std::move(map)) {}

    QMap<QString, T> map;

    // Rebuilt from map on every read, so a later change to map shows.
    QMap<T, QString> reverse() const {
      QMap<T, QString> out;
      for (auto it = map.cbegin(); it != map.cend(); ++it) out.insert(it.value(), it.key());
      return out;
    }
  };

  // {"icd_10": ICD_10, "icd_11": ICD_11}, made on first use.
  static const EnumValues<Type>& typeValues();

  struct Datum {
    QString id;  // "_id"
    QString code;
    // An unknown classification text reads as ICD-10 rather than failing.
    Type type = Type::ICD_10;
    QString name;

    static Datum fromJson(const json& object);
    ordered_json toJson() const;
  };

  // A missing or non-list "data" is an empty list.
  QList<Datum> data;
  std::optional<qint64> statusCode;
  bool error = false;
  std::optional<QString> message;

  static DiagnosisSearch fromJson(const json& object);
  ordered_json toJson() const;
};

// "ICD 11" (any case, blanks around; a hyphen, underscore or nothing in place
// of the blank) is "icd_11"; every other text is "icd_10".
QString diagnosisDisplayToApiType(const QString& display);
// "icd_11" (read as above) is "ICD 11"; every other text is "ICD 10".
QString diagnosisApiTypeToDisplay(const QString& apiType);
