#pragma once

// The wait cursor and the pumping of pending window events around long steps. Every path that shows a
// box restores the cursor first.
void SetWaitCursor();
void RestoreCursor();
void ProcessMessages();
