#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>

// Shared by the fuzz targets: the console's log lines would drown the
// fuzzer's own output, and a crash report is all a run needs.
namespace FuzzSupport {

inline void quietLogs() {
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

}  // namespace FuzzSupport
