#pragma once
// Sound playback of the WAV files in the tool folder. The file plays in the
// background through a player that is installed (pw-play, paplay or aplay);
// a new sound cuts off the one still playing; without a player, or without
// the file, nothing happens.

#include <QString>

namespace sound {

// The player program found on PATH, "" when there is none.
QString findPlayer();

// Starts playing and returns at once; true when a player was started.
bool PlayWave(const QString &wavPath);

} // namespace sound
