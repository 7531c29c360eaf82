/*
 * Serves a byte vector through a table of C-style functions, of which Read and Write find their
 * MemoryStream again through Self. The two share one position, so bytes just written can be read
 * back only after Rewind. Both first ask Scripted for a prepared answer, which also counts the
 * call.
 */
#include "host/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace tandem::host {

const TandemStreamOps MemoryStream::kOps = {&MemoryStream::QueryInterface, &MemoryStream::AddRef,
                                            &MemoryStream::Release, &MemoryStream::Read,
                                            &MemoryStream::Write};

TandemResult TANDEM_CALL MemoryStream::QueryInterface(TandemStream*, const void*, void** object) {
    if (object) *object = nullptr;
    return static_cast<TandemResult>(0x80004002u); // E_NOINTERFACE
}

// References are not counted: Release never deletes, so the owner must keep the MemoryStream alive
// while its stream is in use.
std::uint32_t TANDEM_CALL MemoryStream::AddRef(TandemStream*) {
    return 1;
}
std::uint32_t TANDEM_CALL MemoryStream::Release(TandemStream*) {
    return 1;
}

TandemResult TANDEM_CALL MemoryStream::Read(TandemStream* s, void* buffer, std::uint32_t count,
                                            std::uint32_t* moved) {
    MemoryStream& self = Self(s);
    TandemResult answer = TANDEM_S_OK;
    const bool scripted = self.Scripted(answer);
    if (scripted && answer < 0) {
        if (moved) *moved = 0;
        return answer;
    }
    const std::size_t available = self.bytes_.size() - self.position_;
    // At position 6 of 10 bytes, a request for 8 moves 4 and answers TANDEM_S_FALSE, unless a
    // scripted success code replaces that.
    const std::size_t n = std::min<std::size_t>(count, available);
    if (n > 0) std::memcpy(buffer, self.bytes_.data() + self.position_, n);
    self.position_ += n;
    if (moved) *moved = static_cast<std::uint32_t>(n);
    if (scripted) return answer;
    return n == count ? TANDEM_S_OK : TANDEM_S_FALSE;
}

TandemResult TANDEM_CALL MemoryStream::Write(TandemStream* s, const void* buffer,
                                             std::uint32_t count, std::uint32_t* moved) {
    MemoryStream& self = Self(s);
    TandemResult answer = TANDEM_S_OK;
    if (self.Scripted(answer) && answer < 0) {
        if (moved) *moved = 0;
        return answer;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // Existing bytes are overwritten in place and the vector grows only past its end: 4 bytes at
    // position 8 of 10 make it 12 long.
    if (self.position_ + count > self.bytes_.size()) self.bytes_.resize(self.position_ + count);
    std::copy(bytes, bytes + count, self.bytes_.begin() + static_cast<long>(self.position_));
    self.position_ += count;
    if (moved) *moved = count;
    return answer;
}

bool MemoryStream::Scripted(TandemResult& answer) {
    const auto call = static_cast<std::size_t>(calls_++);
    if (call >= answers.size()) return false;
    answer = answers[call];
    return true;
}

} // namespace tandem::host
