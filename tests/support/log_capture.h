#pragma once

#include <QStringList>
#include <QtGlobal>

// Catches the debug-console lines written while it lives (the logger's memory
// of recent lines is capped, so counting those would miss some).
class LogCapture {
 public:
  LogCapture() : _previous(qInstallMessageHandler(&LogCapture::_capture)) { _lines().clear(); }
  ~LogCapture() { qInstallMessageHandler(_previous); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QStringList lines() const { return _lines(); }

 private:
  static QStringList& _lines() {
    static QStringList lines;
    return lines;
  }
  static void _capture(QtMsgType, const QMessageLogContext&, const QString& message) { _lines() << message; }
  QtMessageHandler _previous;
};
