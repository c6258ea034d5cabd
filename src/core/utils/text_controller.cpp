/*
 * Keeps a text and emits textChanged only when setText changes it, so equal text is silent.
 */
#include "core/utils/text_controller.h"

TextController::TextController(QObject* parent) : QObject(parent) {}

TextController::TextController(const QString& text, QObject* parent) : QObject(parent), _text(text) {}

void TextController::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  emit textChanged(_text);
}
