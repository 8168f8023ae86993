#pragma once

#include <QMargins>
#include <QRect>
#include <string>

class QWidget;

namespace scanner {

// Keeps a top-level window's place in a settings file section: restored at start, fitted again
// once the window manager has framed the window, saved at close. The settings keep the outer
// rectangle (WindowPlacement works it out); Qt sizes the inside, and the frame is known only
// once the window has one: until then the window is placed as if it had none, and then placed
// again on the frame it got.
class WindowPlacer {
 public:
  WindowPlacer(QWidget& window, std::string settingsFile, std::string section);

  void RestorePlacement();
  void SavePlacement();
  // Once the window manager has framed the window: the designed minimum and the restored place
  // on the outer frame.
  void FitToFrame();

 private:
  QMargins FrameMargins() const;
  void PlaceOuter(const QRect& outer, const QMargins& frame);
  // The designed smallest outer size, as an inside size for this frame.
  void ApplyMinimum(const QMargins& frame);

  QWidget& window_;
  const std::string settingsFile_;
  const std::string section_;
  // The outer rectangle restored at start, and whether it still waits for the window's frame.
  QRect placedOuter_;
  bool placementPending_ = false;
  QMargins minimumFrame_;
};

}  // namespace scanner
