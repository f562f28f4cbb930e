#pragma once

// The wait cursor and the pumping of pending window events around long steps. Every path that shows a
// box restores the cursor first.
void SetWaitCursor();
void RestoreCursor();
void ProcessMessages();
// Lets the window repaint and timers run while the user's input waits for the next ProcessMessages():
// for a step that no other command may run inside.
void LetWindowRepaint();
