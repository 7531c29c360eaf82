/*
 * Implements the streaming reader and writer on libsndfile, keeping the open handle behind the
 * header's untyped file_ pointer. Each constructor either ends with an open handle or throws, so
 * Read and Write use it unchecked. Close ends a write and reports failure; the destructors close
 * whatever is still open.
 */
#include "host/audio_file.h"

#include <sndfile.h>

#include <cmath>
#include <stdexcept>

namespace tandem::host {

AudioReader::AudioReader(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    if (info.frames < 0 || info.channels <= 0 || info.samplerate <= 0) {
        // The destructor does not run when a constructor throws, so the handle has to be closed
        // here.
        sf_close(file);
        throw std::runtime_error(path + ": not a usable audio file");
    }
    file_ = file;
    rate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames;
}

AudioReader::~AudioReader() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

std::int64_t AudioReader::Read(float* samples, std::int64_t frames) {
    return sf_readf_float(static_cast<SNDFILE*>(file_), samples, frames);
}

AudioWriter::AudioWriter(const std::string& path, double rate, int channels) : path_(path) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(rate));
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr)
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
}

AudioWriter::~AudioWriter() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

void AudioWriter::Write(const float* samples, std::int64_t frames) {
    if (sf_writef_float(static_cast<SNDFILE*>(file_), samples, frames) != frames)
        throw std::runtime_error("short write to " + path_);
}

void AudioWriter::Close() {
    const int result = sf_close(static_cast<SNDFILE*>(file_));
    // Cleared before the throw below, so that the destructor does not close the handle a second
    // time.
    file_ = nullptr;
    if (result != 0) throw std::runtime_error("cannot complete " + path_);
}

} // namespace tandem::host
