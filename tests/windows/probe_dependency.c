/* A library that another test library imports: it resolves only when the loader looks in
 * the folder both were copied to. */
__declspec(dllexport) int ProbeDependencyValue(void) {
    return 42;
}
