#pragma once

#include <QObject>
#include <functional>

// The one question every layer that may cover the window (a completion
// dialog, a carousel, a tour, the no-internet notice) asks before it stands
// there: does a live card need the doctor now? While it does, the layer steps
// aside and says why, so that nothing lies between the doctor and a live
// patient's Resume or Terminate.
class CoverRule final : public QObject {
  Q_OBJECT
 public:
  static CoverRule& instance();

  bool liveCardNeedsDoctor() const { return _needed; }
  // What answers the question; start-up installs the home controller's.
  void setProbe(std::function<bool()> probe);
  // Asks the probe again; called whenever what it reads may have changed.
  void refresh();

  // The line a layer shows while it waits.
  static QString waitingText(const QString& what);

 signals:
  void changed();

 private:
  std::function<bool()> _probe;
  bool _needed = false;
};
