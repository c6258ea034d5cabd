#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class HttpClient;

// What the console tells the usage-analytics service. Implementations may fail
// by throwing; callers guard every call.
class AnalyticsRecorder {
 public:
  virtual ~AnalyticsRecorder() = default;
  virtual void sendCustomEvent(const QString& name) = 0;
  virtual void setCurrentScreenName(const QString& name) = 0;
  virtual void setCustomUserId(const QString& id) = 0;
  virtual void setCustomTag(const QString& key, const QString& value) = 0;
  virtual void removeCustomTag(const QString& key) = 0;
};

// Posts each event with the current user, screen and tags as JSON to the
// analytics address of the build. Without an address (or project id) it
// only keeps its state. Sending failures are logged under "CLARITY".
class HttpAnalyticsRecorder final : public QObject, public AnalyticsRecorder {
  Q_OBJECT
 public:
  HttpAnalyticsRecorder(QString endpoint, QString projectId, QObject* parent = nullptr);
  ~HttpAnalyticsRecorder() override;

  void sendCustomEvent(const QString& name) override;
  void setCurrentScreenName(const QString& name) override;
  void setCustomUserId(const QString& id) override;
  void setCustomTag(const QString& key, const QString& value) override;
  void removeCustomTag(const QString& key) override;

  // Sends still under way.
  int sendsInFlight() const { return _inFlight; }
  // Runs `then` once, when every send under way has ended or `limit` has
  // passed, whichever comes first; at once when nothing is under way. Quitting
  // waits on this, or it would cancel the last events (the window's closing).
  void whenSent(std::chrono::milliseconds limit, std::function<void()> then);

  QString userId() const { return _userId; }
  QString screenName() const { return _screenName; }
  QList<QPair<QString, QString>> tags() const { return _tags; }

 private:
  void _post(const QString& kind, const QString& name);
  QCoro::Task<void> _send(QByteArray body);

  QString _endpoint;
  QString _projectId;
  QString _userId;
  QString _screenName;
  QList<QPair<QString, QString>> _tags;
  std::unique_ptr<HttpClient> _client;
  int _inFlight = 0;
  // Set while the recorder goes: the sends it ends then report nothing.
  bool _closing = false;

 signals:
  // The last send under way has ended.
  void allSent();
};
