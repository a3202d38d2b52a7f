#pragma once
// Shared control helpers of every window: the focus colours.
class QWidget;

// Shows a focused check box or radio button white on black, as every window
// marks the control that has the focus; `focused` false gives it the
// application's palette back. Every background role a style may draw the
// control with (the window, the page it sits on, the indicator) turns black
// and every text role white, so the caption stays readable whatever the
// style takes.
void FocusColour(QWidget *w, bool focused);
