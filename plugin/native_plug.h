// The plug-in base object behind the host's operation table, and the process-wide helper
// that links every live instance to the application object.
//
// Index: TPlugObject (what the host holds) · TEditorLink (the seam to the editor form) ·
// TPathManagerWrapper · TRegisteredSideIOList · TAudioRenderer · TNativeTandemPlug ·
// TPlugHelper · progress reporting.
//
// Threads: everything here runs on the host's GUI thread, except the side IO lists (entries
// may be added from any thread) and RenderEffect of the descendant (the audio thread).
#pragma once

#include "framework/application.h"
#include "plugin/protocol.h"
#include "util/nonblocking.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Entry points a 32-bit host calls may arrive with a stack aligned to 4 only.
#if defined(_WIN32) && defined(__i386__)
#define TANDEM_HOST_ENTRY __attribute__((force_align_arg_pointer))
#else
#define TANDEM_HOST_ENTRY
#endif

namespace tandem {

class TNativeTandemPlug;

// The host-visible header followed by the way back to the C++ object.
struct TPlugObject {
    TandemPlug header{};
    TNativeTandemPlug* self = nullptr;
};

// What the plug-in base needs of its editor form. The editor implements it; until an editor
// exists an instance has none, and the operations that need one leave their records alone.
class TEditorLink {
public:
    virtual ~TEditorLink() = default;
    virtual WindowHandle PanelHandle() const = 0;
    virtual void ClientSize(std::int32_t& width, std::int32_t& height) const = 0;
    // Whether `control` is owned by this editor form, or lies in its panel's window tree.
    virtual bool OwnsControl(const TControl* control) const = 0;
    virtual bool OwnsControlByForm(const TControl* control) const = 0;
    virtual std::int32_t ControlTag(const TControl* control) const = 0;
    // The value of a selector control; false when `control` is no selector.
    virtual bool SelectorValue(const TControl* control, std::int32_t& value) const = 0;
    // Paints the editor into `pixels` as 24-bit rows, bottom row first; the size is already
    // clamped to the editor's.
    virtual void PaintPreview(std::uint8_t* pixels, std::int32_t width, std::int32_t height) = 0;
};

// The host's path manager (answer to message 71).
class TPathManagerWrapper {
public:
    explicit TPathManagerWrapper(TandemPathManager* manager) : manager_(manager) {}
    // The folder of that number, or an empty text when the host has none.
    std::u16string GetPath(std::int32_t number) const;
    bool Present() const { return manager_ != nullptr; }

private:
    TandemPathManager* manager_;
};

struct TRegisteredSideIO {
    std::int32_t id = 0;
    std::int32_t value = 0;
};

class TRegisteredSideIOList {
public:
    TRegisteredSideIOList(TNativeTandemPlug& owner, int kind);
    void Add(std::int32_t id, std::int32_t value);
    void Remove(std::int32_t id);
    // Sends the list's message once per identifier (index = identifier, value = 1), outside
    // the lock so that the host may call back.
    void Announce();
    int Kind() const { return kind_; }
    int Message() const { return message_; }

private:
    TNativeTandemPlug& owner_;
    int kind_;
    int message_;
    std::mutex lock_;
    std::vector<TRegisteredSideIO> entries_;
};

struct TAudioRenderer {
    double SampleRate = 44100;
};

class TNativeTandemPlug {
public:
    TNativeTandemPlug(std::int32_t tag, TandemHost* host);
    virtual ~TNativeTandemPlug();
    TNativeTandemPlug(const TNativeTandemPlug&) = delete;
    TNativeTandemPlug& operator=(const TNativeTandemPlug&) = delete;

    static TNativeTandemPlug* From(TandemPlug* plug) {
        return reinterpret_cast<TPlugObject*>(plug)->self;
    }
    TandemPlug* Header() { return &object_.header; }
    std::int32_t Tag() const { return object_.header.Tag; }
    TandemHost* Host() const { return object_.header.Host; }
    WindowHandle EditorHandle() const { return object_.header.EditorHandle; }

    // The host's operation table (slots 0 .. 7), in slot order.
    void DestroyInstance();
    virtual std::intptr_t Dispatch(std::int32_t id, std::intptr_t index, std::intptr_t value);
    virtual std::int32_t TransferState(TandemStream* stream, std::int32_t save);
    virtual void GetItemText(std::int32_t section, std::int32_t index, std::int32_t value,
                             char* buffer);
    std::int32_t HostEvent(std::int32_t event, std::int32_t value, std::int32_t flags);
    virtual std::int32_t ParamExchange(std::int32_t index, std::int32_t value, std::int32_t flags);
    // Audio thread: must not allocate, lock or call the host.
    virtual void RenderEffect(const float* source, float* dest, std::int32_t length) noexcept;
    // The host's GUI thread, often (slot 2): what the instance left for that thread; the
    // window system is pumped after it.
    virtual void IdleNotify() {}

    // The further operations, called only from inside the library.
    virtual void InstanceGone(TNativeTandemPlug* plug, bool first);
    virtual void ShowHintText(const std::u16string& text, const std::u16string& prefix);
    virtual std::u16string GetFolderName() const;
    virtual std::int32_t ParamIndexOfControl(const TControl* control) const;
    virtual void EditorTick();

    // Calls into the host.
    std::intptr_t SendHost(std::int32_t id, std::intptr_t index = 0, std::intptr_t value = 0);
    void NotifyParamChanged(std::int32_t index, std::int32_t value);
    // The user grabbed (or released) the control of parameter `index`; said to the host only
    // when it asked for gestures.
    void NotifyGesture(std::int32_t index, bool grabbed);
    void ReportException(const std::u16string& message, const std::u16string& trace);
    void ReportProgress(std::int64_t position, std::int64_t total, const std::u16string& text);

    // Fields of the base object, in order.
    std::unique_ptr<TEditorLink> EditorForm;
    std::unique_ptr<TAudioRenderer> Renderer;
    std::unique_ptr<std::uint8_t[]> Scratch;
    std::int32_t ScratchSize = 0;
    std::int32_t HostEventValue = 0;
    std::u16string HostText;
    bool PreviewTaken = false;
    bool KeepEditorTick = false;
    std::unique_ptr<TPathManagerWrapper> PathManager;
    std::unique_ptr<TRegisteredSideIOList> SideInputs;
    std::unique_ptr<TRegisteredSideIOList> SideOutputs;
    bool RouteHints = false;

protected:
    void SetInfo(const TandemPlugInfo* info) { object_.header.Info = info; }
    void SetEditorHandle(WindowHandle handle) { object_.header.EditorHandle = handle; }

private:
    void Unregister();
    void ShowEditor(bool show);
    void EditorSize(std::int32_t* client, std::int32_t* scale) const;
    void EditorPreview(TandemPreview* preview);

    TPlugObject object_;
    bool gestures_ = false; // the host asked for TANDEM_HOST_GESTURE
};

// The running popup menu's answer to the host's navigation message (23); null while there
// are no menus (the message is then answered 0).
using TMenuRequestHandler = std::intptr_t (*)(std::intptr_t code, std::intptr_t value);
void SetMenuRequestHandler(TMenuRequestHandler handler);

// The table the host calls through; the same for every instance.
const TandemPlugOps& PlugOperations();

// A periodic callback of the shared tick service (the animation timer), identified by the
// pair (step, object).
using TickStep = void (*)(void* object);
bool SharedTickAdd(TickStep step, void* object);
bool SharedTickRemove(TickStep step, void* object);
bool SharedTickRemoveAll(void* object);
bool SharedTickRegistered(TickStep step, void* object);

class TPlugHelper {
public:
    TPlugHelper();
    ~TPlugHelper();

    WindowHandle GetMainWindow() const { return HostMainWindow; }
    void OnIdle();
    void RouteHint();
    void TrackHint();
    static void TrackHintStep(void* helper);

    WindowHandle HostMainWindow = 0;
    std::vector<TNativeTandemPlug*> Instances; // creation order
    std::vector<TNativeTandemPlug*> Editors;   // shown editors, in the order shown
    // Runs in the host's destroy call that leaves no instance (the library's own end, where
    // the system's loader does not hold its lock); null: nothing.
    void (*LastInstanceGone)() = nullptr;
};

// Message 85 through a host, for an instance or for a construction that failed.
void ReportExceptionToHost(TandemHost* host, std::int32_t tag, const std::u16string& message,
                           const std::u16string& trace);

// The process-wide helper; exists from library load to unload.
TPlugHelper& PlugHelper();

// Long-running library code reports progress through the instance hooked to its thread:
// message 22 with "^." and a letter a..u for the position when `total` >= 1.
void ReportProgress(std::int64_t position, std::int64_t total, const std::u16string& text);
TNativeTandemPlug* ProgressTarget();

// The text after '|' of a hint, or the whole hint when it has no '|'.
std::u16string LongHint(const std::u16string& hint);

} // namespace tandem
