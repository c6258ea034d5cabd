#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class AppButton;
class QWidget;
class QHBoxLayout;

// Pieces the protocol wizard's pages share.
namespace WizardPage {

// The back arrow and the page title in one row.
QHBoxLayout* header(const QString& title, const QString& backKey, std::function<void()> onBack, QWidget* parent);
// The dark action button with white text.
AppButton* darkButton(const QString& text, const QString& key, double designWidth, std::function<void()> onTap,
                      QWidget* parent);
// After a saved protocol: the selected patient's record, then its sessions.
QCoro::Task<> reloadSelectedPatient();

}  // namespace WizardPage
