#!/bin/sh
# Writes the fuzzers' seed inputs into $1/<fuzzer>/: for the media fuzzer,
# tiny files of each container and codec the tests use (Debian's ffmpeg
# tool), each behind a header that chooses the timeline, its format and the
# processing settings, some with a small PNG or JPEG overlay image; for the
# API-sequence fuzzer, a few short byte strings; for the timeline fuzzer, a
# few timeline files.
set -eu
out="$1"
media="$out/qm_fuzz_media"
api="$out/qm_fuzz_api_sequence"
timeline="$out/qm_fuzz_timeline"
mkdir -p "$media" "$api" "$timeline"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# The media fuzzer's header: the mode byte, 17 bytes of video settings (see
# VideoSettings in MediaFuzzer.cpp) and the overlay's length.
plain='\040\030\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
# 64x48 at 25 fps, fit inside, bicubic, crop [2 2 30 22], brightness 20,
# contrast -30, saturation 40, sepia, both flips, the image at 70 % inside.
busy='\100\060\031\002\004\002\002\036\026\024\342\050\003\004\001\106\001'
# 48x48, fill and crop, lanczos, no crop, brightness -40, saturation -100,
# blur, horizontal flip, a JPEG image over the whole frame at 50 %.
fill='\060\060\000\003\005\000\000\000\000\330\000\234\005\002\202\062\000'
# 16x40 stretched, fast bilinear, sharpen, negative crop, the image partly
# outside the frame.
odd='\020\050\000\001\002\370\370\100\100\000\144\000\006\003\001\144\002'
# The refusals: the source's size, an unknown fit mode and quality, an
# inverted crop, colour settings beyond 100, an unknown filter and flip, an
# unknown overlay mode with an opacity of -1 and a huge rectangle.
refuse='\000\000\000\004\006\036\024\002\002\177\200\177\007\005\002\377\003'
# An image overlay with no image (or not an image), a crop outside the frame,
# the rectangle partly outside.
noimage='\040\030\000\001\001\200\200\200\200\000\000\000\000\000\001\062\002'
# The same without an image path at all.
unnamed='\040\030\000\001\001\200\200\200\200\000\000\000\000\000\001\062\202'
# 32x64 fit inside, bilinear, a crop outside the frame, greyscale, the image
# over the whole frame.
tall='\040\100\000\002\003\144\144\170\170\000\000\000\002\001\001\144\000'
# 96x24 fill and crop, negative, the image named .bmp (refused).
wide='\140\030\000\003\001\000\000\000\000\000\000\000\004\001\100\144\000'
# 1x96 from a 32x1 crop: a reshape libswscale's filters cannot make.
reshape='\001\140\000\000\005\000\000\040\001\000\000\000\000\000\000\000\000'

# seed <mode byte, octal> <settings> <overlay file or -> <media file> <name>
seed() {
  { printf "\\$1$2"
    if [ "$3" = - ]; then printf '\000\000'; else
      n=$(wc -c < "$tmp/$3")
      printf "\\$(printf %03o $((n % 256)))\\$(printf %03o $((n / 256)))"
      cat "$tmp/$3"
    fi
    cat "$tmp/$4"; } > "$media/$5"
}

tone='sine=frequency=440:sample_rate=8000:d=0.2'
ff -f lavfi -i "$tone" -c:a pcm_s16le -fflags +bitexact "$tmp/tone.wav"
ff -f lavfi -i "$tone" -c:a libmp3lame -b:a 32k "$tmp/tone.mp3"
ff -f lavfi -i "$tone" -c:a flac "$tmp/tone.flac"
ff -f lavfi -i "sine=frequency=440:sample_rate=22050:d=0.2" -c:a aac -b:a 32k "$tmp/tone.m4a"
ff -f lavfi -i "sine=frequency=440:sample_rate=22050:d=0.2" -c:a libvorbis "$tmp/tone.ogg"
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:d=0.2" -c:a libopus -b:a 24k "$tmp/tone.webm"
for f in tone.wav tone.mp3 tone.flac tone.m4a tone.ogg tone.webm; do
  seed 000 "$plain" - "$f" "000-$f"
  seed 006 "$plain" - "$f" "006-$f"
done

frames='testsrc=size=32x24:rate=25:duration=0.4'
ff -f lavfi -i "$frames" -c:v libx264 -g 4 -bf 1 -pix_fmt yuv420p "$tmp/frames.mp4"
ff -f lavfi -i "$frames" -c:v libx264 -g 4 -pix_fmt yuv420p "$tmp/frames.mkv"
ff -f lavfi -i "$frames" -c:v libvpx -b:v 100k -g 4 "$tmp/frames.webm"
ff -f lavfi -i "$frames" -c:v mpeg4 -q:v 5 -g 4 "$tmp/frames.avi"
ff -f lavfi -i "$frames" -c:v libx264 -g 4 -bf 0 -pix_fmt yuv420p -f h264 "$tmp/frames.h264"
ff -f lavfi -i "color=c=red@0.5:s=16x12,format=rgba" -frames:v 1 "$tmp/logo.png"
ff -f lavfi -i "color=c=blue:s=16x12" -frames:v 1 "$tmp/logo.jpg"
for f in frames.mp4 frames.mkv frames.webm frames.avi frames.h264; do
  seed 001 "$plain" - "$f" "plain-$f"
  seed 001 "$busy" logo.png "$f" "busy-$f"
done
seed 001 "$fill" logo.jpg frames.mkv fill-frames.mkv
seed 001 "$refuse" - frames.mkv refuse-frames.mkv
seed 001 "$noimage" - frames.mkv noimage-frames.mkv
seed 001 "$noimage" tone.wav frames.mkv notimage-frames.mkv
seed 001 "$reshape" - frames.mp4 reshape-frames.mp4
seed 001 "$unnamed" - frames.mkv unnamed-frames.mkv
seed 001 "$tall" logo.png frames.mkv tall-frames.mkv
seed 001 "$wide" logo.png frames.mkv wide-frames.mkv
ff -f lavfi -i "color=c=green:s=20000x2" -frames:v 1 "$tmp/long-side.png"
seed 001 "$busy" long-side.png frames.mkv longside-frames.mkv
ff -f lavfi -i "color=c=yellow:s=16x12" -pix_fmt yuvj444p -frames:v 1 "$tmp/logo444.jpg"
seed 001 "$fill" logo444.jpg frames.mkv fill444-frames.mkv
# A PNG whose header claims 100000x100000 pixels.
printf '\211PNG\r\n\032\n\000\000\000\015IHDR\000\001\206\240\000\001\206\240\010\006\000\000\000\000\000\000\000' \
  > "$tmp/huge.png"
seed 001 "$busy" huge.png frames.mkv hugeimage-frames.mkv
seed 001 "$odd" logo.png frames.mp4 odd-frames.mp4

# Odd timestamps, as cameras, phones, broadcast captures and concatenations
# write them: frames lost, a rate change and a jump in MP4 and MOV,
# jittered times in Matroska, an MPEG-TS whose second half starts 50 s
# later (with audio), one whose clock wraps, chained Ogg streams (Vorbis at
# another rate and channel count, Opus after Vorbis, Opus twice).
ff -f lavfi -i "$frames" -vf "setpts='(N+floor(N/3))/25/TB'" -fps_mode passthrough \
   -video_track_timescale 12800 -c:v libx264 -g 4 -bf 1 -pix_fmt yuv420p "$tmp/vfr-lost.mp4"
ff -f lavfi -i "$frames" -vf "settb=1/12800,setpts='if(lt(N,5),N/25,0.2+(N-5)/10)/TB'" -fps_mode passthrough \
   -enc_time_base 1/12800 -video_track_timescale 12800 -c:v libx264 -g 4 -bf 1 -pix_fmt yuv420p "$tmp/vfr-rate.mp4"
ff -f lavfi -i "$frames" -vf "setpts='(N+20*gt(N,4))/25/TB'" -fps_mode passthrough -c:v libx264 -g 4 \
   -pix_fmt yuv420p "$tmp/vfr-jump.mov"
ff -f lavfi -i "$frames" -vf "settb=1/1000,setpts='40*N+mod(17*N,29)'" -fps_mode vfr -c:v libx264 -g 4 \
   -pix_fmt yuv420p "$tmp/vfr-jitter.mkv"
for part in 0 50; do
  ff -f lavfi -i "$frames" -f lavfi -i "$tone" -c:v mpeg2video -q:v 5 -g 4 -c:a mp2 -b:a 32k \
     -output_ts_offset $part "$tmp/part$part.ts"
done
cat "$tmp/part0.ts" "$tmp/part50.ts" > "$tmp/discontinuous.ts"
ff -f lavfi -i "$frames" -c:v libx264 -g 4 -pix_fmt yuv420p -output_ts_offset 95443 "$tmp/wrapping.ts"
ff -f lavfi -i "sine=frequency=660:sample_rate=44100:d=0.2" -ac 2 -c:a libvorbis "$tmp/stereo.ogg"
ff -f lavfi -i "sine=frequency=500:sample_rate=48000:d=0.2" -c:a libopus -b:a 24k "$tmp/tone.opus"
cat "$tmp/tone.ogg" "$tmp/stereo.ogg" > "$tmp/chained.ogg"
cat "$tmp/tone.ogg" "$tmp/tone.opus" > "$tmp/chained-opus.ogg"
cat "$tmp/tone.opus" "$tmp/tone.opus" > "$tmp/chained.opus"
for f in vfr-lost.mp4 vfr-rate.mp4 vfr-jump.mov vfr-jitter.mkv discontinuous.ts wrapping.ts; do
  seed 001 "$plain" - "$f" "plain-$f"
  seed 005 "$plain" - "$f" "readahead005-$f"
done
for f in discontinuous.ts chained.ogg chained-opus.ogg chained.opus; do
  seed 000 "$plain" - "$f" "000-$f"
  seed 006 "$plain" - "$f" "006-$f"
done

printf '\000' > "$api/empty"
printf '\377\377\377\377\377\377\001\000\001\000\002\000\004\000\010\000\016\000' > "$api/audio"
printf '\000\000\000\000\377\377\377\377\001\001\003\003\010\010\011\011\012\012' > "$api/video"

cp "$(dirname "$0")/../../examples/demo/timeline.json" "$timeline/demo.json"
cat > "$timeline/both.json" <<'JSON'
{
  // both sections, every field
  "audio": { "SampleRate": 48000, "Channels": 2, "BitsPerSample": 16, "Reserved": 0,
    "sources": [ { "path": "a.wav", "dStart": 0, "dEnd": 6, "dTrimFrom": 0.5, "dTrimTo": 6.5,
                   "Volum": 50, "DecMod": 0, "Type": 0, "Track": 0 } ] },
  "video": { "Width": 640, "Height": 360, "FrameRate": 29.97, "ConvertMode": 3, "ConvertParam": 1,
    "Extra1": 0, "Extra2": 0, "OverlayMode": 1, "OverlayData": "logo.png", "OverlayRect": [1, 2, 3, 4],
    "OverlayParam": 80,
    "sources": [ { "path": "b.mp4", "dStart": 1.5, "CropRect": [0, 0, 240, 135], "Brightness": -5,
                   "nContrast": 10, "nSaturation": 40, "uExFilterID": 2, "FlipFlag": 3, "SubTitle": 0 } ] }
}
JSON
printf '{"audio": {"sources": [{"path": "t.wav", "dStart": 1e5}]}}' > "$timeline/long.json"
printf '{"video": {"Width": 1, "Height": 16384, "sources": [{"path": "/abs/\\u00e9.mkv"}]}}' > "$timeline/unicode.json"

# The read-ahead plans (mode bits 1-2): off, 1 frame raised to the most
# while reading ahead (the frames the reader kept are copied), the most
# lowered to 1; plain and with every setting (frames processed on lanes).
for mode in 003 005 007; do
  seed "$mode" "$plain" - frames.mp4 "readahead$mode-frames.mp4"
  seed "$mode" "$busy" logo.png frames.mkv "readahead$mode-busy-frames.mkv"
done

# Colour matrices other than BT.601, which the decoder manager changes to
# BT.601, at limited and full range, and H.264 with scaling matrices
# (4:2:0 and 4:4:4; x264 writes them in the picture parameter sets).
for matrix in bt709 bt2020nc smpte240m fcc; do
  ff -f lavfi -i "$frames" -c:v libx264 -g 4 -pix_fmt yuv420p -colorspace "$matrix" "$tmp/matrix-$matrix.mp4"
  seed 001 "$plain" - "matrix-$matrix.mp4" "matrix-$matrix.mp4"
done
ff -f lavfi -i "$frames" -c:v libx264 -g 4 -pix_fmt yuvj420p -colorspace bt709 "$tmp/matrix-full.mp4"
seed 001 "$plain" - matrix-full.mp4 matrix-full.mp4
ff -f lavfi -i "$frames" -c:v libx264 -g 4 -pix_fmt yuv420p -x264-params cqm=jvt "$tmp/scaling.mp4"
seed 001 "$plain" - scaling.mp4 scaling-lists.mp4
ff -f lavfi -i "$frames" -c:v libx264 -g 4 -pix_fmt yuv444p -x264-params cqm=jvt "$tmp/scaling444.mkv"
seed 001 "$plain" - scaling444.mkv scaling-lists-444.mkv
ff -f lavfi -i "$frames" -c:v libx264 -g 4 -pix_fmt yuv420p -x264-params cqm=jvt -f h264 "$tmp/scaling.h264"
seed 001 "$plain" - scaling.h264 scaling-lists.h264

# Output sections for the encoder-settings resolution: a valid set, a crf
# beside a bitrate, a preset for a codec without presets, a lossless codec
# with an audio bitrate, a crf out of range and unknown names.
printf '{"Output": {"videoCodec": "h264", "preset": "slow", "crf": 20, "audioCodec": "aac", "audioBitrate": "96k"}, "video": {"Width": 64, "Height": 48, "sources": [{"path": "b.mp4"}]}}' > "$timeline/output-h264.json"
printf '{"Output": {"videoCodec": "vp9", "crf": 28, "bitrate": "2M", "audioCodec": "opus"}, "video": {"Width": 64, "Height": 48, "sources": [{"path": "b.mp4"}]}}' > "$timeline/output-crf-and-bitrate.json"
printf '{"Output": {"videoCodec": "mpeg4", "preset": "fast", "audioCodec": "flac", "audioBitrate": 128000}, "video": {"Width": 16384, "Height": 16384, "sources": [{"path": "b.mp4"}]}}' > "$timeline/output-refusals.json"
printf '{"Output": {"videoCodec": "h265", "crf": 99, "audioCodec": "pcm", "preset": "warp"}, "audio": {"sources": [{"path": "a.wav"}]}}' > "$timeline/output-unknown.json"
printf '{"Output": {"videoCodec": "mpeg4", "bitrate": "800k", "audioCodec": "mp3"}, "video": {"Width": 640, "Height": 360, "sources": [{"path": "b.mp4"}]}}' > "$timeline/output-mpeg4.json"

# What the decoder manager's picture conversion turns: a display matrix
# (90 and 180 degrees), non-square pixels, alpha over black, full-range
# JPEG levels, other pixel formats and depths, and interlaced pictures
# (top and bottom field first) for its deinterlacer; H.264 headers with
# cropping, 4:2:2 and 10 bits for its parameter-set reader.
for turn in 90 180; do
  ff -i "$tmp/frames.mp4" -c copy -metadata:s:v:0 rotate="$turn" "$tmp/turn$turn.mp4"
  seed 001 "$plain" - "turn$turn.mp4" "turn$turn-frames.mp4"
done
for sar in 2/1 1/3; do
  name="sar-$(echo "$sar" | tr / -)"
  ff -f lavfi -i "$frames" -vf "setsar=$sar" -c:v libx264 -g 4 -pix_fmt yuv420p "$tmp/$name.mp4"
  seed 001 "$plain" - "$name.mp4" "$name.mp4"
done
for pix in yuva420p yuv422p yuv444p yuv420p10le gbrp gray bgr0 yuv410p; do
  ff -f lavfi -i "$frames" -c:v ffv1 -pix_fmt "$pix" "$tmp/ffv1-$pix.mkv"
  seed 001 "$plain" - "ffv1-$pix.mkv" "ffv1-$pix.mkv"
done
ff -f lavfi -i "$frames" -c:v mjpeg -pix_fmt yuvj422p "$tmp/mjpeg.avi"
seed 001 "$plain" - mjpeg.avi mjpeg-full-range.avi
for order in tff bff; do
  ff -f lavfi -i "$frames" -flags +ildct+ilme -c:v libx264 -g 4 -pix_fmt yuv420p -x264-params "$order=1" \
    "$tmp/interlaced-$order.mkv"
  seed 001 "$plain" - "interlaced-$order.mkv" "interlaced-$order.mkv"
done
ff -f lavfi -i "$frames" -flags +ildct+ilme -c:v mpeg2video -top 1 "$tmp/interlaced.mpg"
seed 001 "$plain" - interlaced.mpg interlaced-mpeg2.mpg
ff -f lavfi -i "testsrc=size=30x22:rate=25:duration=0.4" -c:v libx264 -g 4 -pix_fmt yuv420p "$tmp/cropped.mp4"
seed 001 "$plain" - cropped.mp4 cropped-30x22.mp4
for pix in yuv422p yuv420p10le; do
  ff -f lavfi -i "$frames" -c:v libx264 -g 4 -pix_fmt "$pix" "$tmp/h264-$pix.mp4"
  seed 001 "$plain" - "h264-$pix.mp4" "h264-$pix.mp4"
done
