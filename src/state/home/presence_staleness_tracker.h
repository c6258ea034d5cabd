#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// When each patient last said it was online, and who has been silent too long.
class PresenceStalenessTracker final {
 public:
  explicit PresenceStalenessTracker(std::chrono::milliseconds staleAfter);

  std::chrono::milliseconds staleAfter() const { return _staleAfter; }

  void touch(const QString& patientId, const QDateTime& at);
  // Ids whose last presence lies more than the limit before now (exactly the
  // limit is still fresh), in the order they were first touched.
  QStringList staleAsOf(const QDateTime& now) const;
  void forget(const QString& patientId);
  std::optional<QDateTime> lastSeen(const QString& patientId) const;

 private:
  std::chrono::milliseconds _staleAfter;
  QStringList _order;
  QHash<QString, QDateTime> _lastSeen;
};
