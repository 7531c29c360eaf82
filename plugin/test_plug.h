// The filter plug-in: four parameters driving one stereo biquad, optional DC removal.
#pragma once

#include "plugin/native_plug.h"
#include "plugin/params.h"

#include <array>

namespace tandem {

// Once per process, when the library loads (picks the biquad loop for the processor).
void LibraryStarted();

// The most GetItemText writes before its terminating zero.
inline constexpr std::size_t kItemTextLimit = 255;

class TTestPlug : public TNativeTandemPlug {
public:
    TTestPlug(std::int32_t tag, TandemHost* host);

    void GetItemText(std::int32_t section, std::int32_t index, std::int32_t value,
                     char* buffer) override;

    std::array<std::int32_t, kParamCount> Values{};
    bool DCRemovalOn = true;
};

} // namespace tandem
