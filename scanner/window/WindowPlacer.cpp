/*
 * Keeps a top-level window's outer rectangle in one section of a settings file. RestorePlacement
 * reads the saved values, fits the rectangle to the available area of the screen under its centre,
 * and places it on whatever frame the window has so far. It also marks the place as pending.
 * FitToFrame is later called once a frame exists; it recomputes the minimum size and places the
 * same rectangle once more on the real frame, which ends the pending state. SavePlacement writes
 * the outer rectangle and the maximized flag back.
 */
#include "scanner/window/WindowPlacer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <optional>
#include <utility>

#include "common/window/FramedPlacement.h"
#include "platform/ProfileFile.h"
#include "scanner/window/WindowPlacement.h"

namespace scanner {

WindowPlacer::WindowPlacer(QWidget& window, std::string settingsFile, std::string section)
    : window_(window), settingsFile_(std::move(settingsFile)), section_(std::move(section)) {}

QMargins WindowPlacer::FrameMargins() const { return windowkit::FrameOf(window_); }

void WindowPlacer::PlaceOuter(const QRect& outer, const QMargins& frame) {
  windowkit::PlaceInside(window_, outer.topLeft(), WindowPlacement::InnerSize(outer.size(), frame),
                         frame);
}

void WindowPlacer::ApplyMinimum(const QMargins& frame) {
  minimumFrame_ = frame;
  window_.setMinimumSize(WindowPlacement::MinimumInner(frame));
}

void WindowPlacer::FitToFrame() {
  const QMargins frame = FrameMargins();
  // The minimum inside size depends on the frame, so it is recomputed only when the frame has
  // changed since the last call.
  if (frame != minimumFrame_) ApplyMinimum(frame);
  // A maximized window is placed once it is back to its normal state.
  if (!placementPending_ || frame.isNull() ||
      (window_.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
    return;
  // The flag is cleared before placing, so the restored rectangle is applied on a real frame only
  // once. Later frame changes only update the minimum.
  placementPending_ = false;
  PlaceOuter(placedOuter_, frame);
}

void WindowPlacer::RestorePlacement() {
  const ProfileSnapshot settings = ProfileSnapshot::Read(settingsFile_);
  std::optional<QRect> saved;
  if (settings.HasSection(section_)) {
    const int width = settings.Int(section_, "Width", 0);
    const int height = settings.Int(section_, "Height", 0);
    // A missing or zero width or height counts as no saved place, and the first-start rectangle is
    // used instead.
    if (width > 0 && height > 0)
      saved = QRect(settings.Int(section_, "Left", WindowPlacement::kFirstStart.x()),
                    settings.Int(section_, "Top", WindowPlacement::kFirstStart.y()), width, height);
  }
  const QRect wanted = saved.value_or(WindowPlacement::kFirstStart);
  // The screen is chosen by the centre of the wanted rectangle, falling back to the primary
  // screen. With no screen at all, the null rectangle leaves the place unfitted.
  const QScreen* screen = QGuiApplication::screenAt(wanted.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  placedOuter_ = WindowPlacement::OuterToShow(saved, screen ? screen->availableGeometry() : QRect());
  placementPending_ = true;
  const QMargins frame = FrameMargins();
  ApplyMinimum(frame);
  PlaceOuter(placedOuter_, frame);
  // The saved maximized flag is honoured only together with a saved rectangle, and it is applied
  // after the normal place has been set.
  if (saved && settings.Int(section_, "Maximized", 0) == 1)
    window_.setWindowState(Qt::WindowMaximized);
}

void WindowPlacer::SavePlacement() {
  try {
    // A maximized or minimized window saves its normal geometry with the present frame added, so
    // the next start gets back the normal size.
    const bool normal = !window_.isMaximized() && !window_.isMinimized();
    // Still maximized as restored: the normal place is the one restored, not yet on its frame.
    const QRect outer = placementPending_ && !normal
                            ? placedOuter_
                            : WindowPlacement::Outer(
                                  normal ? window_.geometry() : window_.normalGeometry(),
                                  FrameMargins());
    ProfileEditor settings = ProfileEditor::Open(settingsFile_);
    settings.WriteString(section_, "Left", std::to_string(outer.x()));
    settings.WriteString(section_, "Top", std::to_string(outer.y()));
    settings.WriteString(section_, "Width", std::to_string(outer.width()));
    settings.WriteString(section_, "Height", std::to_string(outer.height()));
    settings.WriteString(section_, "Maximized", window_.isMaximized() ? "1" : "0");
    settings.Save();
  } catch (const std::exception&) {
    // A window place that cannot be kept must not stop the program from closing.
  }
}

}  // namespace scanner
