#pragma once

namespace scanner {

// The pages of the main window's tab control, by their designed places.
enum MainWindowPage : int { kOptionsPage = 1, kReportsPage = 2, kToolsPage = 3 };

}  // namespace scanner
