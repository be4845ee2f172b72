#!/bin/sh
# Writes DIR/timeline.json, a timeline that plays a source in every
# container and codec the Windows build of FFmpeg reads, and its media into
# DIR/media, with Debian's ffmpeg tool:
#   make-containers.sh DIR
# Audio: PCM in WAV, MP3, AAC (ADTS and in MP4), FLAC, Vorbis in Ogg, Opus
# in WebM, MP3 in Matroska and AVI. Video: H.264 in MP4, Matroska and raw,
# VP8 and VP9 in WebM, MPEG-4 Visual in AVI, FFV1 in Matroska (4:4:4, odd
# size), interlaced MPEG-2 in MPEG-TS (deinterlaced by libavfilter), a WebP
# still with alpha and a BMP still; MPEG-2 video with MP2 audio in an MPEG
# program stream (sd.mpg, which the example host plays too); a JPEG overlay.
# Two names are not ASCII, so the paths' way from UTF-16 to the file API is
# part of the comparison.
set -eu
dir="$1"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$dir/media"
cd "$dir/media"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

tone() { # left Hz, right Hz, rate
  echo "aevalsrc=0.4*sin(2*PI*$1*t)|0.4*sin(2*PI*$2*t):s=$3:d=1.5"
}
ff -f lavfi -i "$(tone 440 660 44100)" -c:a pcm_s16le -fflags +bitexact a.wav
ff -f lavfi -i "$(tone 330 550 44100)" -c:a libmp3lame -b:a 128k a.mp3
ff -f lavfi -i "$(tone 220 880 44100)" -c:a aac -b:a 128k a.aac
ff -f lavfi -i "$(tone 500 700 48000)" -c:a aac -b:a 128k a.m4a
ff -f lavfi -i "$(tone 600 800 32000)" -c:a flac "tōne-ß.flac"
ff -f lavfi -i "$(tone 250 375 48000)" -c:a libvorbis -q:a 4 a.ogg
ff -f lavfi -i "$(tone 350 525 48000)" -c:a libopus -b:a 96k a.webm
ff -f lavfi -i "$(tone 450 675 44100)" -c:a libmp3lame -b:a 128k a.mkv
ff -f lavfi -i "$(tone 550 825 22050)" -ac 1 -c:a libmp3lame -b:a 64k a.avi

pattern() { # rate, size
  echo "testsrc2=size=$2:rate=$1:duration=1.2"
}
ff -f lavfi -i "$(pattern 25 160x120)" -c:v libx264 -preset veryfast -g 10 -bf 2 -pix_fmt yuv420p v.mp4
ff -f lavfi -i "$(pattern 30 176x144)" -c:v libx264 -preset veryfast -g 10 -bf 2 -pix_fmt yuv420p v.mkv
ff -f lavfi -i "$(pattern 25 160x90)" -c:v libx264 -preset veryfast -g 10 -bf 0 -pix_fmt yuv420p -f h264 v.h264
ff -f lavfi -i "$(pattern 25 160x120)" -c:v libvpx -b:v 400k -g 10 v-vp8.webm
ff -f lavfi -i "$(pattern 25 160x120)" -c:v libvpx-vp9 -b:v 400k -g 10 -row-mt 0 v-vp9.webm
ff -f lavfi -i "$(pattern 25 160x120)" -c:v mpeg4 -q:v 3 -g 10 v.avi
ff -f lavfi -i "$(pattern 50 65x49),format=yuv444p" -c:v ffv1 -pix_fmt yuv444p "vidéo-444.mkv"
ff -f lavfi -i "mandelbrot=s=160x120:r=50" -vf "tinterlace=interleave_top,fieldorder=tff" -frames:v 30 \
   -c:v mpeg2video -flags +ildct+ilme -top 1 -b:v 2M -f mpegts v-interlaced.ts
ff -f lavfi -i "testsrc2=size=120x90,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(X,60),255,96)'" \
   -frames:v 1 -c:v libwebp -lossless 1 still.webp
ff -f lavfi -i "smptebars=size=96x72" -frames:v 1 still.bmp
# MPEG-2 video with MP2 audio in an MPEG program stream, as a DVD holds them.
ff -f lavfi -i "$(pattern 25 160x120)" -f lavfi -i "$(tone 300 450 48000)" -shortest \
   -c:v mpeg2video -b:v 1M -c:a mp2 -b:a 192k -f vob sd.mpg
ff -f lavfi -i "color=c=0xc04020:size=48x32,drawbox=x=4:y=4:w=40:h=24:color=white:t=3" -frames:v 1 logo.jpg

cp "$here/containers.json" "$dir/timeline.json"
