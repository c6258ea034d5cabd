#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>

#include "core/utils/registry.h"
#include "data/models/app_config_model.h"

struct MqttBrokerConfig;
class QTimer;

// Application-wide state that belongs to no single screen: the version, the
// app configuration in force and whether it came from a backend of the other
// study mode; also device registration and support requests.
class GlobalController : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(QString appVersion READ appVersion NOTIFY appVersionChanged)
  Q_PROPERTY(bool studyPairingMismatch READ studyPairingMismatch NOTIFY appConfigChanged)
  Q_PROPERTY(QDateTime clock READ clock NOTIFY clockChanged)
 public:
  // How often the shared "now" moves on.
  static constexpr std::chrono::milliseconds kClockInterval{1000};

  explicit GlobalController(QObject* parent = nullptr);
  static GlobalController& to();

  // Reads the package version and starts the clock once the first frame is drawn.
  void onReady() override;

  // Local time, moved on every kClockInterval: the one "now" of every screen
  // that shows elapsed or remaining time and of the live error rules.
  QDateTime clock() const { return _clock; }
  // Where the clock reads the time; local time by default. Tests give their own.
  void setClockSource(std::function<QDateTime()> source);
  // Reads the time again now, as the timer does.
  void tickClock();
  void fetchAppData();

  QString appVersion() const { return _appVersion; }
  // Where fetchAppData reads the package version ("1.2.3+45"); the build's by
  // default. Tests give a version of their own.
  void setPackageVersionSource(std::function<QString()> source) { _packageVersion = std::move(source); }
  const AppConfigData& appConfig() const { return _appConfig; }
  bool studyPairingMismatch() const { return _studyPairingMismatch; }

  // Loads the configuration, then starts the broker connection it names.
  QCoro::Task<void> fetchAppConfigRepo();
  QCoro::Task<void> registerDeviceForAuthenticatedDoctor(QString reason);
  QCoro::Task<bool> createSupportTicket(QString email, QString message);
  QCoro::Task<bool> submitSupportTicket(QStringList attachments, QString body, QString subject);

  // Made once per installation and kept in the default box.
  static QString brokerInstallId();
  // For a console that cannot tell whether another one runs on its store: an
  // install id of this run alone, so the two never share a broker client id
  // (the broker would take the connection from one to admit the other).
  static void useInstallIdOfThisRunOnly();
  // Back to the stored id (tests).
  static void useStoredInstallId();
  // "doctor_" + doctor id + "_" + install id.
  static QString brokerClientId();

  // Who starts the broker connection; the telemetry link installs it.
  using BrokerConnector = std::function<void(const MqttBrokerConfig&)>;
  void setBrokerConnector(BrokerConnector connector) { _brokerConnector = std::move(connector); }

 signals:
  void appVersionChanged();
  void appConfigChanged();
  void clockChanged();

 private:
  void _connectBroker();

  QString _appVersion = QStringLiteral("1.0.0");
  AppConfigData _appConfig = AppConfigData::fallback();
  bool _studyPairingMismatch = false;
  BrokerConnector _brokerConnector;
  std::function<QString()> _packageVersion;
  std::function<QDateTime()> _clockSource;
  QDateTime _clock;
  QTimer* _clockTimer = nullptr;
};
