/* dolvenix_embed.h: declares, and in one C file defines, an array from the
   text that dolvenix wrote, under a name of its own.

   The arrays are hidden in a shared library where the objects have
   visibility. Define before each #include:
     DOLVENIX_EMBED_NAME   the array's name, NAME: the header declares
                           `extern char NAME[]` and `extern const size_t NAME_size`
                           for C and, with C linkage, for C++
     DOLVENIX_EMBED_CONST  (defined or not) `const char NAME[]`, in read-only data
     DOLVENIX_EMBED_ALIGN  (optional) the array's alignment in bytes: a power of
                           two from 1 to 4096
     DOLVENIX_EMBED_TEXT   in the one C file that defines the array: the file the
                           tool wrote, as "name" or <name>

   The header undefines all four, so that one file can include it once for
   each array. dolvenix_embed (CMake) writes the same lines; by hand:

     message.h:  #define DOLVENIX_EMBED_NAME message
                 #define DOLVENIX_EMBED_CONST
                 #include <dolvenix_embed.h>
     embed.c:    #define DOLVENIX_EMBED_TEXT "message_hex.c"
                 #include "message.h"

   The text is included from this header, so its directory must be on the
   include path.
*/

#ifndef DOLVENIX_EMBED_NAME
#error "dolvenix_embed.h: define DOLVENIX_EMBED_NAME to the array's name first"
#endif

/* Once for every inclusion: the helpers and their include. */
#ifndef DOLVENIX_EMBED_H_HELPERS
#define DOLVENIX_EMBED_H_HELPERS
#include <stddef.h>
/* Two levels, so that NAME is replaced before ## joins it. */
#define DOLVENIX_EMBED_JOIN_(a, b) a##b
#define DOLVENIX_EMBED_SIZE_(name) DOLVENIX_EMBED_JOIN_(name, _size)
#endif

#ifdef DOLVENIX_EMBED_CONST
#define DOLVENIX_EMBED_QUALIFIER_ const
#else
#define DOLVENIX_EMBED_QUALIFIER_
#endif

/* Where the objects have visibility (ELF, Mach-O), the arrays stay inside the
   library or program that defines them: an exported one would be bound to
   another library's of the same name. */
#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))
#pragma GCC visibility push(hidden)
#endif

/* NAME_size bytes, followed by a 0 that is not counted. */
extern DOLVENIX_EMBED_QUALIFIER_ char DOLVENIX_EMBED_NAME[];
extern const size_t DOLVENIX_EMBED_SIZE_(DOLVENIX_EMBED_NAME);

#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#ifdef DOLVENIX_EMBED_TEXT
#ifdef __cplusplus
/* Where char is signed, the text's 0x80 to 0xFF are narrowing conversions,
   which C++ rejects. */
#error "dolvenix_embed.h: the file that defines DOLVENIX_EMBED_TEXT must be compiled as C"
#else

#ifdef DOLVENIX_EMBED_ALIGN
/* Up to 4096, a page: beyond one, a program or library that is loaded at a
   page boundary keeps the alignment only where the loader honours it (glibc
   from 2.35), and PE/COFF objects stop at 8192. */
/* + 0: an ALIGN defined empty, as a build variable that came out empty
   defines it, is refused here with this message, not by the preprocessor. */
#if DOLVENIX_EMBED_ALIGN + 0 < 1 || DOLVENIX_EMBED_ALIGN + 0 > 4096 \
    || ((DOLVENIX_EMBED_ALIGN + 0) & (DOLVENIX_EMBED_ALIGN + 0 - 1)) != 0
#error "dolvenix_embed.h: DOLVENIX_EMBED_ALIGN must be a power of two from 1 to 4096"
#endif
/* An alignment specifier may stand among the declaration's specifiers, so it
   goes in front of the name, after the text's `char`. */
#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define DOLVENIX_EMBED_ALIGNMENT_ _Alignas(DOLVENIX_EMBED_ALIGN)
#elif defined(__GNUC__)
#define DOLVENIX_EMBED_ALIGNMENT_ __attribute__((aligned(DOLVENIX_EMBED_ALIGN)))
#else
#error "dolvenix_embed.h: DOLVENIX_EMBED_ALIGN needs C11 or a compiler with GNU attributes"
#endif
#else
#define DOLVENIX_EMBED_ALIGNMENT_
#endif

/* The tool's text assigns 0x80 to 0xFF to plain char and ends without a line
   end, which strict flags report (gcc: -Woverflow under -Wpedantic,
   -Wconversion; clang: -Wsign-conversion, -Wnewline-eof). The warnings are
   turned off for the included text alone, so that the rest of the file keeps
   every flag it is given. */
#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))
#pragma GCC visibility push(hidden)
#endif
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverflow"
#pragma GCC diagnostic ignored "-Wconversion"
#endif

/* The text declares `char  hexdata[] = {`. */
#define hexdata DOLVENIX_EMBED_ALIGNMENT_ DOLVENIX_EMBED_QUALIFIER_ DOLVENIX_EMBED_NAME
#include DOLVENIX_EMBED_TEXT
#undef hexdata

#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/* sizeof needs the complete array, which only this file sees. */
const size_t DOLVENIX_EMBED_SIZE_(DOLVENIX_EMBED_NAME) = sizeof DOLVENIX_EMBED_NAME - 1;
#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))
#pragma GCC visibility pop
#endif

#undef DOLVENIX_EMBED_ALIGNMENT_
#endif
#undef DOLVENIX_EMBED_TEXT
#endif

#undef DOLVENIX_EMBED_QUALIFIER_
#undef DOLVENIX_EMBED_ALIGN
#undef DOLVENIX_EMBED_CONST
#undef DOLVENIX_EMBED_NAME
