// The "朗读" command: the character in the edit box, spoken.
#pragma once

// Bound to the click of 按钮2. Checks the input and hands the character to
// SpeakText, which plays it in the background; failures end in silence.
void OnReadAloudClicked();
