#pragma once

#include <QCoro/QCoroTask>

// Guides to starting and clearing a patient's treatment protocol.
class ProtocolGuides final {
 public:
  static QCoro::Task<> startAddProtocolGuide();
  static QCoro::Task<> startResetProtocolGuide();
  static void disposeChoiceWatcher();
  static bool hasChoiceWatcher();

 // The add-protocol guide's builder installs it when the guide reaches the choice.
  static void _watchForChoiceMadeFromGuide();

 private:
  static void _watchForChoiceMade();
};
