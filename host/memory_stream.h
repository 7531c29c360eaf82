// A COM-style byte stream over memory, as a host hands one to the plug-in for its state.
#pragma once

#include "plugin/protocol.h"

#include <cstdint>
#include <vector>

namespace tandem::host {

class MemoryStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    TandemStream* Object() { return &object_.stream; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::size_t Position() const { return position_; }
    void Rewind() { position_ = 0; }

    // Answers for tests: call N (counting from 0) answers answers[N] instead of its own
    // result. A failure code (negative) moves nothing; a success code moves what the call
    // would have moved.
    std::vector<TandemResult> answers;
    int Calls() const { return calls_; }

private:
    struct StreamObject {
        TandemStream stream{};
        MemoryStream* self = nullptr;
    };
    static TandemResult TANDEM_CALL QueryInterface(TandemStream*, const void*, void** object);
    static std::uint32_t TANDEM_CALL AddRef(TandemStream*);
    static std::uint32_t TANDEM_CALL Release(TandemStream*);
    static TandemResult TANDEM_CALL Read(TandemStream* s, void* buffer, std::uint32_t count,
                                         std::uint32_t* moved);
    static TandemResult TANDEM_CALL Write(TandemStream* s, const void* buffer, std::uint32_t count,
                                          std::uint32_t* moved);
    static MemoryStream& Self(TandemStream* s) { return *reinterpret_cast<StreamObject*>(s)->self; }
    // The scripted answer of the call being made, if there is one.
    bool Scripted(TandemResult& answer);

    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    int calls_ = 0;
    StreamObject object_{{&kOps}, this};
    static const TandemStreamOps kOps;
};

} // namespace tandem::host
