#pragma once

#include <QString>

#include "common/LanguageId.h"

namespace scanner {

// The window's own message texts, beside the interface text table and in its three languages.
// Each carries placeholders %1, %2 filled by the caller.
enum class MessageText {
  ProcessEnded,          // %1 program name, %2 process id
  ProcessNotTerminated,  // %1 program name, %2 process id
  FileChangedNotDeleted,
};

// The text in `language`; English for a language outside 1..3.
QString Message(MessageText message, LanguageId language);

}  // namespace scanner
