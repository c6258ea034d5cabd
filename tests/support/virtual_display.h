#pragma once

#include <QProcess>
#include <QString>

struct xcb_connection_t;

// An X server of the test's own (Xvfb), for what only a real window system
// does: another program unmapping or destroying a console's window, as a
// window tool or a desktop may. Stopped with the fixture.
class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // Whether an X server can be run here at all.
  static bool available();
  // False when the server did not come up or could not be reached.
  bool start();
  // What DISPLAY names it, as ":N".
  QString name() const { return _name; }

  // As another client of the server: XDestroyWindow and XUnmapWindow.
  void destroyWindow(quint32 window);
  void unmapWindow(quint32 window);
  // The window exists and is mapped, with its parents.
  bool isViewable(quint32 window);

 private:
  QProcess _server;
  xcb_connection_t* _x = nullptr;
  QString _name;
};
