#pragma once

class QKeyEvent;
class QWidget;

// A key held down is one act, however the platform reports its repeats. X11
// flags only the repeats whose release and press Qt finds queued together; it
// delivers the others as a release and a fresh press at the same instant, so
// a flag alone let a held Enter send a form twenty times.
//
// The watch follows every key as the window system delivers it and drops the
// repeats of Enter (and of Space on a button) before any control sees them,
// except in an editor where Enter starts a new line. A multi-line editor whose
// Enter submits says so with markEnterSubmits.
namespace HeldKeys {

// A release and a press of the same key closer than this are one repeat: the
// window system sends such pairs at one instant, no finger is that quick.
inline constexpr int kRepeatPairMs = 15;

// Starts watching the keyboard; installing again does nothing.
void watch();

// A press that repeats a key held down: flagged so, pressed again without a
// release, or pressed right after its own release.
bool isRepeat(const QKeyEvent& event);

// An editor whose Enter submits rather than starting a new line.
void markEnterSubmits(QWidget& editor);

}  // namespace HeldKeys
