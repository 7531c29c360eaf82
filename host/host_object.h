// The reference host's object: what a plug-in instance calls back. It answers every message
// the protocol documents, prints hints, status and progress, and records every call when
// asked to.
#pragma once

#include "plugin/protocol.h"

#include <cstdint>
#include <cstdio>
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
    };

    explicit ReferenceHost(Options options);
    ReferenceHost(const ReferenceHost&) = delete;
    ReferenceHost& operator=(const ReferenceHost&) = delete;

    TandemHost* Object() { return &object_.host; }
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
    bool progressShowing_ = false;
    std::vector<HostCall> calls_;
};

// A readable line for a recorded call: "tag 1: 13 (0, 0)".
std::string Describe(const HostCall& call);

} // namespace tandem::host
