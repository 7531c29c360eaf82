/* A shared library that is not a plug-in: it lacks the entry. */
__attribute__((visibility("default"))) int NotAPlugIn(void) {
    return 0;
}
