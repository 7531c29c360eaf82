// Linked into every test program: the environment a test runs in is the same whatever the
// machine and the developer's shell, before main and so before any test or any child process
// a test starts.
//
// The registry folder and the system fonts folder cannot exist (paths below /dev/null, which
// is no folder): no test reads the user's settings, one that writes without a registry of its
// own fails instead of sharing one with the others, and no Windows face installed on the
// machine (a segoeui.ttf that would switch the named styles) is seen. The display overrides a
// developer may have set for a manual run are removed.
#include <cstdlib>
#include <initializer_list>

namespace {

const bool kTestEnvironment = [] {
    ::setenv("TANDEM_REGISTRY_DIR", "/dev/null/tandem-test-registry", 1);
    ::setenv("TANDEM_FONTS_DIR", "/dev/null/tandem-test-fonts", 1);
    for (const char* name :
         {"TANDEM_SCREEN_PPI", "TANDEM_DESKTOP_HEIGHT", "TANDEM_TRUE_PPI", "TANDEM_DISPLAY_HZ"})
        ::unsetenv(name);
    return true;
}();

} // namespace
