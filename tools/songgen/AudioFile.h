// AudioFile: encodes interleaved float PCM with libsndfile into the bytes of
// a WAV (16-bit), FLAC (16-bit) or Ogg/Vorbis file, chosen by extension.
//
// libsndfile picks the Ogg stream serial number at random, which would make
// every build's files differ; the encoder rewrites it with a value derived
// from the file name (and fixes the page checksums), so the same input always
// gives the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace songgen {

// Extensions the generator can write.
inline bool IsSupportedExtension(std::string_view ext) { return ext == "wav" || ext == "flac" || ext == "ogg"; }

// Encodes `interleaved` (channels values per frame, samples in [-1, 1]) as
// `ext` ("wav", "flac" or "ogg"). `name` seeds the Ogg serial number.
// Returns false and says why on failure.
bool EncodeAudio(const std::vector<float>& interleaved, int channels, int sampleRate, std::string_view ext,
                 std::string_view name, std::string& bytes, std::string* error);

// Sets the serial number of every page of an Ogg stream and recomputes the
// page checksums. Returns false when `bytes` is not a well-formed Ogg stream.
bool SetOggSerial(std::string& bytes, uint32_t serial);

}  // namespace songgen
