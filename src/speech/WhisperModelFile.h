#pragma once

#include <QString>

#include <cstdint>
#include <expected>

namespace tolvan {

// Reads a whisper.cpp model file (the ggml format) through without loading
// it, and refuses anything the engine would not load safely: the engine
// trusts the file and aborts or reads out of bounds on some damaged ones,
// and loads one without tensors as an empty test model.
//
// Accepted: the ggml magic, the hyper-parameters of a Whisper model (1500
// audio positions, 448 text positions, 80 or 128 mel bands, a vocabulary of
// 51864 to 51866 tokens, widths divisible by their heads), mel filters of 201
// bins per band, and then every tensor the engine expects exactly once, of
// the shape the parameters give and of the type it allocates, with its
// bytes inside the file, and nothing after the last one.
class WhisperModelFile {
public:
    struct Header {
        std::int32_t nVocab = 0;
        std::int32_t nAudioCtx = 0;
        std::int32_t nAudioState = 0;
        std::int32_t nAudioHead = 0;
        std::int32_t nAudioLayer = 0;
        std::int32_t nTextCtx = 0;
        std::int32_t nTextState = 0;
        std::int32_t nTextHead = 0;
        std::int32_t nTextLayer = 0;
        std::int32_t nMels = 0;
        std::int32_t ftype = 0;
        bool operator==(const Header&) const = default;
    };

    static constexpr std::uint32_t magic = 0x67676d6c; // "ggml"

    // The header of a sound model, or why the file is not one.
    static std::expected<Header, QString> check(const QString& path);
};

} // namespace tolvan
