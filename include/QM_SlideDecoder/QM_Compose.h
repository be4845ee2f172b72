/*
 * QM_Compose: a composition of video and audio tracks above the slides:
 * clips placed as slide sources are, transitions between two clips of a
 * track, fades, one output picture per frame and one mixed audio stream.
 *
 * It is plain C (C99 or later) and C++ and depends on the slide library's
 * public header only. The library reads its media through slides
 * (SDVideoCreate, SDAudioCreate and their tables), exactly as a host does;
 * every frame of a clip is the frame that a slide holding that clip alone
 * shows there.
 *
 * Lifetime in one paragraph: a host creates a composition (CMCreate) with
 * its output format, adds tracks (CMAddTrack), clips (CMAddClip), titles
 * (CMAddTitle) and transitions (CMAddTransition), then reads frames (CMReadVideoFrame) and
 * samples (CMReadAudio, CMSeekAudio). The first read or seek of either
 * kind fixes the composition: it builds the slides, and adding is refused
 * from then on (CM_ERROR_FIXED). Should a slide refuse a file then (one
 * that changed since it was added), that read and every later one answer
 * CM_ERROR_SOURCE (or CM_ERROR_NO_MEMORY). The host owns the
 * composition until it passes it to CMDestroy. Frames the library hands out
 * stay owned by the composition.
 *
 * Threads: one composition must not be used from two threads at the same
 * time; distinct compositions are independent. The slides it holds decode
 * ahead on threads of their own (see SD_CONTROL_READ_AHEAD), invisibly.
 *
 * Errors: nothing throws across this boundary. Every function answers a
 * value: CM_OK (0) or an index or count of 0 or more on success, one of the
 * negative CM_ERROR_* codes below on failure. Slides log what they find
 * about their sources through the log library (QM_Log); this library adds
 * no log lines of its own.
 */
#ifndef QM_COMPOSE_H
#define QM_COMPOSE_H

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CM_CALL SD_CALL
#define CM_API SD_API

/* Results. Success is CM_OK or a non-negative index or count. */
#define CM_OK 0
#define CM_ERROR_ARGUMENT (-1)  /* a null pointer, or a value outside its range */
#define CM_ERROR_NO_MEMORY (-2) /* an allocation failed; nothing changed */
#define CM_ERROR_SOURCE (-3)    /* the slide refused the file (see the log) */
#define CM_ERROR_FIXED (-4)     /* the first read fixed the composition */
#define CM_ERROR_TRACK (-5)     /* no such track, or a track of the other kind */
#define CM_ERROR_CLIP (-6)      /* no such clip on the track */
#define CM_ERROR_TRANSITION (-7) /* the transition does not fit its two clips */
#define CM_ERROR_READ (-8)      /* a slide gave no frame where a clip is shown */
#define CM_ERROR_UNSUPPORTED (-9) /* this build of the library cannot do what was asked */

/* The output of a composition. 32 bytes. Every field but MonoLevel must be given. */
typedef struct CMOutputFormat {
    int32_t Width;      /* picture size, 1 or more */
    int32_t Height;
    double FrameRate;   /* frames per second, 0.001 or more */
    int32_t SampleRate; /* sample frames per second, 1 or more */
    int32_t Channels;   /* 1 or 2, interleaved */
    int32_t MonoLevel;  /* CM_MONO_* below: where a mono file sounds in stereo output */
    int32_t Reserved;   /* pass 0 */
} CMOutputFormat;

/* The level of a mono file's sound on both channels of stereo output
 * (CMOutputFormat.MonoLevel), as the audio slide spreads it. */
#define CM_MONO_0DB 0       /* each channel as the mono signal: louder in the middle than at a side */
#define CM_MONO_MINUS_3DB 1 /* each channel at 1/sqrt(2): as loud as a stereo file panned fully */

/* Track kinds (CMAddTrack). */
#define CM_TRACK_VIDEO 1
#define CM_TRACK_AUDIO 2
#define CM_TRACK_TITLE 3 /* a track of text clips (CMAddTitle), drawn in track order like a video track */

/* One clip on a track. 56 bytes. The first four fields mean what they mean
 * in VideoSourceParams and AudioSourceParams (seconds; a time within 1e-6
 * of 0 counts as not given; dEnd 0 = start + played span). */
typedef struct CMClipParams {
    double dStart;    /* start on the timeline; negative = 0 */
    double dEnd;      /* end on the timeline; 0 = start + played span */
    double dTrimFrom; /* start of the played span in the source */
    double dTrimTo;   /* end of the played span; 0 = end of source */
    double dFadeIn;   /* seconds from black (video) or silence (audio); 0 = none */
    double dFadeOut;  /* seconds to black or silence at the clip's end; 0 = none */
    int32_t Volum;    /* audio, and a video clip's sound: as AudioSourceParams.Volum, 100 = unchanged, 0 = silence */
    int32_t Flags;    /* CM_CLIP_* below, or 0 */
} CMClipParams;

/* A video clip whose file's sound plays with it (CMClipParams.Flags): the
 * file's audio placed and trimmed as the clip is, with the clip's fades,
 * mixed with the audio tracks; a video transition between two clips with
 * sound crossfades their sounds over the same time (equal power). */
#define CM_CLIP_WITH_SOUND 1

/* Transition kinds (CMTransitionParams.Kind). Video tracks take the first
 * six, audio tracks the two crossfades; CM_TRANSITION_LUMA is added with
 * CMAddLumaWipe, as it takes more than CMTransitionParams holds. */
#define CM_TRANSITION_DISSOLVE 1   /* each sample from the outgoing to the incoming clip */
#define CM_TRANSITION_DIP 2        /* through a colour (Colour) and out of it */
#define CM_TRANSITION_WIPE_LEFT 3  /* the incoming clip enters from the right, edge moving left */
#define CM_TRANSITION_WIPE_RIGHT 4 /* enters from the left, edge moving right */
#define CM_TRANSITION_WIPE_UP 5    /* enters from the bottom, edge moving up */
#define CM_TRANSITION_WIPE_DOWN 6  /* enters from the top, edge moving down */
#define CM_TRANSITION_LUMA 7       /* soft-edged luma wipe (CMAddLumaWipe): each pixel changes when the
                                    * progress passes its matte value */
#define CM_CROSSFADE_LINEAR 16     /* gains k / n and (n - 1 - k) / n */
#define CM_CROSSFADE_EQUAL_POWER 17 /* gains sin(k / n * pi / 2) and sin((n - 1 - k) / n * pi / 2) */

/* A transition between two clips of one track. 16 bytes. */
typedef struct CMTransitionParams {
    int32_t Kind;      /* CM_TRANSITION_* or CM_CROSSFADE_* */
    uint32_t Colour;   /* CM_TRANSITION_DIP: 0x00YYUUVV, e.g. 0x00108080 for black */
    double dDuration;  /* seconds, from the incoming clip's start */
} CMTransitionParams;

/* The built-in mattes of a luma wipe (CMLumaWipeParams.Matte, for a NULL
 * matte path): the order in which the pixels change, first to last. */
#define CM_MATTE_LEFT_TO_RIGHT 0 /* by column */
#define CM_MATTE_TOP_TO_BOTTOM 1 /* by row */
#define CM_MATTE_DIAGONAL 2      /* top-left to bottom-right */
#define CM_MATTE_CIRCLE 3        /* from the centre out */
#define CM_MATTE_CLOCK 4         /* a hand sweeping clockwise from 12 o'clock */

/* A luma wipe between two clips of a video track (CMAddLumaWipe). 24 bytes. */
typedef struct CMLumaWipeParams {
    double dDuration;  /* seconds, from the incoming clip's start, as CMTransitionParams.dDuration */
    double dSoftness;  /* 0 (hard edge) to 1: the width of the edge's ramp, as a share of the matte's range */
    int32_t Matte;     /* CM_MATTE_*, used when the matte path is NULL */
    int32_t Invert;    /* 1: the matte's bright pixels change first, 0: its dark ones */
} CMLumaWipeParams;

/* Keyframed properties (CMKeyframe.Property). A property without
 * keyframes keeps its default; before its first keyframe it has the first
 * one's value, after its last the last one's. */
#define CM_PROPERTY_OPACITY 1 /* video or title track: Value[0], 0 (transparent) to 1 (opaque, the default) */
#define CM_PROPERTY_RECT 2    /* video or title track: where its picture is placed, Value = X, Y, width, height;
                               * the default is the whole frame */
#define CM_PROPERTY_CROP 3    /* video clip: the part of its picture (at the output size) shown over
                               * the whole frame, Value = X, Y, width, height; the default is all of it */
#define CM_PROPERTY_GAIN 4    /* audio track or clip: Value[0], a factor of 0 or more (1, the default,
                               * leaves the samples as they are); a track's and a clip's multiply */

/* How a value goes from one keyframe to the next (CMKeyframe.Easing). */
#define CM_EASE_LINEAR 0  /* in proportion to the time */
#define CM_EASE_IN_OUT 1  /* slow at both ends: 3t^2 - 2t^3 of the linear share t */

/* What the four values of a rectangle are in (CMKeyframe.Units). */
#define CM_UNITS_PIXELS 0   /* output pixels */
#define CM_UNITS_FRACTION 1 /* X and width in widths of the frame, Y and height in heights */

/* One keyframe of a property. 56 bytes. */
typedef struct CMKeyframe {
    double dTime;     /* seconds: from the clip's start for a clip's property, on the timeline for a track's */
    double Value[4];  /* what the property says of its value; unused values pass 0 */
    int32_t Property; /* CM_PROPERTY_* */
    int32_t Easing;   /* CM_EASE_*, from this keyframe to the next */
    int32_t Units;    /* CM_UNITS_*, for CM_PROPERTY_RECT and CM_PROPERTY_CROP */
    int32_t Reserved; /* pass 0 */
} CMKeyframe;

/* A loudness target for the whole mix (CMSetLoudness). 16 bytes. */
typedef struct CMLoudness {
    double dTarget;  /* integrated loudness (EBU R128), LUFS: -70 to 0, e.g. -23 or -16 */
    double dCeiling; /* true-peak ceiling, dBTP: -20 to 0, e.g. -1 */
} CMLoudness;

/* Ducking of one audio track under another (CMSetDucking). 32 bytes. */
typedef struct CMDucking {
    double dThreshold; /* dBFS, -100 to 0: the key track has signal in each 10 ms block whose RMS
                        * (over its channels) is above this, e.g. -45 */
    double dDepth;     /* dB the ducked track is lowered by while the key has signal, 0 to 100, e.g. 12 */
    double dAttack;    /* seconds, 0 to 10: it falls in a straight line over this before the signal */
    double dRelease;   /* seconds, 0 to 10: and rises back over this after it */
} CMDucking;

/* What a composition holds, as CMGetInfo fills it. 32 bytes. */
typedef struct CMInfo {
    int32_t TotalFrames;   /* the latest end of a video or title clip, in output frames */
    int32_t VideoTracks;
    int64_t TotalSamples;  /* the latest end of an audio clip or a video clip's sound, in sample frames */
    int32_t AudioTracks;
    int32_t Reserved;      /* 0 */
    int64_t Reserved2;     /* 0 */
} CMInfo;

/* How the lines of a title sit (CMTitleParams.Align): each line's
 * alignment within the block, and which side of the block X is. */
#define CM_ALIGN_LEFT 0
#define CM_ALIGN_CENTRE 1
#define CM_ALIGN_RIGHT 2

/* One title clip. 96 bytes. Colours are 0xAARRGGBB (sRGB, BT.601 on
 * output; AA 0xFF = opaque). Times are rounded to output frames as a
 * clip's are; the fades multiply the title's alpha as a video clip's fades
 * multiply its picture, and the track's opacity and rectangle apply to it
 * as to a video track's picture. The title is drawn once, the first time a
 * frame shows it, and kept while frames show it. */
typedef struct CMTitleParams {
    double dStart;         /* on the timeline, seconds, 0 or more */
    double dEnd;           /* seconds; must be after dStart */
    double dFadeIn;        /* seconds from transparent; 0 = none */
    double dFadeOut;       /* seconds to transparent at dEnd; 0 = none */
    double dSize;          /* font size: pixels per em, 1 or more */
    double X;              /* anchor point, fractions of the frame's width ... */
    double Y;              /* ... and height: where the block's aligned side (Align) and its vertical centre lie */
    double dOutline;       /* outline width, pixels; 0 = none */
    double dShadowX;       /* shadow offset, pixels (right, down); both 0 = no shadow */
    double dShadowY;
    uint32_t Colour;       /* fill */
    uint32_t OutlineColour;
    uint32_t ShadowColour;
    int32_t Align;         /* CM_ALIGN_* */
} CMTitleParams;

typedef struct CMComposition CMComposition;

/* Creates an empty composition with the given output format (copied) and
 * stores it in *composition. Returns CM_OK, CM_ERROR_ARGUMENT (a null
 * pointer, or a field outside its range; *composition is then null) or
 * CM_ERROR_NO_MEMORY. */
CM_API int32_t CM_CALL CMCreate(const CMOutputFormat* format, CMComposition** composition);

/* Destroys the composition with its slides and frames. Null does nothing.
 * The pointer and every frame it handed out are invalid afterwards. */
CM_API void CM_CALL CMDestroy(CMComposition* composition);

/* Adds a track of the given kind. A video or title track is drawn over
 * the video and title tracks added before it; audio tracks are summed. Returns the track's
 * index (all tracks of both kinds counted in the order added, from 0), or
 * CM_ERROR_ARGUMENT (null, unknown kind), CM_ERROR_FIXED,
 * CM_ERROR_NO_MEMORY. */
CM_API int32_t CM_CALL CMAddTrack(CMComposition* composition, int32_t kind);

/* Adds a clip of the file at path (copied) to a track of either kind;
 * track is the index CMAddTrack gave. The file is
 * described through a slide at once, so a file the slide refuses is
 * refused here (CM_ERROR_SOURCE; the slide logs why). Returns the clip's
 * index on its track (in the order added, from 0), or CM_ERROR_ARGUMENT
 * (a null pointer, a negative fade, fades longer together than the clip,
 * an unknown flag, CM_CLIP_WITH_SOUND on an audio track), CM_ERROR_TRACK,
 * CM_ERROR_FIXED, CM_ERROR_NO_MEMORY. With CM_CLIP_WITH_SOUND, a file
 * without sound the audio slide takes is refused too (CM_ERROR_SOURCE).
 *
 * Where clips of a track overlap without a transition, a video track shows
 * the one that starts last (of equal starts, the one added last), as a
 * slide does; an audio track mixes them. */
CM_API int32_t CM_CALL CMAddClip(CMComposition* composition, int32_t track, const SDChar16* path,
                                 const CMClipParams* params);

/* Adds a transition from clip `from` to clip `to` of one track. It starts
 * at the start of `to` and lasts params->dDuration (at least one frame or
 * sample frame once rounded); `to` starts after `from` does, and `from`
 * covers the whole transition. After it, `from` is no longer shown or
 * heard, however long it lasts. A clip takes at most one transition in and
 * one out. Returns CM_OK, or CM_ERROR_ARGUMENT (null, a kind not of this
 * track's kind), CM_ERROR_TRACK, CM_ERROR_CLIP, CM_ERROR_TRANSITION (the
 * clips do not overlap as said, or a clip has its transition already),
 * CM_ERROR_FIXED. */
CM_API int32_t CM_CALL CMAddTransition(CMComposition* composition, int32_t track, int32_t from,
                                       int32_t to, const CMTransitionParams* params);

/* Adds a title clip to a title track: text (UTF-16, NUL-terminated, copied;
 * lines separated by '\n') laid out with bidirectional reordering and
 * shaping, so right-to-left and complex scripts read as written, in the
 * font of the file at `font` (a path, copied), or in the library's default
 * font for NULL. The font is read here, so a font that cannot be read is
 * refused here. Returns the clip's index on its track (in the order added,
 * from 0), or CM_ERROR_ARGUMENT (a null pointer, a value outside its range,
 * fades longer together than the clip, an unknown alignment),
 * CM_ERROR_TRACK (no such track, or not a title track), CM_ERROR_SOURCE
 * (the font cannot be read), CM_ERROR_FIXED, CM_ERROR_NO_MEMORY, or
 * CM_ERROR_UNSUPPORTED (a build without text layout). */
CM_API int32_t CM_CALL CMAddTitle(CMComposition* composition, int32_t track, const SDChar16* text,
                                  const SDChar16* font, const CMTitleParams* params);

/* Adds a luma wipe from clip `from` to clip `to` of a video track, placed
 * as CMAddTransition places a transition, under the same rules. matte: the
 * path (copied) of a picture file whose luma, as a video slide of the
 * output size shows it (black 0 to white 1), is each pixel's matte value;
 * NULL for the built-in params->Matte. At step k of a wipe of n frames,
 * with P = k / n and s = params->dSoftness, a pixel of matte value m
 * (Invert: 1 - m) shows the share t = clamp((P * (1 + s) - m) / s, 0, 1)
 * of the incoming clip, each plane at its own size (the chroma planes'
 * matte at half the luma's); s = 0 is a hard edge, a pixel changing on
 * the first step whose P passes its value. The file is read here, and
 * again when the composition is fixed; every matte is made once.
 * Returns CM_OK, or CM_ERROR_ARGUMENT (null params, a softness outside 0
 * to 1, an unknown matte, an Invert other than 0 or 1, an audio track),
 * CM_ERROR_TRACK, CM_ERROR_CLIP, CM_ERROR_TRANSITION, CM_ERROR_FIXED,
 * CM_ERROR_SOURCE (no slide shows the matte file), CM_ERROR_NO_MEMORY. */
CM_API int32_t CM_CALL CMAddLumaWipe(CMComposition* composition, int32_t track, int32_t from, int32_t to,
                                     const CMLumaWipeParams* params, const SDChar16* matte);

/* Adds a keyframe to a property of clip `clip` of a track, or of the track
 * itself when clip is -1. Times are rounded to the output frame or sample
 * frame they land on; a keyframe on the same one as an earlier keyframe of
 * the property replaces it. Returns CM_OK, or CM_ERROR_ARGUMENT (null, an
 * unknown property or easing, a property not of this track's kind or not
 * of a track or clip as given, a negative or non-finite time, a value
 * outside its range: an opacity outside 0 to 1, a rectangle of no width or
 * height, a negative gain), CM_ERROR_TRACK, CM_ERROR_CLIP, CM_ERROR_FIXED,
 * CM_ERROR_NO_MEMORY.
 *
 * A video track with a rectangle or an opacity other than the whole frame
 * at 1 lets the tracks under it show through: its picture (its clips with
 * their crops, fades and transitions) is scaled into the rectangle
 * (bilinear, on each plane) and laid over them with its opacity. */
CM_API int32_t CM_CALL CMAddKeyframe(CMComposition* composition, int32_t track, int32_t clip,
                                     const CMKeyframe* keyframe);

/* Brings the whole mix to an integrated loudness, with a limiter so that
 * its true peak stays below the ceiling; a later call replaces an earlier
 * one. The first CMReadAudio or CMSeekAudio makes a first pass over the
 * whole mix (every audio slide read from start to end, nothing kept but a
 * number per 10 ms) to measure it; from then on every sample frame is the
 * mix times one gain (target minus measured loudness) and the limiter's,
 * which falls in a straight line over 5 ms before a block that would pass
 * the ceiling, holds through it and recovers over 50 ms after it, so a read
 * after any seek gives what a continuous read gives. A mix silent
 * throughout keeps its level. Where the limiter lowers much of the mix, its
 * loudness ends below the target. Returns CM_OK, CM_ERROR_ARGUMENT (null, a
 * value outside its range), CM_ERROR_FIXED, or CM_ERROR_UNSUPPORTED (a
 * build without the loudness measure). */
CM_API int32_t CM_CALL CMSetLoudness(CMComposition* composition, const CMLoudness* loudness);

/* Lowers audio track `track` while audio track `key` has signal; a later
 * call for the same track replaces an earlier one. Like a loudness target,
 * the first CMReadAudio or CMSeekAudio makes a first pass, over the key
 * track alone, keeping one mark per 10 ms; the fall begins dAttack before
 * the key's signal (looking ahead), so a read after any seek gives what a
 * continuous read gives. The gain multiplies the track's other gains, and
 * a loudness target measures the mix so ducked. Returns CM_OK, or
 * CM_ERROR_ARGUMENT (null, a value outside its range, a track ducked under
 * itself), CM_ERROR_TRACK (no such track, or not an audio track),
 * CM_ERROR_FIXED. */
CM_API int32_t CM_CALL CMSetDucking(CMComposition* composition, int32_t track, int32_t key,
                                    const CMDucking* ducking);

/* Fills *info. Returns CM_OK or CM_ERROR_ARGUMENT (a null pointer). */
CM_API int32_t CM_CALL CMGetInfo(const CMComposition* composition, CMInfo* info);

/* Renders output frame `frame` (0 to TotalFrames - 1) and stores it in
 * *picture: a SDBitmapInfoHeader followed at once by YV12 pixels of the
 * output size. Each video track shows at that frame the clip it covers
 * with its crop and fades, or the transition between two, and each title
 * track the titles that cover it; the tracks are laid one over the other
 * from the first added, each in its rectangle with its opacity (see
 * CMAddKeyframe), over black. Tracks under a video track that covers the
 * whole frame opaquely are not read. Reading frame + 1 after
 * frame steps the slides; any other frame seeks them, with the same
 * pixels. Owned by the composition and
 * valid until the next CMReadVideoFrame or CMDestroy. Returns `frame`, or
 * CM_ERROR_ARGUMENT (a null pointer, a frame outside the range; *picture
 * is then null), CM_ERROR_READ, CM_ERROR_NO_MEMORY. Fixes the composition. */
CM_API int32_t CM_CALL CMReadVideoFrame(CMComposition* composition, int32_t frame,
                                        const SDBitmapInfoHeader** picture);

/* Moves the audio read position to sample frame `position` (0 to
 * TotalSamples). Returns CM_OK or CM_ERROR_ARGUMENT. Reading on from there
 * gives what a continuous read gives. Fixes the composition. */
CM_API int32_t CM_CALL CMSeekAudio(CMComposition* composition, int64_t position);

/* Writes up to `frames` sample frames (16-bit, Channels interleaved: frames
 * x Channels values) from the read position into buffer, advances the
 * position and returns how many were written: fewer only at the end of the
 * composition, 0 there. The tracks are summed, brought to the loudness
 * target if one was set, and truncated and clamped to 16 bits once.
 * Returns CM_ERROR_ARGUMENT for a null pointer or a negative count,
 * CM_ERROR_NO_MEMORY (which the first pass of a loudness target answers
 * too when its measure fails). Fixes the composition. */
CM_API int32_t CM_CALL CMReadAudio(CMComposition* composition, int16_t* buffer, int32_t frames);

#ifdef __cplusplus
#  define CM_STATIC_ASSERT(c, m) static_assert(c, m)
#elif defined(__GNUC__)
#  define CM_STATIC_ASSERT(c, m) __extension__ _Static_assert(c, m)
#else
#  define CM_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
CM_STATIC_ASSERT(sizeof(CMOutputFormat) == 32, "CMOutputFormat size");
CM_STATIC_ASSERT(sizeof(CMClipParams) == 56, "CMClipParams size");
CM_STATIC_ASSERT(sizeof(CMTransitionParams) == 16, "CMTransitionParams size");
CM_STATIC_ASSERT(sizeof(CMKeyframe) == 56, "CMKeyframe size");
CM_STATIC_ASSERT(sizeof(CMLumaWipeParams) == 24, "CMLumaWipeParams size");
CM_STATIC_ASSERT(sizeof(CMLoudness) == 16, "CMLoudness size");
CM_STATIC_ASSERT(sizeof(CMDucking) == 32, "CMDucking size");
CM_STATIC_ASSERT(sizeof(CMInfo) == 32, "CMInfo size");
CM_STATIC_ASSERT(sizeof(CMTitleParams) == 96, "CMTitleParams size");
#undef CM_STATIC_ASSERT

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QM_COMPOSE_H */
