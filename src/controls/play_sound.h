#pragma once
// Fire-and-forget .wav playback for the program's notification sounds.

#include <QString>

class QSoundEffect;

// Starts playing the .wav file and returns at once. A sound still playing is
// cut off by the new one. When the file is missing, or turns out not to be a
// playable .wav, the platform's default sound plays instead. Without a working
// audio device nothing is heard; the caller is never blocked nor told.
// Call from the GUI thread.
void PlaySound(const QString& filePath);

// What was asked for, so that tests of the windows can check which sound a
// step requested without listening for it.
QString LastSoundRequested();       // the path of the last call, as given
int SoundRequestCount();            // calls since start or the last reset
int DefaultSoundCount();            // times the default sound stood in for a file
void ResetSoundRequestsForTests();  // clears the three above

// Test code only: the one effect object that plays the files (null before the
// first playable file).
QSoundEffect* SoundEffectForTests();
