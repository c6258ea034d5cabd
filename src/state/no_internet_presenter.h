#pragma once

#include <functional>

class QObject;

// Puts the no-internet notice on screen for the network controller; the
// console installs one at start-up. A notice is the object made here, handed
// back to show or close it.
class NoInternetPresenter {
 public:
  virtual ~NoInternetPresenter() = default;
  // A notice over the window, not shown yet; nullptr when there is no window
  // to show it over. checkRequested runs on each press of its check button;
  // ended runs once, when the notice has closed or gone.
  virtual QObject* makeNotice(std::function<void()> checkRequested, std::function<void()> ended) = 0;
  virtual void showNotice(QObject* notice) = 0;
  // Closes the notice once; later calls do nothing.
  virtual void closeNotice(QObject* notice) = 0;
};
