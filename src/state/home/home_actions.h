#pragma once

#include <QCoro/QCoroTask>
#include <functional>

#include "core/utils/error_handling.h"

// What the home page's shortcuts do, shared by the blank session card and the
// header: open the patients page to add a patient or to schedule a session.
namespace HomeActions {

// Delay between showing the patients page and opening the add-patient dialog.
inline constexpr int kAddPatientDialogDelayMs = 50;

// Who opens the add-patient dialog; the patients section installs it. Without
// one the patients page shows and nothing else happens.
void setAddPatientDialogOpener(std::function<void()> opener);
void onAddPatient();
void onScheduleSession();

// Runs a task to its end without an awaiting owner; what it throws is handed off.
template <class T>
QCoro::Task<> runDetached(QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    errorHandling(std::current_exception());
  }
}

}  // namespace HomeActions
