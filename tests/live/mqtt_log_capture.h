#pragma once

#include <QStringList>
#include <QtGlobal>
#include <cstring>

// Records the lines written under the "mqtt" log name while alive; other
// lines go on to the handler that was installed before.
class MqttLogCapture final {
 public:
  MqttLogCapture() : _previous(qInstallMessageHandler(&MqttLogCapture::_capture)) {
    _lines().clear();
    _before() = _previous;
  }
  ~MqttLogCapture() { qInstallMessageHandler(_previous); }
  Q_DISABLE_COPY_MOVE(MqttLogCapture)

  QStringList lines() const { return _lines(); }
  void clear() { _lines().clear(); }

 private:
  static QStringList& _lines() {
    static QStringList lines;
    return lines;
  }
  static QtMessageHandler& _before() {
    static QtMessageHandler handler = nullptr;
    return handler;
  }
  static void _capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category != nullptr && std::strcmp(context.category, "mqtt") == 0) {
      _lines().append(message);
    } else if (_before() != nullptr) {
      _before()(type, context, message);
    }
  }

  QtMessageHandler _previous;
};
