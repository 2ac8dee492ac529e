#pragma once
// Fire-and-forget .wav playback for the program's notification sounds.

#include <QString>

// Starts playing the .wav file and returns at once. A sound still playing is
// cut off by the new one. When the file is missing, or turns out not to be a
// playable .wav, the platform's default sound plays instead. Without a working
// audio device nothing is heard; the caller is never blocked nor told.
// Call from the GUI thread.
// What was asked for is kept for tests (app/test_hooks.h).
void PlaySound(const QString& filePath);
