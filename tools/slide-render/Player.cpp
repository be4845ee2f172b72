/*
 * Plays the opened slides in an SDL window with a status bar, led by a keyboard or by a script of
 * words. PlaybackClock gives the position, counted in audio samples or real time, and Player makes
 * the video follow it, so sound is never adjusted to pictures. Each turn of Player::Run handles
 * events, moves the video, takes at most one script word and draws. Everything runs on the calling
 * thread except the audio callback, which shares the audio slide and the sample count with it.
 * Player::Open must succeed before Run, and the player must be gone before SDL_Quit.
 */
#include "Player.h"

#include "Canvas.h"
#include "Picture.h"
#include "PngWriter.h"
#include "StreamSeconds.h"
#include "Text.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <SDL.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace render {

namespace {

constexpr double kSeekStep = 5.0;
constexpr int kStatusHeight = 28;
constexpr int kStatusFont = 15;
// Wide enough for the position, whatever the video's size.
constexpr int kMinWidth = 320;
// A step that would need more NextFrame calls than this seeks instead.
constexpr int kMaxSteps = 8;

// Minutes and seconds with hundredths: 75.5 gives 1:15.50.
std::string Clock(double seconds)
{
    char text[32];
    const int minutes = static_cast<int>(seconds / 60.0);
    std::snprintf(text, sizeof(text), "%d:%05.2f", minutes, seconds - minutes * 60.0);
    return text;
}

// The audio slide through an SDL device, and the playback clock: the time
// of the audio handed to the device (after the slide's end, silence, so the
// clock runs on to the video's end), or, without audio, real time.
class PlaybackClock {
public:
    // The clock starts paused at 0 and first moves at Pause(false).
    PlaybackClock(SDAudioDecoder* audio, double length) : audio_(audio), length_(length) {}

    // Closing the device ends the callbacks, which use this object and the audio slide, so it has
    // to happen while both still exist.
    ~PlaybackClock()
    {
        if (device_ != 0)
            SDL_CloseAudioDevice(device_);
    }

    void Open()
    {
        if (audio_ == nullptr)
            return;
        const AudioInfo* info = SDGetAudioInfo(audio_);
        rate_ = info->SampleRate;
        channels_ = info->Channels;
        SDL_AudioSpec want{};
        want.freq = rate_;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels_);
        // With 1024 samples per channel in a buffer, the position advances in steps of about 21 ms
        // at 48000 Hz.
        want.samples = 1024;
        want.callback = &PlaybackClock::Feed;
        want.userdata = this;
        SDL_AudioSpec have{};
        // The last argument, 0, allows no change of format: SDL converts if the device differs, so
        // rate_ and channels_ stay right for what Fill delivers.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            // A machine without a sound device still shows the pictures,
            // timed by the clock.
            std::fprintf(stderr, "slide-render: no sound (%s): playing the video alone\n", SDL_GetError());
            // A null audio_ switches every other method to the real-time branch.
            audio_ = nullptr;
        }
    }

    double Position()
    {
        if (audio_ == nullptr) {
            const double running = paused_ ? 0.0 : (SDL_GetTicks64() - startTicks_) / 1000.0;
            return std::min(base_ + running, length_);
        }
        // For example, after a seek to 5 s, 24000 delivered samples per channel at 48000 Hz give
        // 5.5 s.
        return std::min(base_ + static_cast<double>(delivered_.load()) / rate_, length_);
    }

    bool Paused() const { return paused_; }
    bool AtEnd() { return Position() >= length_; }

    void Pause(bool pause)
    {
        if (pause == paused_)
            return;
        if (audio_ == nullptr) {
            // Position() must be read before paused_ changes. On pausing it adds the time run so
            // far to the base; on resuming it still returns the base alone, and the ticks start
            // afresh. Started at tick 1000 and paused at 4000, the clock holds 3 s, however long
            // the pause lasts.
            base_ = Position();
            startTicks_ = SDL_GetTicks64();
        } else {
            // A paused device asks for no samples, so delivered_ and with it the position stand
            // still.
            SDL_PauseAudioDevice(device_, pause ? 1 : 0);
        }
        paused_ = pause;
    }

    // Moves the audio with the library's seek; the clock starts again from
    // t.
    void Seek(double t)
    {
        if (audio_ == nullptr) {
            base_ = t;
            startTicks_ = SDL_GetTicks64();
            return;
        }
        // The lock keeps Fill out until the slide, the base and the count all belong to the new
        // position. Without it, a callback could read the slide during its seek or add old samples
        // to the new count.
        SDL_LockAudioDevice(device_);
        SDSeek(audio_, t);
        base_ = t;
        delivered_ = 0;
        // Sound can follow again after a seek back from the end.
        exhausted_ = false;
        SDL_UnlockAudioDevice(device_);
    }

private:
    static void SDLCALL Feed(void* user, Uint8* stream, int bytes)
    {
        // The device asks in bytes, and a sample has two.
        static_cast<PlaybackClock*>(user)->Fill(reinterpret_cast<std::int16_t*>(stream), bytes / 2);
    }

    // Runs on SDL's audio thread. count covers all channels together, and the slide may return
    // fewer samples than asked, so it is called until the buffer is full or it has no more.
    void Fill(std::int16_t* samples, int count)
    {
        int n = 0;
        while (!exhausted_ && n < count) {
            const std::int32_t got = SDGetNextSamples(audio_, samples + n, count - n);
            if (got <= 0)
                exhausted_ = true;
            else
                n += got;
        }
        std::fill(samples + n, samples + count, std::int16_t{0});
        // The silence counts too. Dividing by the channels gives time steps: 2048 stereo samples
        // are 1024.
        delivered_ += count / channels_;
    }

    SDAudioDecoder* audio_;
    double length_;
    SDL_AudioDeviceID device_ = 0;
    int rate_ = 1;
    int channels_ = 1;
    // The position at the last seek, or without audio also at the last pause or resume; the time
    // since then is added to it.
    double base_ = 0.0;
    // Atomic because the audio thread adds to it while Position() reads it without the lock.
    std::atomic<std::int64_t> delivered_{0};
    bool exhausted_ = false;   // the slide returned 0: silence from here
    bool paused_ = true;
    Uint64 startTicks_ = 0;
};

// One word of a --play-script.
struct ScriptStep {
    enum Kind { Key, Wait, Until, Shot, Quit } kind = Key;
    SDL_Keycode key = 0;
    double until = 0.0;     // Wait; infinity for "end"
    std::string file;       // Until, Shot
    std::string word;       // as written
};

// Words are separated by white space, so a file name in a script cannot contain any. An empty
// script gives no steps and is valid. The whole script is checked before any of it runs.
bool ParseScript(const std::string& script, std::vector<ScriptStep>& steps, std::string& error)
{
    std::istringstream words(script);
    for (std::string word; words >> word;) {
        ScriptStep step;
        if (word == "space" || word == "left" || word == "right" || word == "escape" || word == "q") {
            step.key = word == "space" ? SDLK_SPACE
                       : word == "left" ? SDLK_LEFT
                       : word == "right" ? SDLK_RIGHT
                       : word == "q" ? SDLK_q
                                     : SDLK_ESCAPE;
        } else if (word == "quit") {
            step.kind = ScriptStep::Quit;
        } else if (word.rfind("wait:", 0) == 0) {
            step.kind = ScriptStep::Wait;
            const std::string value = word.substr(5);
            char* end = nullptr;
            step.until = value == "end" ? HUGE_VAL : std::strtod(value.c_str(), &end);
            // strtod accepts an empty text without complaint, hence the separate test. The negated
            // comparison refuses NaN as well as negative numbers. For "end" the pointer is never
            // set, so that case is tested first.
            if (value != "end" && (value.empty() || *end != '\0' || !(step.until >= 0.0))) {
                error = "script word '" + word + "': expected wait:SECONDS or wait:end";
                return false;
            }
        } else if (word.rfind("shot:", 0) == 0 && word.size() > 5) {
            step.kind = ScriptStep::Shot;
            step.file = word.substr(5);
        } else if (word.rfind("until:", 0) == 0 && word.size() > 6) {
            step.kind = ScriptStep::Until;
            step.file = word.substr(6);
        } else {
            error = "script word '" + word +
                    "' is not space, left, right, escape, q, wait:T, until:FILE, shot:FILE or quit";
            return false;
        }
        step.word = word;
        steps.push_back(step);
    }
    return true;
}

// Owns the window and its textures and borrows the slides, which must outlive it. Without video
// the sizes stay 0 and the window holds just the status bar, 320 by 28.
class Player {
public:
    // audio may be null (no sound) while the timeline has audio: length
    // is the whole timeline's.
    Player(SDVideoDecoder* video, SDAudioDecoder* audio, double length, std::vector<ScriptStep> script)
        : video_(video != nullptr ? AsVideoDecoder(video) : nullptr), length_(length), clock_(audio, length_),
          script_(std::move(script)), text_(kStatusFont)
    {
        if (video_ != nullptr) {
            const VideoInfo* info = video_->GetVideoInfo();
            width_ = info->Width;
            height_ = info->Height;
            rate_ = info->FrameRate;
            total_ = info->TotalFrames;
        }
    }

    ~Player()
    {
        // Textures belong to their renderer and the renderer to its window, so they go in that
        // order. Null checks let this also clean up after an Open that failed halfway.
        if (picture_ != nullptr)
            SDL_DestroyTexture(picture_);
        if (status_ != nullptr)
            SDL_DestroyTexture(status_);
        if (renderer_ != nullptr)
            SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr)
            SDL_DestroyWindow(window_);
    }

    bool Open(const std::string& title, std::string& error)
    {
        const int windowWidth = std::max(width_, kMinWidth);
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth,
                                   height_ + kStatusHeight, 0);
        renderer_ = window_ != nullptr ? SDL_CreateRenderer(window_, -1, 0) : nullptr;
        if (renderer_ == nullptr) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        SDL_RenderSetLogicalSize(renderer_, windowWidth, height_ + kStatusHeight);
        status_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, windowWidth,
                                    kStatusHeight);
        if (video_ != nullptr) {
            // IYUV has the plane layout of the converter's YUV420P picture, so Upload passes the
            // planes on unchanged.
            picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, width_,
                                         height_);
            converter_ = std::make_unique<PictureConverter>(width_, height_);
        }
        if (status_ == nullptr || (video_ != nullptr && (picture_ == nullptr || !converter_->Ok()))) {
            error = std::string("cannot make the window's pictures: ") + SDL_GetError();
            return false;
        }
        statusWidth_ = windowWidth;
        // Opened last, so no sound device is taken when the window fails. It stays paused until
        // Run.
        clock_.Open();
        return true;
    }

    bool Run(std::string& error)
    {
        // The first picture is on screen before the clock starts.
        if (video_ != nullptr)
            ShowSeek(0.0);
        Draw(nullptr);
        clock_.Pause(false);
        for (;;) {
            SDL_Event event;
            // Waiting up to 5 ms for an event keeps the loop from spinning while the position is
            // still checked often enough for each frame.
            bool any = SDL_WaitEventTimeout(&event, 5) != 0;
            while (any) {
                if (event.type == SDL_QUIT)
                    return true;
                if (event.type == SDL_KEYDOWN && !HandleKey(event.key.keysym.sym))
                    return true;
                any = SDL_PollEvent(&event) != 0;
            }
            // Pausing at the end stops the clock and makes the status bar say so; the window stays
            // open for a seek back.
            if (clock_.AtEnd() && !clock_.Paused())
                clock_.Pause(true);
            if (video_ != nullptr)
                Follow(clock_.Position());
            // The script comes after the events and the video step, so a shot shows the effect of
            // the keys before it and the picture of the current position.
            const ScriptStep* step = nullptr;
            if (!NextStep(step, error))
                return false;
            if (step != nullptr && step->kind == ScriptStep::Quit)
                return true;
            // Draw fails only when it writes a shot, so step is not null in the error message.
            if (!Draw(step != nullptr && step->kind == ScriptStep::Shot ? step : nullptr)) {
                error = "cannot write " + step->file;
                return false;
            }
            if (step != nullptr && step->kind == ScriptStep::Key) {
                // A script key goes through the event queue like a pressed one and is handled at
                // the start of the next turn, before the next word is taken.
                SDL_Event key{};
                key.type = SDL_KEYDOWN;
                key.key.keysym.sym = step->key;
                SDL_PushEvent(&key);
            }
        }
    }

private:
    // The script's next word to run, once the one before has had its
    // effect: null when there is none, or while a wait or an until is not
    // over. False, with error set, for a wait that cannot end because
    // playback is paused before it.
    bool NextStep(const ScriptStep*& step, std::string& error)
    {
        step = nullptr;
        while (next_ < script_.size()) {
            const ScriptStep& s = script_[next_];
            // A wait names a position in the timeline, not a duration: wait:3 at 5 s is over at
            // once. Reaching the end finishes any wait, which is how the infinite wait:end
            // finishes and why wait:90 cannot hang on a 60 s timeline.
            if (s.kind == ScriptStep::Wait && clock_.Position() + 1e-9 < s.until && !clock_.AtEnd()) {
                if (clock_.Paused()) {
                    error = "script word '" + s.word + "': playback is paused and would never get there";
                    return false;
                }
                return true;
            }
            std::error_code ec;
            // The error code form does not throw; a failed check counts as a file not there yet,
            // and the next turn looks again. An until also works while paused.
            if (s.kind == ScriptStep::Until && !std::filesystem::exists(std::filesystem::u8path(s.file), ec))
                return true;
            ++next_;
            if (s.kind == ScriptStep::Wait || s.kind == ScriptStep::Until)
                continue;
            // The pointer stays valid after the return because script_ does not change once the
            // player is built.
            step = &s;
            return true;
        }
        return true;
    }

    // False to quit.
    bool HandleKey(SDL_Keycode key)
    {
        switch (key) {
        case SDLK_ESCAPE:
        case SDLK_q:
            return false;
        case SDLK_SPACE:
            // Space toggles, except at the end: there it asks for a pause that already holds, so
            // nothing happens until a seek back.
            clock_.Pause(!clock_.Paused() ? true : clock_.AtEnd());
            break;
        case SDLK_LEFT:
        case SDLK_RIGHT: {
            const double step = key == SDLK_LEFT ? -kSeekStep : kSeekStep;
            // At 3 s, left goes to 0, not to -2. The seek keeps the paused state, so a paused
            // player shows the new picture and stays paused.
            const double target = std::clamp(clock_.Position() + step, 0.0, length_);
            clock_.Seek(target);
            if (video_ != nullptr)
                ShowSeek(target);
            break;
        }
        default:
            break;
        }
        return true;
    }

    // The frame at t through the slide's own seek, as --frame shows it.
    void ShowSeek(double t)
    {
        // shown_ follows the time the seek really reached, not the one asked for, so Follow steps
        // on from the right frame. This is also how shown_ can go backwards.
        const double reached = video_->SeekTime(t, 1);
        shown_ = static_cast<std::int64_t>(std::floor(reached * rate_ + 0.5));
        Upload();
    }

    // Steps the video to the frame of position t, or seeks when that is
    // behind or far ahead.
    void Follow(double t)
    {
        // The small addition keeps a product just under a whole number from losing a frame. When
        // the sound is longer than the video, the last frame stays up.
        const std::int64_t wanted = std::min<std::int64_t>(static_cast<std::int64_t>(t * rate_ + 1e-9), total_ - 1);
        // A position at or before the shown frame needs no work here; keys that go back have
        // already called ShowSeek.
        if (wanted <= shown_)
            return;
        // From frame 100, frame 108 is reached by eight steps and frame 109 by a seek.
        if (wanted - shown_ > kMaxSteps) {
            ShowSeek(wanted / rate_);
            return;
        }
        // Frames passed on the way are decoded but not uploaded; only the last one reaches the
        // texture.
        while (shown_ < wanted) {
            const std::int32_t index = video_->NextFrame();
            if (index < 0)
                break;
            shown_ = index;
        }
        Upload();
    }

    void Upload()
    {
        fresh_ = true;
        // The converter reuses its picture, so it is copied into the texture at once. If
        // conversion fails, the texture keeps the previous picture.
        const AVFrame* p = converter_->Convert(video_->GetFrame());
        if (p != nullptr)
            SDL_UpdateYUVTexture(picture_, nullptr, p->data[0], p->linesize[0], p->data[1], p->linesize[1],
                                 p->data[2], p->linesize[2]);
    }

    std::string StatusText()
    {
        return Clock(clock_.Position()) + " / " + Clock(length_) + (clock_.Paused() ? "   paused" : "");
    }

    // Draws the window; with a shot step, also writes what it shows.
    bool Draw(const ScriptStep* shot)
    {
        const std::string status = StatusText();
        // Nothing is redrawn while neither picture nor text has changed, as during a pause. A shot
        // always draws, since it reads the result back.
        if (shot == nullptr && !fresh_ && status == statusText_)
            return true;
        fresh_ = false;
        if (status != statusText_) {
            Canvas canvas(statusWidth_, kStatusHeight, Rgb{24, 24, 24});
            text_.Draw(canvas, 8, 5, status, Rgb{235, 235, 235});
            SDL_UpdateTexture(status_, nullptr, canvas.Row(0), canvas.Stride());
            statusText_ = status;
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (picture_ != nullptr) {
            // A video narrower than the window is centred: 160 pixels in 320 start at 80.
            const SDL_Rect where{(statusWidth_ - width_) / 2, 0, width_, height_};
            SDL_RenderCopy(renderer_, picture_, nullptr, &where);
        }
        const SDL_Rect bar{0, height_, statusWidth_, kStatusHeight};
        SDL_RenderCopy(renderer_, status_, nullptr, &bar);
        bool ok = true;
        // The pixels must be read before SDL_RenderPresent, after which the back buffer's content
        // is undefined.
        if (shot != nullptr)
            ok = WriteShot(shot->file);
        SDL_RenderPresent(renderer_);
        return ok;
    }

    bool WriteShot(const std::string& file)
    {
        // The canvas has the window's size, so a shot holds the picture and the status bar
        // together.
        Canvas canvas(statusWidth_, height_ + kStatusHeight, Rgb{});
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, canvas.Row(0), canvas.Stride()) != 0)
            return false;
        std::string error;
        std::fprintf(stderr, "slide-render: %s shows %.3f s\n", file.c_str(), clock_.Position());
        return WritePng(std::filesystem::u8path(file), canvas, error);
    }

    VideoDecoder* video_;
    // clock_ is built from length_, so length_ must stay declared before it.
    double length_;
    PlaybackClock clock_;
    std::vector<ScriptStep> script_;
    std::size_t next_ = 0;
    TextPainter text_;
    int width_ = 0;
    int height_ = 0;
    int statusWidth_ = 0;
    double rate_ = 1.0;
    std::int64_t total_ = 0;
    // -1 means no frame yet, so even frame 0 counts as new.
    std::int64_t shown_ = -1;
    std::unique_ptr<PictureConverter> converter_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;
    SDL_Texture* status_ = nullptr;
    std::string statusText_;
    bool fresh_ = false;   // a new picture waits to be drawn
};

} // namespace

bool PlaySlides(const Slides& slides, const std::string& title, const std::string& script, std::string& error)
{
    std::vector<ScriptStep> steps;
    // Parsed before SDL starts, so a mistake in the script is reported without opening a window.
    if (!ParseScript(script, steps, error))
        return false;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot start SDL: ") + SDL_GetError();
        return false;
    }
    SDAudioDecoder* audio = slides.audio.get();
    // Audio is started apart from video, so that its failure costs only the sound. The length
    // below still counts the audio slide.
    if (audio != nullptr && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "slide-render: no sound (%s): playing the video alone\n", SDL_GetError());
        audio = nullptr;
    }
    // The inner block destroys the player, and with it the window and the audio device, before
    // SDL_Quit.
    bool ok = false;
    {
        Player player(slides.video.get(), audio, std::max(AudioSeconds(slides.audio.get()),
                                                          VideoSeconds(slides.video.get())),
                      std::move(steps));
        ok = player.Open(title, error) && player.Run(error);
    }
    SDL_Quit();
    return ok;
}

} // namespace render
