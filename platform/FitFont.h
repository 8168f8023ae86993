#pragma once

class QWidget;

// For controls laid out at fixed designed widths: a caption that does not fit its control in
// the inherited font is drawn narrower (down to 80 % width), then smaller (down to
// kSmallestPointSize), until it fits. A caption that fits gets the inherited font back.
namespace FitFont {

inline constexpr double kSmallestPointSize = 6.0;

// The width the control needs for its whole caption in its current font.
int NeededWidth(const QWidget& control);

// The width the control needs for its whole caption in its designed font, which it gets back.
int FullWidth(QWidget& control);

// Fits the caption of one label or button; word-wrapped labels and other widgets are left alone.
void FitCaption(QWidget& control);

// FitCaption for every label and button under `root`.
void FitCaptions(QWidget& root);

}  // namespace FitFont
