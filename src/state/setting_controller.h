#pragma once

#include <QObject>

#include "core/utils/registry.h"

class Box;

// The default box of the local store, shared by guided tours and tooltips,
// and the default download folder worked out once at start-up.
class SettingController : public QObject, public Lifecycle {
  Q_OBJECT
  Q_PROPERTY(QString defaultDirectory READ defaultDirectory NOTIFY defaultDirectoryChanged)
 public:
  static constexpr char kStoredDirectoryKey[] = "appDefaultDirectory";

  explicit SettingController(QObject* parent = nullptr);
  static SettingController& to();

  void onInit() override;

  Box* storage() const { return _storage; }
  QString defaultDirectory() const { return _defaultDirectory; }

  // USERPROFILE\Downloads\OVRA\ on Windows when that Downloads folder exists,
  // otherwise the platform's downloads folder + "OVRA" + separator; "" when there is none.
  static QString systemDownloadsPath();

 signals:
  void defaultDirectoryChanged();

 private:
  Box* _storage = nullptr;
  QString _defaultDirectory;
};
