#pragma once
// Waiting for windows in the window tests: for the fact, never for a time. Each wait polls for
// what it needs and gives up only after kPatienceMs, which a loaded machine needs; a test that
// passes waits only as long as the fact takes to come true.

#include <functional>

class QWidget;

// The longest any window test waits for something it expects, in milliseconds.
constexpr int kPatienceMs = 30000;

// Runs `open`, which shows a modal window and returns once it has closed (a dialog's DoModal, a
// command that asks), and hands the window to `act` once it is up and active, so that the
// keyboard focus is where the user would find it. `act` must close it. Past kPatienceMs the
// window is handed over as it is, so that the checks in `act` say what is wrong; a window `act`
// left open is closed, so that a failed check cannot hang the test. False when none came.
bool WithModalWindow(const std::function<void()>& open, const std::function<void(QWidget*)>& act);

// The same for a popup menu that `open` shows: handed over once it is on the screen.
bool WithPopup(const std::function<void()>& open, const std::function<void(QWidget*)>& act);
