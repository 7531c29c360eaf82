#include "host/host_object.h"

#include "plugin/params.h"
#include "util/utf.h"

#include <cstring>

namespace tandem::host {

namespace {

// Copies UTF-16 units up to the terminator, or at most 65536 of them, so a missing terminator
// cannot make the loop endless. A null address gives an empty string.
std::u16string WideText(std::intptr_t address) {
    const auto* text = reinterpret_cast<const char16_t*>(address);
    if (text == nullptr) return {};
    std::u16string out;
    for (std::size_t i = 0; text[i] != 0 && i < 65536; ++i)
        out += text[i];
    return out;
}

} // namespace

ReferenceHost::ReferenceHost(Options options) : options_(std::move(options)) {
    // The tables are static because they hold only function addresses and serve every instance;
    // what differs per instance is the self pointer stored beside each protocol struct.
    static const TandemHostOps ops = {&ReferenceHost::Dispatch, &ReferenceHost::ParamChanged,
                                      &ReferenceHost::ShowHint};
    static const TandemPathManagerOps pathOps = {{}, &ReferenceHost::GetPath};
    object_.host.Ops = &ops;
    object_.host.Window = options_.mainWindow;
    object_.self = this;
    paths_.manager.Ops = &pathOps;
    paths_.self = this;
}

std::intptr_t TANDEM_CALL ReferenceHost::Dispatch(TandemHost* host, std::int32_t tag,
                                                  std::int32_t id, std::intptr_t index,
                                                  std::intptr_t value) {
    // The cast works because host is the first member of HostObject, so both share one address.
    // Keep it first; the same holds for manager in PathManager.
    ReferenceHost& self = *reinterpret_cast<HostObject*>(host)->self;
    HostCall call{HostCall::Kind::Dispatch, tag, id, index, value, {}};
    // Answer runs before Record because it fills call.text. Calls made back into this host from
    // onIdle are therefore recorded ahead of the idle message itself.
    const std::intptr_t answer = self.Answer(call);
    self.Record(std::move(call));
    return answer;
}

void TANDEM_CALL ReferenceHost::ParamChanged(TandemHost* host, std::int32_t tag, std::int32_t index,
                                             std::int32_t value) {
    ReferenceHost& self = *reinterpret_cast<HostObject*>(host)->self;
    self.Record({HostCall::Kind::ParamChanged, tag, index, 0, value, {}});
}

void TANDEM_CALL ReferenceHost::ShowHint(TandemHost* host, std::int32_t tag, const char* text) {
    ReferenceHost& self = *reinterpret_cast<HostObject*>(host)->self;
    HostCall call{HostCall::Kind::ShowHint, tag, 0, 0, 0, text ? text : ""};
    // When tracing, Record prints the hint already, so this line would show it twice.
    if (!self.options_.quiet && !self.options_.trace)
        std::fprintf(self.options_.out, "hint: %s\n", call.text.c_str());
    self.Record(std::move(call));
}

std::int32_t TANDEM_CALL ReferenceHost::GetPath(TandemPathManager* manager, std::int32_t number,
                                                const char*, std::int32_t, std::int32_t,
                                                char* buffer) {
    ReferenceHost& self = *reinterpret_cast<PathManager*>(manager)->self;
    if (number != TANDEM_PATH_CATALOGUES || buffer == nullptr) return 0;
    const std::string& folder = self.options_.catalogueFolder;
    // A size equal to the buffer is refused too, since the copy below adds the terminating zero.
    if (folder.empty() || folder.size() >= TANDEM_PATH_BUFFER) return 0;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return 1;
}

std::intptr_t ReferenceHost::Answer(HostCall& call) {
    switch (call.id) {
    case TANDEM_HOST_HOST_TEXT:
        return reinterpret_cast<std::intptr_t>(options_.name.c_str());
    case TANDEM_HOST_MAIN_WINDOW:
        return options_.mainWindow;
    case TANDEM_HOST_PATH_MANAGER:
        return reinterpret_cast<std::intptr_t>(&paths_.manager);
    case TANDEM_HOST_TRANSLATION:
        return reinterpret_cast<std::intptr_t>(&translation_);
    case TANDEM_HOST_STATUS:
        call.text = call.value ? reinterpret_cast<const char*>(call.value) : "";
        Status(call.text);
        return 0;
    case TANDEM_HOST_MENU_ENTRY: {
        // The entry's record and text stay valid until the next request.
        offered_ = MenuEntries(std::int32_t(call.index));
        if (call.value < 0 || std::size_t(call.value) >= offered_.size()) return 0;
        const MenuEntry& e = offered_[std::size_t(call.value)];
        entry_ = {e.text.c_str(), e.flags};
        call.text = e.text;
        return reinterpret_cast<std::intptr_t>(&entry_);
    }
    case TANDEM_HOST_MENU_CLICK:
        call.text = MenuCommand(std::int32_t(call.index), call.value);
        std::fprintf(options_.out, "menu command: %s\n", call.text.c_str());
        std::fflush(options_.out);
        return 0;
    case TANDEM_HOST_IDLE:
        if (options_.onIdle) options_.onIdle();
        return 0;
    case TANDEM_HOST_GESTURE:
        if (call.index >= 0 && call.index < kParamCount) {
            std::fprintf(options_.out, "gesture: %s %s\n", call.value ? "begin" : "end",
                         kParams[call.index].name);
            std::fflush(options_.out);
        }
        return 0;
    case TANDEM_HOST_EXCEPTION:
        call.text = Utf16ToUtf8(WideText(call.index));
        EndProgress();
        std::fprintf(stderr, "error: %s\n", call.text.c_str());
        if (const std::string trace = Utf16ToUtf8(WideText(call.value)); !trace.empty())
            std::fprintf(stderr, "%s\n", trace.c_str());
        return 0;
    default:
        return 0;
    }
}

std::vector<ReferenceHost::MenuEntry> ReferenceHost::MenuEntries(std::int32_t parameter) const {
    // Looks up without inserting, which keeps this method const; an unknown parameter counts as
    // false.
    const auto get = [](const std::map<std::int32_t, bool>& m, std::int32_t p) {
        auto it = m.find(p);
        return it != m.end() && it->second;
    };
    const bool recording = get(recording_, parameter), linked = get(linked_, parameter);
    return {
        {"Edit events", 0},
        {linked ? "Unlink controller" : "Link to controller\u2026", 0},
        {"-", 0},
        {"Record automation", recording ? 2u : 0u},
        {"Clear automation", recording ? 0u : 1u},
    };
}

std::string ReferenceHost::MenuCommand(std::int32_t parameter, std::intptr_t id) {
    // Taken before the switch, so the result names the entry as the user saw it: a first click on
    // entry 1 reports "Link to controller…", though the next menu says "Unlink controller".
    const std::vector<MenuEntry> entries = MenuEntries(parameter);
    const std::string what = id >= 0 && std::size_t(id) < entries.size()
                                 ? "\"" + entries[std::size_t(id)].text + "\""
                                 : "no such entry";
    // The ids are positions in the MenuEntries list, so reordering that list means changing these
    // cases too.
    switch (id) {
    case 1:
        linked_[parameter] = !linked_[parameter];
        break;
    case 3:
        recording_[parameter] = !recording_[parameter];
        break;
    case 4:
        recording_[parameter] = false;
        break;
    default:
        break;
    }
    return "parameter " + std::to_string(parameter) + ", entry " + std::to_string(id) + " " + what;
}

void ReferenceHost::Status(const std::string& text) {
    if (options_.quiet) return;
    // "^." and a letter a..u: a progress position of 0..20 twentieths.
    if (text.size() >= 3 && text[0] == '^' && text[1] == '.' && text[2] >= 'a' && text[2] <= 'u') {
        // For "^.k Loading", 'k' - 'a' is 10: ten hash marks, ten spaces, then " Loading". The
        // carriage return redraws the bar over the previous one.
        const int filled = text[2] - 'a';
        std::fprintf(stderr, "\r[%.*s%.*s] %s", filled, "####################", 20 - filled,
                     "                    ", text.c_str() + 3);
        std::fflush(stderr);
        progressShowing_ = true;
        return;
    }
    EndProgress();
    std::fprintf(options_.out, "status: %s\n", text.c_str());
}

void ReferenceHost::EndProgress() {
    if (!progressShowing_) return;
    std::fprintf(stderr, "\n");
    progressShowing_ = false;
}

void ReferenceHost::Record(HostCall call) {
    if (options_.trace) std::fprintf(options_.out, "%s\n", Describe(call).c_str());
    // The list grows with every call until ClearCalls empties it.
    calls_.push_back(std::move(call));
}

std::string Describe(const HostCall& call) {
    // Holds just the numeric part, which is bounded; text of any length is appended as a
    // std::string and is not cut.
    char line[160];
    switch (call.kind) {
    case HostCall::Kind::ParamChanged:
        std::snprintf(line, sizeof line, "tag %d: ParamChanged(%d, %lld)", call.tag, call.id,
                      static_cast<long long>(call.value));
        return line;
    case HostCall::Kind::ShowHint:
        std::snprintf(line, sizeof line, "tag %d: ShowHint ", call.tag);
        // The parentheses build a std::string first; a char array plus a literal would not
        // compile.
        return line + ("\"" + call.text + "\"");
    case HostCall::Kind::Dispatch:
        break;
    }
    std::snprintf(line, sizeof line, "tag %d: message %d (index %lld, value %lld)", call.tag,
                  call.id, static_cast<long long>(call.index), static_cast<long long>(call.value));
    std::string out = line;
    if (!call.text.empty()) out += " \"" + call.text + "\"";
    return out;
}

} // namespace tandem::host
