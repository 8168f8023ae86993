#pragma once

#include <QFont>
#include <string>
#include <vector>

class QWidget;

namespace vyrtest {

// Every button and label under `root` whose text does not fit: it needs more width than the
// control has (measured with the control's own font and style), a word-wrapped label needs more
// lines than its height holds, or a visible sibling control lies over one of the words of the
// text. Each entry names the control, its text and what was measured. Controls without text
// are not looked at; hidden ones are, as a hidden page or panel shows its texts later.
std::vector<std::string> ClippedTexts(QWidget& root);

// The application font at `pointSize` for the object's life, as a desktop with larger fonts
// than the offscreen platform's sets it; the former font comes back at the end.
class ApplicationFontSize {
 public:
  explicit ApplicationFontSize(double pointSize);
  ~ApplicationFontSize();
  ApplicationFontSize(const ApplicationFontSize&) = delete;
  ApplicationFontSize& operator=(const ApplicationFontSize&) = delete;

 private:
  QFont former_;
};

}  // namespace vyrtest
