// The saved state: round trip, refusal of broken streams and records, and survival of random
// ones. "Unchanged" is seen from outside: the instance saves the same bytes as before, and
// renders the same samples as a fresh instance given the same state.
#include "host/validate/checks.h"
#include "host/validate/harness.h"

#include <algorithm>
#include <cstring>

namespace tandem::validate {
namespace {

std::string Show(const Bytes& bytes) {
    std::string out;
    char hex[4];
    for (std::size_t i = 0; i < bytes.size() && i < 32; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        out += (i ? " " : "") + std::string(hex);
    }
    if (bytes.size() > 32) out += " ...";
    return out.empty() ? "(empty)" : out;
}

// Moves every parameter away from its current value: to the end of its range that is
// farther from it.
void ChangeEveryParameter(Instance& plug) {
    for (std::int32_t i = 0; i < plug.ParamCount(); ++i) {
        const Instance::Range range = plug.ParamRange(i);
        const std::int32_t now = plug.Param(i, 0, TANDEM_PARAM_GET);
        const std::int64_t toMin = std::int64_t{now} - range.min;
        const std::int64_t toMax = std::int64_t{range.max} - now;
        plug.Param(i, toMin > toMax ? range.min : range.max,
                   TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL);
    }
}

// Every parameter at a random point, the editor's controls moved with it.
void RandomControlSetting(Instance& plug, Random& random) {
    RandomSetting(plug, random, TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL);
}

// The output of `plug` for a fixed noise input, the instance's first render.
std::vector<float> Sound(Instance& plug, std::uint64_t seed) {
    constexpr std::int32_t kFrames = 2048;
    Random random(seed);
    GuardedBlock in(kFrames, GuardedBlock::Role::Input), out(kFrames, GuardedBlock::Role::Output);
    in.FillNoise(random, 1.0f, kFrames);
    plug.SetSampleRate(44100);
    plug.Render(in.Data(), out.Data(), kFrames);
    return std::vector<float>(out.Data(), out.Data() + 2 * kFrames);
}

bool SameSamples(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

CheckResult CheckState(const CheckContext& context) {
    Library library(context.path);
    TestHost host;
    Random random(context.seed ^ 0x57A7ull);
    // Sounds of two instances say something about the state only when the instances do not
    // influence each other (the instances check's subject).
    const bool compareSounds = !InstancesInfluenceEachOther(library, host);

    context.Step("round trip");
    Bytes changed;
    {
        Instance a(library, host, 1);
        const Bytes initial = a.Save();
        TANDEM_REQUIRE(a.Save() == initial, "two saves in a row differ");
        ChangeEveryParameter(a);
        changed = a.Save();
        TANDEM_REQUIRE(a.Save() == changed, "two saves in a row differ after a change");
        TANDEM_REQUIRE(a.ParamCount() == 0 || changed != initial,
                       "changing every parameter leaves the saved state as it was: " +
                           Show(initial));
        Instance b(library, host, 2);
        b.Load(changed);
        const Bytes again = b.Save();
        TANDEM_REQUIRE(again == changed,
                       "a fresh instance loading " + Show(changed) + " saves " + Show(again));
        TANDEM_REQUIRE(!compareSounds || SameSamples(Sound(a, 1), Sound(b, 1)),
                       "a fresh instance loading the state renders other samples than its source");
    }
    TANDEM_REQUIRE(!changed.empty(), "the saved state is empty");

    // Save, load, save at random settings: the bytes stay the same and the loaded instance
    // renders as its source. Settings inside the ranges show what the range ends above cannot,
    // a value that moves by a rounding on its way through the record.
    const int settings = context.Scaled(8);
    for (int k = 0; k < settings; ++k) {
        const std::uint64_t seed = random.Next();
        const std::string what = "random setting " + Hex(seed);
        context.Step("save, load, save at " + what);
        Instance source(library, host, 1);
        Random values(seed);
        RandomControlSetting(source, values);
        const Bytes saved = source.Save();
        Instance copy(library, host, 2);
        copy.Load(saved);
        const Bytes again = copy.Save();
        TANDEM_REQUIRE(again == saved, "save, load, save at " + what + ": the first save gives " +
                                           Show(saved) + ", the second " + Show(again));
        TANDEM_REQUIRE(!compareSounds || SameSamples(Sound(source, 3), Sound(copy, 3)),
                       "an instance loading the state of " + what +
                           " renders other samples than its source");
    }

    // A settled instance X and a different state Y that each refused load tries to bring in.
    Bytes settled;
    {
        Instance x(library, host, 3);
        RandomControlSetting(x, random);
        settled = x.Save();
    }
    Bytes other = changed;
    if (other == settled) {
        Instance y(library, host, 4);
        Random r(random.Next());
        RandomControlSetting(y, r);
        other = y.Save();
    }
    int readCalls = 0;
    {
        Instance counter(library, host, 5);
        MemoryStream stream(other);
        counter.Load(stream);
        readCalls = stream.ReadCalls();
    }

    std::uint64_t refused = 0;
    // `whole`: the stream still holds the whole record, and a plug-in that reads on after a
    // short read may take it.
    const auto expectRefused = [&](Instance& plug, MemoryStream& stream, const std::string& what,
                                   bool whole = false) {
        context.Step(what);
        plug.Load(stream);
        const Bytes now = plug.Save();
        if (whole && now == other) {
            plug.Load(settled);
            return;
        }
        TANDEM_REQUIRE(now == settled, what + " changed the instance: it saved " + Show(settled) +
                                           " before and " + Show(now) + " after");
        ++refused;
    };
    const auto expectSameSound = [&](Instance& plug, const std::string& what) {
        Instance fresh(library, host, 6);
        fresh.Load(settled);
        TANDEM_REQUIRE(!compareSounds || SameSamples(Sound(plug, 2), Sound(fresh, 2)),
                       "after " + what +
                           " the instance saves its old state but renders other samples");
    };

    {
        Instance plug(library, host, 7);
        plug.Load(settled);
        for (const auto fault : {MemoryStream::Fault::Fail, MemoryStream::Fault::Short}) {
            for (int call = 0; call < readCalls; ++call) {
                MemoryStream stream(other, fault, call);
                expectRefused(
                    plug, stream,
                    std::string(fault == MemoryStream::Fault::Fail ? "a failed" : "a short") +
                        " read at call " + std::to_string(call + 1) + " of " +
                        std::to_string(readCalls),
                    fault == MemoryStream::Fault::Short);
            }
        }
        expectSameSound(plug, "failed reads");
    }
    {
        Instance plug(library, host, 8);
        plug.Load(settled);
        for (std::size_t length = 0; length < other.size(); ++length) {
            MemoryStream stream(Bytes(other.begin(), other.begin() + length));
            expectRefused(plug, stream,
                          length == 0 ? std::string("an empty state")
                                      : "a state cut to " + std::to_string(length) + " of " +
                                            std::to_string(other.size()) + " bytes");
        }
        if (other.size() >= 4) {
            std::int32_t version;
            std::memcpy(&version, other.data(), 4);
            for (const std::int32_t future : {version + 1, INT32_MAX}) {
                Bytes newer = other;
                std::memcpy(newer.data(), &future, 4);
                MemoryStream stream(newer);
                expectRefused(plug, stream, "a state of version " + std::to_string(future));
            }
        }
        expectSameSound(plug, "truncated and future states");
    }

    // Streams that move a few bytes a call, in prime-sized pieces so that no field of a record
    // lines up with them: a save either reports a failure or stores the whole record, and a
    // load takes the whole record or leaves the instance as it was.
    std::uint64_t pieceSizes = 0;
    for (const std::uint32_t piece : {1u, 2u, 3u, 5u, 7u, 11u, 13u}) {
        const std::string pieces = "a stream moving " + std::to_string(piece) + " byte" +
                                   (piece > 1 ? "s" : "") + " a call";
        context.Step("saving through " + pieces);
        Instance plug(library, host, 12);
        plug.Load(settled);
        MemoryStream out;
        out.SetPieces(piece);
        const std::int32_t result = plug.Save(out);
        TANDEM_REQUIRE(result < 0 || out.Data() == settled,
                       "saving through " + pieces + " reports success (" +
                           Hex(static_cast<std::uint32_t>(result)) + ") but stores " +
                           Show(out.Data()) + " instead of " + Show(settled));
        context.Step("loading through " + pieces);
        MemoryStream in(other);
        in.SetPieces(piece);
        plug.Load(in);
        const Bytes now = plug.Save();
        TANDEM_REQUIRE(now == settled || now == other,
                       "loading " + Show(other) + " through " + pieces +
                           " leaves an instance that saves " + Show(now) +
                           ", neither its old state " + Show(settled) + " nor the loaded one");
        ++pieceSizes;
    }

    // Each of the first bytes of a valid record set to every other value, each load followed
    // by a render: a load that trips over one value of one byte is found whatever the seed.
    std::uint64_t variants = 0;
    {
        constexpr std::int32_t kFrames = 64;
        Instance plug(library, host, 11);
        GuardedBlock in(kFrames, GuardedBlock::Role::Input),
            out(kFrames, GuardedBlock::Role::Output);
        in.FillNoise(random, 1.0f, kFrames);
        const std::size_t bytes = std::min<std::size_t>(other.size(), 32);
        for (std::size_t at = 0; at < bytes; ++at) {
            for (int value = 0; value < 256; ++value) {
                if (value == other[at]) continue;
                Bytes variant = other;
                variant[at] = static_cast<std::uint8_t>(value);
                const std::string what = "the saved state with byte " + std::to_string(at) +
                                         " set to " + Hex(static_cast<std::uint64_t>(value)) +
                                         " (" + Show(variant) + ")";
                context.Step("loading " + what);
                plug.Load(settled);
                plug.Load(variant);
                out.Mark();
                plug.Render(in.Data(), out.Data(), kFrames);
                const std::string fault = OutputFault(out.Data(), kFrames, true);
                TANDEM_REQUIRE(fault.empty(), "after loading " + what + ": " + fault);
                ++variants;
            }
        }
    }

    // Random records, half of them behind a real version number, up to 1 MiB: the instance
    // keeps working, and what it then saves loads back to the same bytes.
    const int count = context.Scaled(300);
    std::uint64_t accepted = 0;
    for (int k = 0; k < count; ++k) {
        std::size_t size;
        if (random.Chance(0.7))
            size = static_cast<std::size_t>(random.Between(0, 64));
        else if (random.Chance(0.7))
            size = static_cast<std::size_t>(random.Between(64, 4096));
        else
            size = static_cast<std::size_t>(random.Between(4096, 1 << 20));
        Bytes bytes(size);
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(random.Next());
        if (size >= 4 && random.Chance(0.5)) std::memcpy(bytes.data(), other.data(), 4);
        const std::string what = "random state " + std::to_string(k) + " (" + std::to_string(size) +
                                 " bytes: " + Show(bytes) + ")";
        context.Step(what);
        Instance plug(library, host, 9);
        plug.Load(settled);
        plug.Load(bytes);
        const Bytes now = plug.Save();
        GuardedBlock in(256, GuardedBlock::Role::Input), out(256, GuardedBlock::Role::Output);
        in.FillNoise(random, 1.0f, 256);
        plug.Render(in.Data(), out.Data(), 256);
        const std::string fault = OutputFault(out.Data(), 256, true);
        TANDEM_REQUIRE(fault.empty(), "after " + what + ": " + fault);
        if (now == settled) continue;
        ++accepted;
        Instance again(library, host, 10);
        again.Load(now);
        TANDEM_REQUIRE(again.Save() == now, "after " + what + " the instance saves " + Show(now) +
                                                ", which loads back as " + Show(again.Save()));
    }
    return {Status::Pass,
            "round trip of " + std::to_string(changed.size()) + " bytes and of " +
                std::to_string(settings) + " random settings; " + std::to_string(pieceSizes) +
                " streams in small pieces; " + std::to_string(refused) + " broken loads refused; " +
                std::to_string(variants) + " one-byte variants and " + std::to_string(count) +
                " random states (" + std::to_string(accepted) + " taken) left it working"};
}

} // namespace tandem::validate
