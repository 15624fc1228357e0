#pragma once
// The keyboard's state as the programs ask for it.

#include "platform/core/WinTypes.h"

// Whether VK_CONTROL or VK_SHIFT is held: negative when it is, as the key message being handled
// found it. Other keys read as up.
SHORT GetKeyState(int nVirtKey);
