/*
 * Checks whether label and button texts fit their controls, measuring each text with the control's
 * own font and style metrics and collecting one message per problem. ClippedTexts walks the root
 * and all its descendants and hands each widget, by type, to a checker. The checkers report
 * through Problem, which prefixes each message with the control's window-qualified name and its
 * text. Plain left-aligned labels and check or radio boxes are also checked word by word against
 * sibling controls that overlap them. ApplicationFontSize swaps the application font for its own
 * lifetime and then restores the former one.
 */
#include "support/TextFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <algorithm>

namespace vyrtest {
namespace {

// The text as drawn: a lone '&' marks a mnemonic and takes no room.
QString Shown(QString text) {
  // Hides each "&&" (a literal ampersand) behind a placeholder character before the lone '&' marks
  // are removed, so "Save && &Exit" becomes "Save & Exit".
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

QString Name(const QWidget& w) {
  QString path = w.objectName().isEmpty() ? QString::fromLatin1(w.metaObject()->className())
                                          : w.objectName();
  // A control inside a window is named window first, e.g. "dialog.okButton"; a top-level widget
  // keeps its bare name.
  if (const QWidget* window = w.window(); window && window != &w)
    path = window->objectName() + QLatin1Char('.') + path;
  return path;
}

struct Problem {
  std::vector<std::string>& out;
  void Add(const QWidget& w, const QString& text, const QString& what) const {
    out.push_back((Name(w) + QStringLiteral(" \"") + text + QStringLiteral("\": ") + what)
                      .toStdString());
  }
};

QString NeedsMore(int needed, int available) {
  return QStringLiteral("needs %1 px, has %2").arg(needed).arg(available);
}

// Where the text starts inside a left-aligned button or label, in the control's coordinates.
int TextStart(QWidget& w, const QString& text) {
  // For check and radio boxes, the text starts at the style's contents rectangle, which lies after
  // the indicator.
  if (auto* box = qobject_cast<QAbstractButton*>(&w)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = text;
    const bool radio = qobject_cast<QRadioButton*>(box) != nullptr;
    return box->style()
        ->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                         &option, box)
        .left();
  }
  // Every other caller passes a QLabel here; CheckCoveredWords is reached only from labels and
  // from check or radio boxes.
  auto* label = static_cast<QLabel*>(&w);
  int indent = label->indent();
  // A negative indent means automatic: half the width of an 'x' when the label has a frame,
  // otherwise no indent.
  if (indent < 0)
    indent = label->frameWidth() > 0
                 ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                 : 0;
  return label->contentsRect().left() + label->margin() + indent;
}

// A visible control beside `w` (same parent) that covers one of the words of its text.
void CheckCoveredWords(QWidget& w, const QString& text, const Problem& problem) {
  QWidget* parent = w.parentWidget();
  if (!parent) return;
  const QFontMetrics metrics(w.font());
  const int start = TextStart(w, text);
  // Walks the text one word at a time, where a word is a run of non-space characters and the
  // spaces between words are skipped.
  for (qsizetype i = 0; i < text.size();) {
    if (text[i].isSpace()) {
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < text.size() && !text[end].isSpace()) ++end;
    // The word's rectangle is in the parent's coordinates: it starts at the advance of all the
    // text before the word and spans the control's full height.
    const int left = w.x() + start + metrics.horizontalAdvance(text.left(i));
    const QRect word(left, w.y(), metrics.horizontalAdvance(text.mid(i, end - i)), w.height());
    for (QObject* child : parent->children()) {
      auto* sibling = qobject_cast<QWidget*>(child);
      // Only siblings that are not hidden and are not windows count; the control itself is
      // skipped.
      if (!sibling || sibling == &w || sibling->isHidden() || sibling->isWindow()) continue;
      if (sibling->geometry().intersects(word))
        problem.Add(w, text,
                    QStringLiteral("the word \"%1\" lies under %2")
                        .arg(text.mid(i, end - i), Name(*sibling)));
    }
    i = end;
  }
}

void CheckCheckable(QAbstractButton& box, const Problem& problem) {
  const QString text = Shown(box.text());
  // Takes the larger of the size hint and the text start plus the text width, so either measure
  // exceeding the width is reported.
  const int needed = std::max(box.sizeHint().width(),
                              TextStart(box, text) + box.fontMetrics().horizontalAdvance(text));
  if (needed > box.width()) problem.Add(box, text, NeedsMore(needed, box.width()));
  CheckCoveredWords(box, text, problem);
}

void CheckPushButton(QPushButton& button, const Problem& problem) {
  // The style's own sizing rounds small buttons up to a minimum width; only the text's room counts.
  const QString text = Shown(button.text());
  QStyle* style = button.style();
  int needed = button.fontMetrics().horizontalAdvance(text) +
               style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
  // An icon adds its width plus 4 px of spacing to the room the button needs.
  if (!button.icon().isNull()) needed += button.iconSize().width() + 4;
  if (needed > button.width()) problem.Add(button, text, NeedsMore(needed, button.width()));
}

void CheckLabel(QLabel& label, const Problem& problem) {
  const QString text = label.text();
  if (label.wordWrap()) {
    // A wrapped label must hold, at its current width, the height it needs; its minimum width hint
    // must also fit within its width.
    const int height = label.heightForWidth(label.width());
    if (height > label.height())
      problem.Add(label, text,
                  QStringLiteral("wrapped, needs %1 px high, has %2")
                      .arg(height)
                      .arg(label.height()));
    const int widest = label.minimumSizeHint().width();
    if (widest > label.width()) problem.Add(label, text, NeedsMore(widest, label.width()));
    return;
  }
  const int needed = label.sizeHint().width();
  if (needed > label.width()) problem.Add(label, text, NeedsMore(needed, label.width()));
  // Words are checked only for plain text, because rich-text markup would be measured as visible
  // characters, and only for left alignment, which is the case TextStart computes.
  const bool plain = label.textFormat() == Qt::PlainText ||
                     (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(text));
  if (plain && (label.alignment() & Qt::AlignLeft)) CheckCoveredWords(label, text, problem);
}

}  // namespace

std::vector<std::string> ClippedTexts(QWidget& root) {
  std::vector<std::string> out;
  const Problem problem{out};
  QList<QWidget*> widgets = root.findChildren<QWidget*>();
  // The root itself is checked as well, before its descendants.
  widgets.prepend(&root);
  for (QWidget* w : widgets) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (!label->text().isEmpty()) CheckLabel(*label, problem);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      if (!button->text().isEmpty()) CheckPushButton(*button, problem);
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      auto* box = static_cast<QAbstractButton*>(w);
      if (!box->text().isEmpty()) CheckCheckable(*box, problem);
    } else if (auto* other = qobject_cast<QAbstractButton*>(w)) {
      if (!other->text().isEmpty() && other->sizeHint().width() > other->width())
        problem.Add(*other, other->text(), NeedsMore(other->sizeHint().width(), other->width()));
    }
  }
  return out;
}

// The current font is copied first, so the destructor can put it back.
ApplicationFontSize::ApplicationFontSize(double pointSize) : former_(QApplication::font()) {
  QFont font = former_;
  font.setPointSizeF(pointSize);
  QApplication::setFont(font);
}

ApplicationFontSize::~ApplicationFontSize() { QApplication::setFont(former_); }

}  // namespace vyrtest
