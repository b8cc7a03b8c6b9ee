#pragma once

// The About window.
namespace AboutWindow {
void showWindow();
}
