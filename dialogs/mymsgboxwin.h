#pragma once

#include <QString>

// The message window: shows a text without making its caller wait.
namespace MyMsgBoxWin {
void showMessage(const QString &text);
}
