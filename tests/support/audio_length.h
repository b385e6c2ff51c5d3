// How much audio a file holds, measured with the codec libraries, for tests
// that check what a conversion left behind.
#pragma once

#include <string>

#include "engine/audio_format.h"

namespace tarnwick::test {

// Seconds of audio in a finished file of `format`: it decodes to its end
// (FLAC: without an error, to its stated length and MD5 signature) and, for
// WAV, its header's sizes agree with the file's. -1 for any other file.
double CompleteFileSeconds(const std::string& path, AudioFormat format);

// Seconds of audio that can still be decoded from a file that may have been
// cut short: what libvorbisfile or LAME's decoder deliver of it, or for WAV
// the whole frames of PCM data present after a 44-byte header. 0 when none.
double DecodableSeconds(const std::string& path, AudioFormat format);

}  // namespace tarnwick::test
