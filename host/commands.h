// The commands of tandem-host. Each is a Command record (command_line.h) defined beside its
// handler; a new command adds its record here and one line to the table in main.cpp.
#pragma once

#include "host/command_line.h"

namespace tandem::host {

extern const Command kInfoCommand;
extern const Command kProtocolCheckCommand;
extern const Command kRenderCommand;
extern const Command kPlotCommand;
extern const Command kDemoCommand;
extern const Command kValidateCommand;
extern const Command kEditorCommand;
extern const Command kWindowCheckCommand;
extern const Command kGalleryCommand;

} // namespace tandem::host
