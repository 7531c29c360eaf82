#include "lv2/turtle.h"

#include "lv2/ports.h"
#include "plugin/factory_presets.h"
#include "plugin/param_units.h"
#include "plugin/params.h"
#include "util/utf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tandem::lv2 {

namespace {

// A decimal literal with enough digits to give back the same float, and always with a point
// or an exponent, so that Turtle reads it as a number of the port's float type.
std::string Number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    std::string out = text;
    // For example, 20 prints as \"20\" and becomes \"20.0\", while 0.5 and 1e+09 stay as they are.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // A quote or a backslash would otherwise end the literal or start an escape. Other bytes
        // pass through, so UTF-8 text stays intact.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The long part of a control's hint, without the host's "^x" format codes.
std::string DisplayName(const char16_t* hint) {
    std::u16string text = hint;
    // Without a bar the whole hint is used.
    if (const auto bar = text.find(u'|'); bar != std::u16string::npos) text = text.substr(bar + 1);
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'^') {
            // Skips the character after the caret as well, so a text such as \"^1Gain\" gives
            // \"Gain\". A caret at the very end is simply dropped.
            ++i;
            continue;
        }
        out += text[i];
    }
    return Utf16ToUtf8(out);
}

// Ends with an open \" ;\", so a caller must either add another statement or take those characters
// off again.
std::string PortHead(const char* kinds, std::uint32_t index, const std::string& symbol,
                     const std::string& name) {
    return "        a " + std::string(kinds) + " ;\n        lv2:index " + std::to_string(index) +
           " ;\n        lv2:symbol " + Quoted(symbol) + " ;\n        lv2:name " + Quoted(name) +
           " ;\n";
}

std::string AudioPort(std::uint32_t index, const char* symbol, const char* name, bool input) {
    std::string head =
        PortHead(input ? "lv2:AudioPort, lv2:InputPort" : "lv2:AudioPort, lv2:OutputPort", index,
                 symbol, name);
    // The three characters removed are the space, the semicolon and the newline that PortHead ends
    // with.
    return head.substr(0, head.size() - 3) + "\n"; // the last statement ends without " ;"
}

// The groups the editor shows: the filter's response, and the DC remover apart.
constexpr const char* kResponseGroup = "#response";
constexpr const char* kCenterGroup = "#dc";

std::string InGroup(const char* group) {
    return "        pg:group <" + std::string(kPluginUri) + group + "> ;\n";
}

std::string GroupTurtle(const char* group, const char* symbol, const char* name) {
    return "\n<" + std::string(kPluginUri) + group + ">\n    a pg:Group ;\n    lv2:symbol " +
           Quoted(symbol) + " ;\n    lv2:name " + Quoted(name) + " .\n";
}

std::string ParamPort(std::int32_t i) {
    const ParamSpec& param = kParams[i];
    const ControlRange range = ParamPortRange(i);
    std::string out =
        PortHead("lv2:ControlPort, lv2:InputPort", kPortFirstParam + static_cast<std::uint32_t>(i),
                 param.symbol, DisplayName(param.hint)) +
        InGroup(kResponseGroup);
    switch (param.unit) {
    case ParamUnit::FilterType: {
        out += "        lv2:portProperty lv2:integer, lv2:enumeration ;\n";
        out += "        lv2:default " + std::to_string(std::lround(range.def)) + " ;\n";
        out += "        lv2:minimum " + std::to_string(std::lround(range.min)) + " ;\n";
        out += "        lv2:maximum " + std::to_string(std::lround(range.max)) + " ;\n";
        out += "        lv2:scalePoint";
        for (std::int32_t k = 1; k <= kFilterTypeCount; ++k) {
            out += std::string(k == 1 ? " " : " ,\n            ") + "[ rdfs:label " +
                   Quoted(Utf16ToUtf8(kFilterTypeNames[k - 1])) + " ; rdf:value " +
                   std::to_string(k) + " ]";
        }
        return out + "\n";
    }
    case ParamUnit::Hertz:
        out += "        units:unit units:hz ;\n        lv2:portProperty pprops:logarithmic ;\n";
        break;
    case ParamUnit::Quality:
        out += "        rdfs:comment \"The Q of the pass and notch responses; the shelves and "
               "the peak take the same position on curves of their own.\" ;\n";
        break;
    case ParamUnit::Decibel:
        out += "        units:unit units:db ;\n";
        break;
    }
    out += "        lv2:default " + Number(range.def) + " ;\n";
    out += "        lv2:minimum " + Number(range.min) + " ;\n";
    out += "        lv2:maximum " + Number(range.max) + "\n";
    return out;
}

std::string CenterPort() {
    return PortHead("lv2:ControlPort, lv2:InputPort", kPortCenter, kCenterSwitch.symbol,
                    kCenterSwitch.name) +
           InGroup(kCenterGroup) +
           "        rdfs:comment \"Removes DC offset from the output.\" ;\n"
           "        lv2:portProperty lv2:toggled, lv2:integer ;\n"
           "        lv2:default " +
           std::string(kCenterSwitch.def ? "1" : "0") +
           " ;\n        lv2:minimum 0 ;\n        lv2:maximum 1\n";
}

std::string Base64(const std::uint8_t* bytes, std::size_t size) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        const std::size_t n = std::min<std::size_t>(3, size - i);
        std::uint32_t group = std::uint32_t(bytes[i]) << 16;
        if (n > 1) group |= std::uint32_t(bytes[i + 1]) << 8;
        if (n > 2) group |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

std::string PresetUri(const FactoryPreset& preset) {
    return std::string(kPluginUri) + "#preset-" + preset.name;
}

// The host's bypass: a click-free fade to the input (lv2/wrapper.h). Hosts show it as their
// own bypass button, not among the controls.
std::string EnabledPort() {
    return PortHead("lv2:ControlPort, lv2:InputPort", kPortEnabled, "enabled", "Enabled") +
           "        lv2:designation lv2:enabled ;\n"
           "        rdfs:comment \"Off bypasses the filter: its output fades to the input in "
           "5 ms.\" ;\n"
           "        lv2:portProperty lv2:toggled, lv2:integer, pprops:notOnGUI ;\n"
           "        lv2:default 1 ;\n        lv2:minimum 0 ;\n        lv2:maximum 1\n";
}

constexpr const char* kPrefixes = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                                  "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                                  "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
                                  "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                                  "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                  "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                  "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                                  "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                  "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
                                  "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n";

} // namespace

std::string ManifestTurtle(const std::string& binary, const std::string& pluginFile,
                           const std::string& uiBinary, const std::string& presetFile) {
    std::string presets;
    for (const FactoryPreset& preset : kFactoryPresets)
        presets += "\n<" + PresetUri(preset) + ">\n    a pset:Preset ;\n    lv2:appliesTo <" +
                   kPluginUri + "> ;\n    rdfs:seeAlso <" + presetFile + "> .\n";
    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n<" +
           std::string(kPluginUri) + ">\n    a lv2:Plugin ;\n    lv2:binary <" + binary +
           "> ;\n    rdfs:seeAlso <" + pluginFile + "> .\n\n<" + kUiUri +
           ">\n    a ui:X11UI ;\n    ui:binary <" + uiBinary +
           "> ;\n    lv2:requiredFeature ui:parent ;\n"
           "    lv2:optionalFeature ui:resize, ui:idleInterface, ui:touch ;\n"
           "    lv2:extensionData ui:idleInterface .\n" +
           presets;
}

std::string PresetsTurtle() {
    std::string out = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                      "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                      "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                      "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                      "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n<" +
                      std::string(kStateKeyUri) +
                      ">\n    a rdf:Property ;\n    rdfs:label \"settings record\" ;\n"
                      "    rdfs:comment \"The plug-in's saved settings: a version, the four raw "
                      "parameter values and the Center switch.\" .\n";
    for (const FactoryPreset& preset : kFactoryPresets) {
        out += "\n<" + PresetUri(preset) + ">\n    a pset:Preset ;\n    lv2:appliesTo <" +
               kPluginUri + "> ;\n    rdfs:label " + Quoted(preset.label) + " ;\n    lv2:port";
        for (std::int32_t i = 0; i < kParamCount; ++i)
            out += std::string(i == 0 ? " " : " ,\n        ") + "[ lv2:symbol " +
                   Quoted(kParams[i].symbol) + " ; pset:value " +
                   Number(ParamUnitValue(i, preset.values[i])) + " ]";
        out += " ,\n        [ lv2:symbol " + Quoted(kCenterSwitch.symbol) + " ; pset:value " +
               Number(preset.center ? 1 : 0) + " ] ;\n";
        // The record too, so that a host restoring the state gets exactly these raw values.
        const auto record = FactoryPresetRecord(preset);
        out += "    state:state [\n        <" + std::string(kStateKeyUri) + "> \"" +
               Base64(record.data(), record.size()) + "\"^^xsd:base64Binary\n    ] .\n";
    }
    return out;
}

std::string PluginTurtle() {
    std::string ports[kPortCount];
    ports[kPortInL] = AudioPort(kPortInL, "in_l", "Left in", true);
    ports[kPortInR] = AudioPort(kPortInR, "in_r", "Right in", true);
    ports[kPortOutL] = AudioPort(kPortOutL, "out_l", "Left out", false);
    ports[kPortOutR] = AudioPort(kPortOutR, "out_r", "Right out", false);
    for (std::int32_t i = 0; i < kParamCount; ++i)
        ports[kPortFirstParam + i] = ParamPort(i);
    ports[kPortCenter] = CenterPort();
    ports[kPortEnabled] = EnabledPort();

    std::string out = std::string(kPrefixes) + "\n<" + kPluginUri +
                      ">\n    a lv2:Plugin, lv2:FilterPlugin, doap:Project ;\n    doap:name " +
                      Quoted(kPlugFullName) + " ;\n    lv2:shortName " + Quoted(kPlugBriefName) +
                      " ;\n    doap:maintainer [ a foaf:Organization ; foaf:name " +
                      Quoted(kPlugMaker) + " ]" +
                      " ;\n    rdfs:comment \"A stereo biquad filter with seven responses and "
                      "a DC remover.\" ;\n"
                      "    lv2:optionalFeature lv2:hardRTCapable, urid:map, log:log, "
                      "work:schedule ;\n"
                      "    lv2:extensionData state:interface, work:interface ;\n"
                      "    ui:ui <" +
                      kUiUri +
                      "> ;\n"
                      "    lv2:port [\n";
    for (std::uint32_t i = 0; i < kPortCount; ++i)
        out += ports[i] + (i + 1 < kPortCount ? "    ] , [\n" : "    ] .\n");
    return out + GroupTurtle(kResponseGroup, "response", "Response") +
           GroupTurtle(kCenterGroup, "dc", "DC remover");
}

} // namespace tandem::lv2
