#pragma once

// One field of a line of a record (a log or report line, a grid cell) written so that nothing
// in it can end the line, begin another or reach a terminal as a command: names and texts that
// come from outside (paths, archive members, virus names) are bytes anyone may choose. Plain
// C++, no Qt.
//
// The form, reversible byte for byte: a backslash becomes "\\", TAB "\t", LF "\n", CR "\r";
// every other byte below 0x20 and DEL become "\xHH" (two upper-case hex digits). So do, byte by
// byte, the C1 controls U+0080-U+009F (NEL breaks lines, CSI starts terminal commands), U+2028
// and U+2029 (text views break lines there) and every byte that is not part of well-formed
// UTF-8 (a lone 0x85 or 0x9B is a C1 control to an 8-bit terminal, and readers that decode the
// record would replace it and lose the name). Everything else, all other UTF-8 included, stays
// as it is, so a field without such bytes comes out unchanged.

#include <string>
#include <string_view>

namespace posix {

std::string EscapedForLine(std::string_view field);

}  // namespace posix
