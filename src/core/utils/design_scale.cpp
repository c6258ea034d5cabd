#include "core/utils/design_scale.h"

#include <QObject>
#include <QPointer>
#include <algorithm>
#include <vector>

namespace {
QSizeF _windowSize{DesignScale::kDesignWidth, DesignScale::kDesignHeight};
std::function<QSizeF()> _source;

struct Follower {
  QPointer<QObject> owner;
  std::function<void()> apply;
  QSizeF factors;  // those the sizes were last applied at
};
std::vector<Follower>& _followers() {
  static std::vector<Follower> followers;
  return followers;
}
std::size_t _livingAtLastSweep = 0;

QSizeF _factors() { return {DesignScale::scaleWidth(), DesignScale::scaleHeight()}; }

void _sweep() {
  std::erase_if(_followers(), [](const Follower& f) { return f.owner.isNull(); });
  _livingAtLastSweep = _followers().size();
}
}  // namespace

void design::follow(QObject* owner, std::function<void()> apply) {
  apply();
  // Dead followers go in sweeps, so that making many widgets stays linear.
  if (_followers().size() >= 2 * _livingAtLastSweep + 64) _sweep();
  _followers().push_back({owner, std::move(apply), _factors()});
}

bool DesignScale::windowResized() {
  _sweep();
  const QSizeF factors = _factors();
  bool moved = false;
  auto& followers = _followers();
  // Parents were made first, so their sizes are applied before their children's;
  // an apply may add followers, which are made at the new size already.
  const std::size_t count = followers.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (followers[i].owner.isNull() || followers[i].factors == factors) continue;
    followers[i].factors = factors;
    moved = true;
    const std::function<void()> apply = followers[i].apply;
    apply();
  }
  return moved;
}

void DesignScale::setWindowSizeSource(std::function<QSizeF()> source) { _source = std::move(source); }

void DesignScale::setWindowSize(const QSizeF& size) {
  if (size.width() > 0 && size.height() > 0) _windowSize = size;
}

QSizeF DesignScale::windowSize() {
  if (_source) {
    const QSizeF size = _source();
    if (size.width() > 0 && size.height() > 0) return size;
  }
  return _windowSize;
}

double DesignScale::scaleWidth() { return windowSize().width() / kDesignWidth; }

double DesignScale::scaleHeight() { return windowSize().height() / kDesignHeight; }

double DesignScale::scaleRadius() { return std::min(scaleWidth(), scaleHeight()); }

double DesignScale::scaleText() { return scaleWidth(); }
