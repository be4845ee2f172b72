#!/bin/sh
# Writes the test media into the directory given as $1 with Debian's ffmpeg
# tool. Every file is a few kilobytes to a few hundred.
#
# Video frames carry their index: frame k is flat, with luma 16 + 8 * (k % 25)
# and Cb 16 + 8 * (k / 25), so a decoded frame names itself even after lossy
# coding. Audio is either noise (every sample distinct, for exact
# comparisons) or tones whose value at every instant is known:
# left 0.5 sin(2 pi 440 t), right 0.5 sin(2 pi 660 t).
set -eu
out="$1"
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

tone='aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*660*t)'
ff -f lavfi -i "$tone:s=44100:d=4" -c:a pcm_s16le -fflags +bitexact tone.wav
ff -f lavfi -i "$tone:s=44100:d=4" -c:a libmp3lame -b:a 192k tone.mp3
ff -f lavfi -i "$tone:s=44100:d=4" -c:a aac -b:a 192k tone.m4a
ff -f lavfi -i "$tone:s=44100:d=4" -c:a aac -b:a 192k tone.aac
ff -f lavfi -i "$tone:s=48000:d=4" -c:a libvorbis -q:a 6 tone.ogg
ff -f lavfi -i "$tone:s=48000:d=4" -c:a libopus -b:a 160k tone.webm
ff -f lavfi -i "$tone:s=44100:d=4" -c:a libmp3lame -b:a 192k tone.mkv
ff -f lavfi -i "anoisesrc=d=4:c=white:r=48000:a=0.5:seed=7" -f lavfi -i "anoisesrc=d=4:c=white:r=48000:a=0.5:seed=8" \
   -filter_complex '[0][1]amerge=inputs=2' -c:a pcm_s16le -fflags +bitexact noise.wav
ff -i noise.wav -c:a flac noise.flac
ff -i noise.wav -c:a pcm_s24le noise24.wav
# Floating point above full scale on the left (peaks at 1.4, the right at
# -0.7), and FFmpeg's own mix of it to mono at 16 bits.
ff -f lavfi -i "aevalsrc=1.4*sin(2*PI*440*t)|-0.7*sin(2*PI*660*t):s=48000:d=2" -c:a pcm_f32le -fflags +bitexact hot.wav
ff -i hot.wav -ac 1 -f s16le hot.wav.mono.s16
ff -f lavfi -i "sine=frequency=500:sample_rate=22050:d=2" -c:a pcm_s16le -fflags +bitexact mono.wav
ff -f lavfi -i "sine=frequency=300:sample_rate=48000:d=2" -filter_complex \
   '[0]asplit=6[a][b][c][d][e][f];[a][b][c][d][e][f]join=inputs=6:channel_layout=5.1' -c:a flac surround.flac
# Converter quality: mono tones at -18 dBFS (the sine source's level), one
# second each, named sine_<Hz>_<rate>; sinehot_ ones are at -6 dBFS.
sine() { # frequency rate codec extension [gain]
  ff -f lavfi -i "sine=frequency=$1:sample_rate=$2:d=1" -af "volume=${5:-1}" -c:a "$3" -fflags +bitexact \
     "sine${5:+hot}_$1_$2.$4"
}
for t in 660:48000 6000:48000 6000:44100 1000:22050 9000:22050 19845:48000 19845:44100 9922:22050 \
         21600:96000 23000:48000 1000:44100; do
  sine "${t%%:*}" "${t##*:}" pcm_s16le wav
done
sine 30000 96000 flac flac
sine 15000 44100 pcm_s16le wav 4

frames() { # rate
  echo "color=black:s=64x48:r=$1,geq=lum='16+8*mod(N,25)':cb='16+8*floor(N/25)':cr=128"
}
ff -f lavfi -i "$(frames 25)" -frames:v 50 -c:v libx264 -qp 0 -g 12 -bf 2 -pix_fmt yuv420p frames25.mp4
ff -f lavfi -i "$(frames 25)" -frames:v 50 -c:v libx264 -qp 0 -g 12 -bf 2 -pix_fmt yuv420p frames25.mkv
ff -f lavfi -i "$(frames 50)" -frames:v 100 -c:v libx264 -qp 0 -g 12 -bf 2 -pix_fmt yuv420p frames50.mkv
# Faster than a 25 fps output, with lengths that are no whole number of
# output frames (94 frames at 30 fps are 78.3 of them).
ff -f lavfi -i "$(frames 30)" -frames:v 94 -c:v libx264 -qp 0 -g 12 -bf 2 -pix_fmt yuv420p frames30.mp4
ff -f lavfi -i "$(frames 30000/1001)" -frames:v 94 -c:v libx264 -qp 0 -g 12 -bf 2 -pix_fmt yuv420p frames2997.mp4
ff -f lavfi -i "$(frames 25)" -frames:v 50 -c:v libvpx -b:v 1M -g 12 frames25.webm
ff -f lavfi -i "$(frames 25)" -frames:v 50 -c:v mpeg4 -q:v 2 -g 12 frames25.avi
ff -f lavfi -i "$tone:s=44100:d=2" -c:a libmp3lame -b:a 128k tone.avi
ff -f lavfi -i "$(frames 25)" -frames:v 50 -c:v libx264 -qp 0 -g 12 -bf 0 -pix_fmt yuv420p -f h264 frames25.h264
# An odd size in a pixel format other than YV12's, losslessly.
ff -f lavfi -i "color=black:s=65x49:r=25,format=yuv444p,geq=lum='16+8*mod(N,25)':cb='16+8*floor(N/25)':cr=128" \
   -frames:v 30 -c:v ffv1 -pix_fmt yuv444p odd444.mkv
# Variable rate: frames 0-24 at 25 fps (the first second), then frames 25-74
# at 50 fps (the second one).
ff -f lavfi -i "color=black:s=64x48:r=50" \
   -vf "select='gte(n\,50)+not(mod(n\,2))',geq=lum='16+8*mod(N,25)':cb='16+8*floor(N/25)':cr=128" \
   -frames:v 75 -fps_mode vfr -c:v libx264 -qp 0 -g 12 -bf 2 -pix_fmt yuv420p vfr.mkv
# Timestamps of their own, as cameras and phones write them: vfr_<kind>.<ext>
# from frames at <rate>, setpts in ticks of 1/<rate> (of 1/50 for a rate
# change). lost10: one capture frame in ten lost; lost: frames lost at
# irregular places; rate: 25 fps for 2 s, then 10 fps; jump: a timestamp
# jump of 0.5 s after frame 60.
vfr() { # kind rate frames setpts extension
  case "$5" in mp4|mov) scale="-video_track_timescale $2" ;; *) scale= ;; esac
  ff -f lavfi -i "$(frames "$2")" -frames:v "$3" -vf "setpts='$4'" -fps_mode passthrough $scale \
     -c:v libx264 -qp 0 -g 30 -bf 2 -pix_fmt yuv420p "vfr_$1.$5"
}
# Seeking: 6 s of frames in the codecs and containers where a demuxer can
# land on pictures that refer to ones before it (x265's one key frame in
# 250 frames; MPEG-4 Part 2 with B-frames in AVI), and ones where it lands
# well.
seekable() { # name codec options...
  name="$1"; shift
  ff -f lavfi -i "$(frames 25)" -frames:v 150 "$@" -pix_fmt yuv420p "seek_$name"
}
seekable hevc.ts -c:v libx265 -x265-params log-level=error
seekable hevc.mp4 -c:v libx265 -x265-params log-level=error
seekable hevc.mkv -c:v libx265 -x265-params log-level=error
seekable h264.ts -c:v libx264 -qp 0 -bf 2
seekable mpeg2.ts -c:v mpeg2video -q:v 2 -bf 2 -g 30
seekable vp9.webm -c:v libvpx-vp9 -b:v 1M -g 50
seekable mpeg4.avi -c:v mpeg4 -q:v 2 -bf 2 -g 30
for ext in mp4 mov mkv; do
  vfr lost10 30 120 'N+floor(N/10)' $ext
  vfr lost 30 100 'N+floor(N/7)+floor(N/11)' $ext
  vfr rate 50 70 'if(lt(N,50),2*N,100+5*(N-50))' $ext
  vfr jump 30 90 'N+15*gte(N,60)' $ext
done
# The rate change as a camera's 1/12800 clock stamps it, the frames' times
# exact in that clock: FFmpeg finds the 50 fps grid they lie on.
ff -f lavfi -i "$(frames 25)" -frames:v 70 -vf "settb=1/12800,setpts='if(lt(N,50),N/25,2+(N-50)/10)/TB'" \
   -fps_mode passthrough -enc_time_base 1/12800 -video_track_timescale 12800 \
   -c:v libx264 -qp 0 -g 30 -bf 2 -pix_fmt yuv420p vfr_rate12800.mp4
# A file with two audio streams: a 440 Hz one, then a 1000 Hz one.
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:d=2" -f lavfi -i "sine=frequency=1000:sample_rate=32000:d=2" \
   -map 0 -map 1 -c:a flac two_tracks.mkv
# Two video streams: 25 fps, then 50 fps.
ff -i frames25.mkv -i frames50.mkv -map 0 -map 1 -c copy two_videos.mkv
# An MP3 with cover art, which is a picture, not a video.
ff -i tone.mp3 -f lavfi -i "color=red:s=16x16:d=0.04" -map 0 -map 1 -c:a copy -c:v png \
   -disposition:v attached_pic -id3v2_version 3 cover.mp3

# Gapless: 5.000 s of tone at 48 kHz through coders that add delay and
# padding (LAME's info tag, at a constant and a variable rate; AAC priming
# and an MP4 edit list; Opus pre-skip), each with FFmpeg's own decode of it as raw s16 beside it.
for f in gapless.mp3 gapless_vbr.mp3 gapless.m4a gapless.ogg; do
  case $f in
    *_vbr.mp3) c="libmp3lame -q:a 2" ;; *.mp3) c="libmp3lame -b:a 256k" ;;
    *.m4a) c="aac -b:a 256k" ;; *.ogg) c="libopus -b:a 256k" ;;
  esac
  ff -f lavfi -i "$tone:s=48000:d=5" -c:a $c $f
  ff -i $f -f s16le $f.s16
done
# Seeks against FFmpeg's decode of the whole file: 4 s of pink noise, which
# names every position, in Vorbis (whose Ogg pages span about a second, the
# last one from 3.02 s on), in FLAC in Ogg (whose packets the demuxer
# cannot date after a seek), and as controls in FLAC, MP3, Opus in Ogg and
# WAV, each with FFmpeg's decode of it as raw s16 beside it.
ff -f lavfi -i "anoisesrc=d=4:c=pink:r=48000:a=0.3:seed=11,aformat=channel_layouts=stereo" \
   -c:a pcm_s16le -fflags +bitexact scan.wav
for f in scan.ogg scan.oga scan.flac scan.mp3 scan.opus; do
  case $f in
    *.ogg) c="libvorbis -q:a 6" ;; *.oga) c="flac -f ogg" ;; *.flac) c="flac" ;;
    *.mp3) c="libmp3lame -b:a 192k" ;; *.opus) c="libopus -b:a 128k" ;;
  esac
  ff -i scan.wav -c:a $c $f
done
for f in scan.wav scan.ogg scan.oga scan.flac scan.mp3 scan.opus; do ff -i $f -f s16le $f.s16; done
# An MP3 without an info tag, whose length FFmpeg only estimates.
ff -f lavfi -i "$tone:s=44100:d=4" -c:a libmp3lame -b:a 192k -write_xing 0 -id3v2_version 0 tone_noinfo.mp3

# Sync within a file: video frames carrying their index (frames 25) and
# audio that is silent up to a 1 kHz beep at the time of one of them.
beep() { # start
  echo "aevalsrc=0.5*sin(2*PI*1000*t)*gte(t\,$1)|0.5*sin(2*PI*1000*t)*gte(t\,$1):s=48000:d=2"
}
ff -f lavfi -i "$(beep 0.9)" -c:a aac -b:a 128k beep.m4a
# The video starts 0.5 s after the audio: frame 10 and the beep at 0.9 s.
ff -i beep.m4a -itsoffset 0.5 -i frames25.mp4 -map 0 -map 1 -c copy late_video.mp4
# The audio starts 0.5 s after the video: the beep and frame 35 at 1.4 s.
ff -i frames25.mp4 -itsoffset 0.5 -i beep.m4a -map 0 -map 1 -c copy late_audio.mp4
# Variable rate off the grid: frame k at 40 k + (13 k mod 37) ms, alone and
# with the beep at frame 23's 0.923 s (which rounding to the grid would
# show at 0.92 s, before its time).
ff -f lavfi -i "$(frames 25)" -vf "settb=1/1000,setpts='40*N+mod(13*N,37)'" -frames:v 50 -fps_mode vfr \
   -enc_time_base 1:1000 -c:v libx264 -qp 0 -g 12 -bf 2 -pix_fmt yuv420p jitter.mkv
ff -f lavfi -i "$(beep 0.923)" -i jitter.mkv -map 0:a -map 1:v -c:v copy -c:a flac jitter_av.mkv
# MPEG-TS, whose streams start at offsets of their own: frame 22 and the
# beep at 0.88 s.
ff -f lavfi -i "$(beep 0.88)" -i frames25.mp4 -map 0:a -map 1:v -c:v copy -c:a aac -b:a 128k sync.ts

# Pictures. An asymmetric test card, losslessly, for orientation: the
# tests write display matrices into copies of card.mp4 and EXIF segments
# into copies of card.jpg.
ff -f lavfi -i "testsrc=s=48x32:r=25" -frames:v 2 -c:v libx264 -qp 0 -pix_fmt yuv420p card.mp4
ff -f lavfi -i "testsrc=s=48x32" -frames:v 1 -pix_fmt yuvj420p -q:v 1 card.jpg
# A disc of radius 0.3 of the display height, on black: square pixels
# (4:3), and anamorphic 16:9 PAL (720x576, SAR 64:45), drawn as an ellipse
# in stored pixels so that it shows round.
disc() { # width height sar-num sar-den
  echo "color=black:s=$1x$2,format=yuv420p,geq=lum='if(lt(pow((X-W/2)*$3/$4,2)+pow(Y-H/2,2),pow(0.3*H,2)),235,16)':cb=128:cr=128,setsar=$3/$4"
}
ff -f lavfi -i "$(disc 640 480 1 1)" -frames:v 2 -c:v libx264 -qp 0 disc43.mp4
ff -f lavfi -i "$(disc 720 576 64 45)" -frames:v 2 -c:v libx264 -qp 0 disc_pal.mp4
ff -f lavfi -i "$(disc 360 480 8 9)" -frames:v 2 -c:v libx264 -qp 0 disc_tall.mp4
# Colour fields (red, green, blue, orange) in each matrix and range, made
# with the matching conversion and tagged.
fields='color=0xBC0000:s=64x64[a];color=0x00BD00:s=64x64[b];color=0x0000C8:s=64x64[c];color=0xE08040:s=64x64[d];[a][b][c][d]hstack=4,trim=end_frame=2'
colours() { # matrix range name tag
  ff -f lavfi -i "$fields" -vf "scale=out_color_matrix=$1:out_range=$2,format=yuv420p" \
     -colorspace "$4" -color_range "$2" -c:v libx264 -qp 0 "$3"
}
colours bt601 tv colour601.mp4 smpte170m
colours bt709 tv colour709.mp4 bt709
colours bt601 pc colour601full.mp4 smpte170m
colours bt2020 tv colour2020.mp4 bt2020nc
# Interlaced: top field first MPEG-2 in MPEG-TS (1080i-style, smaller),
# each frame weaving two fields of a moving picture; and the numbered
# frames, interlaced. (FFmpeg's idet takes even its own bwdif's output of
# fast, sharp synthetic patterns such as testsrc for interlaced; a zoom into
# the Mandelbrot set moves as camera pictures do.)
ff -f lavfi -i "mandelbrot=s=320x180:r=50" -vf "tinterlace=interleave_top,fieldorder=tff" -frames:v 25 \
   -c:v mpeg2video -flags +ildct+ilme -top 1 -b:v 4M -f mpegts interlaced.ts
ff -f lavfi -i "$(frames 25)" -frames:v 50 -c:v mpeg2video -flags +ildct+ilme -top 1 -q:v 2 -g 12 -f mpegts frames_tff.ts
# Stills: a PNG with alpha (opaque left half, half-transparent white right
# quarter... see the tests), a JPEG, a WebP with alpha.
ff -f lavfi -i "color=white@1:s=32x16,format=rgba,geq=r='255':g='255':b='255':a='if(lt(X,16),255,if(lt(X,24),128,0))'" \
   -frames:v 1 alpha.png
ff -i alpha.png -c:v libwebp -lossless 1 alpha.webp
ff -f lavfi -i "color=0x808080:s=32x16" -frames:v 1 grey.jpg

# Bad inputs.
: > empty.wav
printf 'this is not a media file\n' > text.mp4
head -c 3000 frames25.mp4 > truncated.mp4
head -c 30000 tone.mp3 > truncated.mp3
# A WAV cut inside its first packet, and one cut inside its first sample.
head -c 785 tone.wav > cut_in_first_packet.wav
head -c 46 tone.wav > cut_in_first_sample.wav
head -c 4000 noise.flac > corrupt.flac
# The frames after the header replaced by unrelated bytes.
dd if=tone.mp3 of=corrupt.flac bs=1000 skip=10 seek=4 count=20 conv=notrunc status=none
mkdir -p directory.mp4
# A moving picture with B-frames at 30 fps, 96x64: the read-ahead tests scale
# it and convert its rate.
ff -f lavfi -i "testsrc2=s=96x64:r=30" -frames:v 90 -c:v libx264 -g 15 -bf 3 -pix_fmt yuv420p pattern30.mp4
# Descriptions made from the header and the first picture, without probing
# (FirstPicture.h), against those of the probed decoder: B-frames in an open
# GOP in both containers; cuts at its second I-frame, which is no IDR and
# comes after B-frames in display order (in MP4 behind an edit list that
# starts after the first packets, in Matroska as they are); a Matroska file
# that starts at 0.5 s; variable rate; anamorphic pictures (stream and
# picture aspect) pictures; interlaced H.264; a file of two frames.
moving="testsrc2=s=96x64:r=25"
x264() { n=$1; shift; ff -f lavfi -i "$moving" -frames:v "$n" -c:v libx264 -g 10 -bf 3 -pix_fmt yuv420p "$@"; }
x264 50 -x264-params open_gop=1 desc_gop.mp4
ff -i desc_gop.mp4 -c copy desc_gop.mkv
ff -ss 0.45 -i desc_gop.mp4 -c copy desc_cut.mp4
ff -ss 0.45 -i desc_gop.mp4 -c copy desc_cut.mkv
ff -i desc_gop.mp4 -c copy -output_ts_offset 0.5 desc_late.mkv
x264 50 -vf "settb=1/1000,setpts='40*N+mod(13*N,37)'" -fps_mode vfr desc_jitter.mp4
x264 25 -vf setsar=2/1 desc_sar.mp4
x264 25 -aspect 16:9 desc_dar.mkv
x264 25 -flags +ildct+ilme -x264-params tff=1 desc_interlaced.mp4
x264 2 desc_two.mkv
# First pictures described from their parameter sets (ParameterSets.h),
# three frames each: cropped, anamorphic (an extended aspect ratio), full
# range, BT.709 in the stream and BT.470 only in the container, four depths
# and samplings, RGB, grey, scaling matrices (4:2:0 and 4:4:4), HRD
# parameters, Baseline; and those it leaves to the decoder: an SEI display
# orientation, picture structure in SEI, parameter sets in the packets.
ps() { size=$1; shift; ff -f lavfi -i "testsrc2=s=$size:r=25" -frames:v 3 "$@"; }
ps 94x62 -c:v libx264 ps_crop.mp4
ps 96x64 -c:v libx264 -vf setsar=7/5 ps_sar.mkv
ps 96x64 -c:v libx264 -pix_fmt yuvj420p ps_full.mp4
ps 96x64 -c:v libx264 -colorspace bt709 -color_primaries bt709 -color_trc bt709 ps_709.mp4
ps 96x64 -c:v libx264 ps_plain.mp4
ff -i ps_plain.mp4 -c copy -colorspace bt470bg -color_primaries bt470bg -color_trc gamma28 ps_tagged.mp4
ps 96x64 -c:v libx264 -pix_fmt yuv420p10le ps_10bit.mp4
ps 96x64 -c:v libx264 -pix_fmt yuv422p ps_422.mkv
ps 96x64 -c:v libx264 -pix_fmt yuv444p10le ps_444_10bit.mkv
ps 96x64 -c:v libx264rgb -pix_fmt bgr0 ps_rgb.mkv
ps 96x64 -c:v libx264 -pix_fmt gray ps_gray.mp4
ps 96x64 -c:v libx264 -x264-params cqm=jvt ps_cqm.mp4
ps 96x64 -c:v libx264 -pix_fmt yuv444p -x264-params cqm=jvt ps_cqm444.mkv
ps 96x64 -c:v libx264 -x264-params nal-hrd=vbr:vbv-maxrate=5000:vbv-bufsize=8000 ps_hrd.mp4
ps 96x64 -c:v libx264 -profile:v baseline ps_baseline.mp4
ps 96x64 -c:v libx264 -bsf:v h264_metadata=display_orientation=insert:rotate=90 ps_orient.mp4
ps 96x64 -c:v libx264 -x264-params pic-struct=1 ps_picstruct.mp4
ps 96x64 -c:v libx264 -bsf:v dump_extra ps_inband.mp4
# MP4 files with audio beside the video, described from the header: AAC
# encoded with the video (priming in the edit list) and two audio tracks;
# two video streams, which are probed.
ff -f lavfi -i "$moving" -f lavfi -i "sine=frequency=440:sample_rate=48000" -frames:v 25 -t 1 -c:v libx264 -g 10 \
   -bf 3 -pix_fmt yuv420p -c:a aac -shortest av_aac.mp4
ff -i av_aac.mp4 -i beep.m4a -map 0 -map 1:a -c copy av_two_audio.mp4
ff -i desc_gop.mp4 -i frames25.mp4 -map 0 -map 1 -c copy av_two_video.mp4

# Chained Ogg: a mono Vorbis stream at 22.05 kHz followed in the same file by
# a stereo one at 44.1 kHz (1 s each), one followed by an Opus stream, which
# FFmpeg's demuxer cannot switch to, and two Opus streams; with FFmpeg's
# decode of each, which keeps the first chain's rate and channels.
ff -f lavfi -i "sine=frequency=440:sample_rate=22050:d=1" -c:a libvorbis -q:a 6 chain1.ogg
ff -f lavfi -i "$tone:s=44100:d=1" -c:a libvorbis -q:a 6 chain2.ogg
ff -f lavfi -i "sine=frequency=500:sample_rate=48000:d=1" -c:a libopus -b:a 64k chain2.opus
cat chain1.ogg chain2.ogg > chained.ogg
cat chain1.ogg chain2.opus > chained_opus.ogg
cat chain2.opus chain2.opus > chained.opus
rm chain1.ogg chain2.ogg chain2.opus
ff -i chained.ogg -f s16le chained.ogg.s16
ff -i chained.opus -f s16le chained.opus.s16
ff -i chained_opus.ogg -f s16le chained_opus.ogg.s16 2>/dev/null || true
