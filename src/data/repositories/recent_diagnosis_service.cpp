#include "data/repositories/recent_diagnosis_service.h"

#include <nlohmann/json.hpp>

#include "core/services/key_value_store.h"

using nlohmann::json;

RecentDiagnosisService::RecentDiagnosisService(KeyValueStore& store) : _store(store) {}

RecentDiagnosisService& RecentDiagnosisService::instance() {
  static RecentDiagnosisService service(KeyValueStore::instance());
  return service;
}

Box* RecentDiagnosisService::storage() const { return _store.openBox(QString::fromLatin1(kBoxName)); }

QList<DiagnosisSearchItem> RecentDiagnosisService::getRecent(const QString& apiType) const {
  QList<DiagnosisSearchItem> items;
  const Box* box = storage();
  if (box == nullptr) return items;
  const std::optional<json> stored = box->get(apiType);
  if (!stored || !stored->is_array()) return items;
  for (const json& element : *stored) {
    if (!element.is_object()) continue;
    try {
      items.append(DiagnosisSearchItem::fromJson(element));
    } catch (const JsonReadError&) {
      // A field of the wrong kind: one unreadable pick is not worth the list.
    }
  }
  return items;
}

QCoro::Task<> RecentDiagnosisService::saveRecent(QString apiType, DiagnosisSearchItem item) {
  // Read and write without a wait in between, so that picks made one after
  // the other each see the list the previous one wrote.
  QList<DiagnosisSearchItem> items = getRecent(apiType);
  items.removeIf([&item](const DiagnosisSearchItem& stored) { return stored.code == item.code; });
  items.prepend(item);
  if (items.size() > kMaxRecent) items.resize(kMaxRecent);

  json list = json::array();
  for (const DiagnosisSearchItem& stored : items) list.push_back(json(stored.toJson()));
  if (Box* box = storage()) box->put(apiType, list);
  co_return;
}

bool RecentDiagnosisService::hasEnough(const QString& apiType) const {
  return getRecent(apiType).size() >= kEnoughRecent;
}
