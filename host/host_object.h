// The reference host's object: what a plug-in instance calls back. It answers every message
// the protocol documents, prints hints, status and progress, and records every call when
// asked to.
#pragma once

#include "plugin/protocol.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tandem::host {

struct HostCall {
    enum class Kind { Dispatch, ParamChanged, ShowHint } kind = Kind::Dispatch;
    std::int32_t tag = 0;
    std::int32_t id = 0; // message id, or the parameter index of ParamChanged
    std::intptr_t index = 0;
    std::intptr_t value = 0;
    std::string text; // decoded text of messages 22, 85 and of hints
};

class ReferenceHost {
public:
    struct Options {
        std::string name = "tandem-host";
        TandemWindow mainWindow = 0;
        std::string catalogueFolder; // path 1039 of the path manager
        bool trace = false;          // print every call
        bool quiet = false;          // print neither hints nor status lines
        std::FILE* out = stdout;
        // Message 59: the plug-in's GUI is idle, also from inside its own modal loops (a
        // popup menu), where this is the host's only moment to do its own work.
        std::function<void()> onIdle = nullptr;
    };

    explicit ReferenceHost(Options options);
    ReferenceHost(const ReferenceHost&) = delete;
    ReferenceHost& operator=(const ReferenceHost&) = delete;

    TandemHost* Object() { return &object_.host; }

    // The entries this host adds to a parameter's menu (message 18), in id order; a text of
    // "-" is a separator. Flag bit 0: greyed; bit 1: checked.
    struct MenuEntry {
        std::string text;
        std::uint32_t flags;
    };
    std::vector<MenuEntry> MenuEntries(std::int32_t parameter) const;
    // What a click on entry `id` of parameter `parameter` (message 0) did, as printed.
    std::string MenuCommand(std::int32_t parameter, std::intptr_t id);
    const std::vector<HostCall>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    // Ends a progress bar on the terminal, if one is showing.
    void EndProgress();

private:
    struct HostObject {
        TandemHost host{};
        ReferenceHost* self = nullptr;
    };
    struct PathManager {
        TandemPathManager manager{};
        ReferenceHost* self = nullptr;
    };

    static std::intptr_t TANDEM_CALL Dispatch(TandemHost* host, std::int32_t tag, std::int32_t id,
                                              std::intptr_t index, std::intptr_t value);
    static void TANDEM_CALL ParamChanged(TandemHost* host, std::int32_t tag, std::int32_t index,
                                         std::int32_t value);
    static void TANDEM_CALL ShowHint(TandemHost* host, std::int32_t tag, const char* text);
    static std::int32_t TANDEM_CALL GetPath(TandemPathManager* manager, std::int32_t number,
                                            const char* text, std::int32_t zero, std::int32_t four,
                                            char* buffer);

    std::intptr_t Answer(HostCall& call);
    void Status(const std::string& text);
    void Record(HostCall call);

    Options options_;
    HostObject object_;
    PathManager paths_;
    int translation_ = 0; // its address is the translation object handed out
    // Per parameter: whether automation is recorded (the checked entry) and linked.
    std::map<std::int32_t, bool> recording_, linked_;
    // The records handed out for message 18 stay until the next request.
    std::vector<MenuEntry> offered_;
    TandemMenuEntry entry_{};
    bool progressShowing_ = false;
    std::vector<HostCall> calls_;
};

// A readable line for a recorded call: "tag 1: 13 (0, 0)".
std::string Describe(const HostCall& call);

} // namespace tandem::host
