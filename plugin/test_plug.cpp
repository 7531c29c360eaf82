/*
 * Starts an instance with its parameters at their defaults and DC removal on, then answers the
 * host's requests for translated parameter names.
 */
#include "plugin/test_plug.h"

#include "plugin/plug_info.h"

#include "platform/catalogue.h"
#include "util/utf.h"

#include <cstring>

namespace tandem {

void LibraryStarted() {}

TTestPlug::TTestPlug(std::int32_t tag, TandemHost* host) : TNativeTandemPlug(tag, host) {
    SetInfo(&kPlugInfo);
    DCRemovalOn = true;
    for (std::int32_t i = 0; i < kParamCount; ++i)
        Values[i] = kParams[i].def;
    // Sent last, so that a host calling back from this notification already finds the defaults in
    // Values.
    SendHost(TANDEM_HOST_CONSTRUCTED, 0, 1);
}

} // namespace tandem

namespace tandem {

void TTestPlug::GetItemText(std::int32_t section, std::int32_t index, std::int32_t, char* buffer) {
    if (section != 0 || index < 0 || index >= kParamCount || buffer == nullptr) return;
    // The host's buffer size is not passed; a name never needs more than 255 bytes.
    const std::string name = Utf16ToUtf8(LongHint(Translate(kParams[index].hint)));
    // The cut leaves room for the zero: the buffer must hold 256 bytes, 255 of text and the
    // terminator.
    const std::size_t length = Utf8PrefixLength(name, kItemTextLimit);
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
}

} // namespace tandem
