// --play: the timeline in a window, video and audio in sync, through SDL2.
#ifndef SLIDE_RENDER_PLAYER_H
#define SLIDE_RENDER_PLAYER_H

#include "Slides.h"

#include <string>

namespace render {

// Plays the slides until the user quits. Space pauses and resumes, the left
// and right arrows seek 5 s back and forward (SDSeek and SeekTime), Escape
// or q quits; the position is shown under the picture, which is centred in
// a window at least 320 pixels wide. script, when not
// empty, replaces the keyboard: words run one after another, each once the
// window shows the result of the one before:
//   space, left, right, escape, q   the key
//   wait:SECONDS                    until playback reaches SECONDS (or its end)
//   wait:end                        until playback reaches the end
//   until:FILE                      until FILE exists (another program's cue)
//   shot:FILE.png                   the window's picture, as shown, to FILE.png
//   quit                            closes the window
// Without a sound device the video plays alone, timed by the clock. False
// when SDL cannot open the window, a script word is not understood or a
// wait comes while playback is paused, with error set.
bool PlaySlides(const Slides& slides, const std::string& title, const std::string& script, std::string& error);

} // namespace render

#endif
