#pragma once

#include <QCoro/QCoroTask>

// Signing out of the settings page. Nothing of the doctor who leaves stays in
// memory or on screen: report jobs end, the broker link is torn down without
// waiting for it, the live cards, patient list and live errors empty, the
// alarm falls silent, the token, the doctor's record, the analytics identity,
// every patient-scoped state, the cached recordings (and any still on their
// way) and any tour go, the dashboard returns to its
// home page, and a new start screen replaces every screen once the stored
// token is gone, so it leads to the sign-in screen. Never fails.
namespace SignOut {
QCoro::Task<void> perform();
}  // namespace SignOut
