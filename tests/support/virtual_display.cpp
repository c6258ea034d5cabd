/*
 * Runs an Xvfb process and keeps an xcb connection to it, through which windows are destroyed,
 * unmapped and queried by their ids. The window methods use the connection that start() opens, so
 * start() must have returned true first.
 */
#include "support/virtual_display.h"

#include <QStandardPaths>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {
const QString kServer = QStringLiteral("Xvfb");
}

VirtualDisplay::~VirtualDisplay() {
  if (_x != nullptr) xcb_disconnect(_x);
  // The server gets five seconds to end by itself before it is killed.
  if (_server.state() != QProcess::NotRunning) {
    _server.terminate();
    if (!_server.waitForFinished(5000)) _server.kill();
    _server.waitForFinished(5000);
  }
}

bool VirtualDisplay::available() { return !QStandardPaths::findExecutable(kServer).isEmpty(); }

bool VirtualDisplay::start() {
  // The server picks a free display number and writes it out once it accepts clients.
  _server.start(kServer, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
  if (!_server.waitForStarted(10000)) return false;
  // The number may arrive in pieces, so reading goes on to the newline: "99\n" gives ":99".
  // Silence for 20 seconds ends the loop, and the parse below then fails.
  QByteArray said;
  while (!said.contains('\n') && _server.waitForReadyRead(20000)) said += _server.readAllStandardOutput();
  bool numbered = false;
  const int number = said.trimmed().toInt(&numbered);
  if (!numbered) return false;
  _name = QStringLiteral(":%1").arg(number);
  _x = xcb_connect(_name.toLatin1().constData(), nullptr);
  return xcb_connection_has_error(_x) == 0;
}

void VirtualDisplay::destroyWindow(quint32 window) {
  // Requests are buffered by xcb; without the flush this one could stay unsent.
  xcb_destroy_window(_x, window);
  xcb_flush(_x);
}

void VirtualDisplay::unmapWindow(quint32 window) {
  xcb_unmap_window(_x, window);
  xcb_flush(_x);
}

bool VirtualDisplay::isViewable(quint32 window) {
  // A window that no longer exists yields a null reply, which counts as not viewable.
  xcb_get_window_attributes_reply_t* reply =
      xcb_get_window_attributes_reply(_x, xcb_get_window_attributes(_x, window), nullptr);
  const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(reply);
  return viewable;
}
