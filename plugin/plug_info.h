// The info record and the process-wide values set when the library loads.
#pragma once

#include "plugin/protocol.h"

#include <cstdint>
#include <string>

namespace tandem {

extern const TandemPlugInfo kPlugInfo;

// The folder of the plug-in library's own file, with the trailing separator.
void RecordModuleFolder();
const std::string& ModuleFolder();
// Kept for the GUI library; the filter does not use it.
std::int32_t RegionalNoteNames();

// Translation setup done on every CreatePlugInstance: catalogue folder from the host's path
// manager, language from the registry, the host's translation object attached.
void SetUpTranslation(TandemHost* host, std::int32_t tag);

} // namespace tandem
