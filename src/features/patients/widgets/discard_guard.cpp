/*
 * Puts a "Discard changes?" question into one slot of the patient panel's values while held, and
 * empties that slot when let go or destroyed.
 */
#include "features/patients/widgets/discard_guard.h"

#include <QWidget>

#include "kit/widgets/confirm_box.h"

DiscardGuard::DiscardGuard(QWidget* page, Setter setter) : QObject(page), _page(page), _setter(setter) {}

DiscardGuard::~DiscardGuard() { hold(false); }

void DiscardGuard::hold(bool on) {
  if (on == _holding) return;
  _holding = on;
  if (!on) {
    (patientPanelValues().*_setter)(nullptr);
    return;
  }
  QPointer<DiscardGuard> self(this);
  (patientPanelValues().*_setter)([self]() -> QCoro::Task<bool> {
    // The stored function does not keep this object alive; once the object is gone, leaving is
    // allowed.
    if (!self) co_return true;
    co_return co_await self->confirmDiscard();
  });
}

QCoro::Task<bool> DiscardGuard::confirmDiscard() {
  if (!_holding || !_page) co_return true;
  QPointer<DiscardGuard> self(this);
  const std::optional<bool> discard =
      co_await askConfirm(_page, QStringLiteral("discard_changes_dialog"), QStringLiteral("Discard changes?"),
                          QStringLiteral("Details will not be saved if you leave this page."),
                          QStringLiteral("Keep editing"), QStringLiteral("Discard"));
  if (!self) co_return true;
  // A question closed without an answer counts as "Keep editing"; only an explicit true lets go.
  if (discard != std::optional<bool>(true)) co_return false;
  hold(false);
  co_return true;
}
