#pragma once
// The character code a key press gives, as the windows' key-press handlers
// compare it: the keys of the character set keep their own code (up to
// 255), Escape, Enter and Backspace give their control codes, and every
// other key (arrows, function keys, modifiers) gives none.
//
//   if (const int code = characterCode(event->key()); code >= 0 && code <= 255) ...

namespace keys {

// The code, or -1 for a key that types no character.
int characterCode(int qtKey);

} // namespace keys
