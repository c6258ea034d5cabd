#pragma once

#include <QStringList>
#include <memory>

#include "data/network/analytics_recorder.h"
#include "data/network/clarity_service.h"

// Keeps what the console reports instead of sending it.
class FakeAnalyticsRecorder final : public AnalyticsRecorder {
 public:
  QStringList events;
  QStringList screens;
  // Events and screen names together, in the order they came: "event x", "screen y".
  QStringList journal;
  QString userId;
  QList<QPair<QString, QString>> tags;

  void sendCustomEvent(const QString& name) override {
    events << name;
    journal << QStringLiteral("event ") + name;
  }
  void setCurrentScreenName(const QString& name) override {
    screens << name;
    journal << QStringLiteral("screen ") + name;
  }
  void setCustomUserId(const QString& id) override { userId = id; }
  void setCustomTag(const QString& key, const QString& value) override { tags.append({key, value}); }
  void removeCustomTag(const QString& key) override {
    tags.removeIf([&key](const QPair<QString, QString>& tag) { return tag.first == key; });
  }
};

// Registers a ClarityController on a fake recorder; call after Registry reset.
struct FakeAnalytics {
  FakeAnalyticsRecorder recorder;
  std::unique_ptr<ClarityService> service = std::make_unique<ClarityService>(&recorder);
  void install();
};
