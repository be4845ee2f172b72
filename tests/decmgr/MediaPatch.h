// Copies of media files with metadata written into them or taken out, for
// what Debian's ffmpeg tool cannot write: an MP4 track's display matrix, a
// JPEG's EXIF orientation, an H.264 sample entry's size, a Matroska track without a frame duration.
#ifndef QM_TEST_MEDIAPATCH_H
#define QM_TEST_MEDIAPATCH_H

#include <string>

namespace dmtest {

// Copies an MP4 with the track's matrix set to [a b; c d] (16.16 is added
// here; translation as a muxer writes it).
bool CopyWithMatrix(const std::string& from, const std::string& to, int a, int b, int c, int d);

// Copies an MP4 with its first avc1 sample entry stating width x height,
// whatever the parameter sets say.
bool CopyWithSampleEntrySize(const std::string& from, const std::string& to, int width, int height);

// Copies a JPEG with an EXIF APP1 segment carrying orientation (1 to 8).
bool CopyWithExif(const std::string& from, const std::string& to, int orientation);

// Copies a Matroska file with its first track's DefaultDuration element
// turned into a Void one of the same size: a track that states no frame
// rate.
bool CopyWithoutFrameDuration(const std::string& from, const std::string& to);

} // namespace dmtest

#endif
