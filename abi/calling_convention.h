/* The calling convention of every table and export that crosses a library boundary: the
 * plug-in's protocol and the helper libraries' interfaces. Plain C.
 *
 * Standard 32-bit Windows convention on that target (callee cleans the stack); the native
 * convention elsewhere. */
#ifndef TANDEM_ABI_CALLING_CONVENTION_H
#define TANDEM_ABI_CALLING_CONVENTION_H

#if defined(_WIN32) && defined(__i386__)
#define TANDEM_CALL __stdcall
#else
#define TANDEM_CALL
#endif

#endif /* TANDEM_ABI_CALLING_CONVENTION_H */
