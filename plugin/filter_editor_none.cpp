// The filter without an editor, where the drawn controls and the system's own window backend
// are not built (Windows): no form is made, message 0 leaves EditorHandle at 0, and the
// parameters keep the parameter table's defaults.
#include "plugin/filter_editor.h"

namespace tandem {

std::unique_ptr<TFilterEditor> CreateFilterEditor(TTestPlug&) {
    return nullptr;
}

} // namespace tandem
