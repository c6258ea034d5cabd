#pragma once

class QObject;
class SpotlightController;

// Draws the tours' dimming layer for the spotlight controller; the console
// installs one at start-up. A layer is the object made here, handed back for
// each later step.
class SpotlightPresenter {
 public:
  virtual ~SpotlightPresenter() = default;
  // Shows the controller's current step on layer (one made here before, or
  // nullptr for a new one) and returns the layer that shows it; nullptr when
  // a new layer has no window to go over.
  virtual QObject* showStep(SpotlightController& controller, QObject* layer) = 0;
  // Hides the layer at once and deletes it once control is back in the event loop.
  virtual void removeLayer(QObject* layer) = 0;
};
