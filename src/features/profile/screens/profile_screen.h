#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <vector>

class AppSwitch;
class ChangePasswordFlow;
class ProfileController;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// The settings page (dashboard page 4): the signed-in doctor's profile card,
// which gives way to the password change while it runs, the general settings
// (alarm sound, update check) and the sign-out.
class ProfileScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit ProfileScreen(QWidget* parent = nullptr);
  ~ProfileScreen() override;

  // The avatar's letters: the first character of the name's first two
  // blank-separated pieces, upper-cased; "DR" when the name has none.
  static QString initialsOf(const QString& name);

  ChangePasswordFlow* passwordFlow() const { return _passwordFlow; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildPageHeader();
  QWidget* _buildContentCard();
  QWidget* _buildProfileCard();
  void _buildProfileInfoContent();
  QWidget* _buildSettingsPanels();
  QWidget* _buildSettingsCard();
  QWidget* _errorSoundRow();
  QWidget* _systemUpdatesRow();
  QCoro::Task<void> _checkForUpdates();
  void _showLogoutDialog();
  void _performLogout();
  void _refreshErrorSoundRow();
  void _onScale(std::function<void()> apply);
  void _applyScale();

  ProfileController& _profileController;
  ChangePasswordFlow* _passwordFlow = nullptr;
  QStackedWidget* _profileStack = nullptr;
  QWidget* _profileInfo = nullptr;
  QVBoxLayout* _profileInfoColumn = nullptr;
  QPointer<AppSwitch> _errorSoundSwitch;
  std::vector<std::function<void()>> _scalers;
  // The profile's own scalers, rebuilt with it.
  std::vector<std::function<void()>> _profileScalers;
  bool _buildingProfile = false;
  QSizeF _scaledFor;
  bool _scalePending = false;
};
