#pragma once

class QWidget;

// An empty box x h high. Callers may pass an already scaled length; it is
// scaled once more, as every screen expects.
QWidget* verticalSpace(double x);
// An empty box x w wide, scaled the same way.
QWidget* horizontalSpace(double x);
