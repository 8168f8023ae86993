#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <optional>

#include "platform/FileDialogs.h"

// Answers file and folder pickers from a script; std::nullopt stands for Cancel. A picker that
// no test expected fails the test, and so does an answer that no picker took.
class ScriptedFileDialogs : public FileDialogs {
 public:
  ~ScriptedFileDialogs() override {
    if (!answers_.empty()) ADD_FAILURE() << answers_.size() << " scripted file dialog answer(s) never used";
  }

  void SetNextAnswer(std::optional<QString> answer) { answers_.push_back(std::move(answer)); }

  std::optional<QString> OpenFile(const QString& filter, const QString& folder) override {
    openFolders.append(folder);
    return Next(filter);
  }
  std::optional<QString> SaveFile(const QString& filter, const QString&) override {
    return Next(filter);
  }
  std::optional<QString> ExistingFolder(const QString& start) override {
    folderStarts.append(start);
    return Next(QString());
  }

  QStringList filters;
  QStringList folderStarts;
  QStringList openFolders;

 private:
  std::optional<QString> Next(const QString& filter) {
    if (!filter.isEmpty()) filters.append(filter);
    if (answers_.empty()) {
      ADD_FAILURE() << "unexpected file dialog";
      return std::nullopt;
    }
    auto a = answers_.front();
    answers_.pop_front();
    return a;
  }
  std::deque<std::optional<QString>> answers_;
};
