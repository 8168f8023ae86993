/*
 * Prompts as modal Qt message boxes whose parent window can be set after construction.
 */
#pragma once

#include "platform/Prompts.h"

class QWidget;

// Prompts shown as real message boxes.
class MessageBoxPrompts : public Prompts {
 public:
  explicit MessageBoxPrompts(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  Button Ask(Icon icon, const QString& title, const QString& text,
             const QList<Button>& buttons) override;

 private:
  // Null shows the box with no parent window.
  QWidget* parent_;
};
