/* A library for the module-loading tests: it imports probe_dependency.dll. */
__declspec(dllimport) int ProbeDependencyValue(void);

__declspec(dllexport) int ProbeValue(void) {
    return ProbeDependencyValue() + 1;
}
