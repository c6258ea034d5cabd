#pragma once

#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cstring>

// Catches the debug-console lines written while it lives (the logger's memory
// of recent lines is capped, so counting those would miss some): every line,
// or only those logged under one category. Lines it does not catch go on to
// the handler installed before; caught ones too when asked (passOn).
class LogCapture {
 public:
  enum class PassOn { no, yes };

  explicit LogCapture(const char* category = nullptr, PassOn passOn = PassOn::no)
      : _previous(qInstallMessageHandler(&LogCapture::_capture)) {
    _lines().clear();
    _state() = {category, passOn == PassOn::yes, _previous};
  }
  ~LogCapture() {
    qInstallMessageHandler(_previous);
    _state() = {};
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QStringList lines() const { return _lines(); }
  QString all() const { return _lines().join(QLatin1Char('\n')); }
  bool contains(const QString& text) const {
    return std::any_of(_lines().cbegin(), _lines().cend(), [&text](const QString& line) { return line.contains(text); });
  }
  void clear() { _lines().clear(); }

 private:
  struct State {
    const char* category = nullptr;
    bool passOn = false;
    QtMessageHandler before = nullptr;
  };
  static QStringList& _lines() {
    static QStringList lines;
    return lines;
  }
  static State& _state() {
    static State state;
    return state;
  }
  static void _capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const State& state = _state();
    const bool caught =
        state.category == nullptr || (context.category != nullptr && std::strcmp(context.category, state.category) == 0);
    if (caught) _lines() << message;
    if ((!caught || state.passOn) && state.before != nullptr) state.before(type, context, message);
  }
  QtMessageHandler _previous;
};
