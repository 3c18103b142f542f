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
     DOLVENIX_EMBED_INCBIN or, in its place, the file itself as a string for
                           the assembler, which reads it: for large files,
                           with gcc, clang and the compilers that share their
                           assembler, and ELF, COFF or Mach-O objects

   The header undefines all five, so that one file can include it once for
   each array. dolvenix_embed (CMake) writes the same lines; by hand:

     message.h:  #define DOLVENIX_EMBED_NAME message
                 #define DOLVENIX_EMBED_CONST
                 #include <dolvenix_embed.h>
     embed.c:    #define DOLVENIX_EMBED_TEXT "message_hex.c"
                 #include "message.h"
   or
     embed.c:    #define DOLVENIX_EMBED_INCBIN "data/message.txt"
                 #include "message.h"

   The text is included from this header, so its directory must be on the
   include path. The file of DOLVENIX_EMBED_INCBIN is found as the assembler
   finds it: relative to the directory the compiler runs in, and the build
   must list it as a prerequisite of the object, since the compiler's
   dependency output does not name it. In the string a " is written \\042 and
   a \ \\134 (the assembler reads the escape). The array's assembler source
   is dolvenix_embed_incbin.h, installed beside this header.
*/

#ifndef DOLVENIX_EMBED_NAME
#error "dolvenix_embed.h: define DOLVENIX_EMBED_NAME to the array's name first"
#endif

#if defined(DOLVENIX_EMBED_TEXT) && defined(DOLVENIX_EMBED_INCBIN)
#error "dolvenix_embed.h: define DOLVENIX_EMBED_TEXT or DOLVENIX_EMBED_INCBIN, not both"
#endif

/* Once for every inclusion: the helpers and their include. */
#ifndef DOLVENIX_EMBED_H_HELPERS
#define DOLVENIX_EMBED_H_HELPERS
#include <stddef.h>
/* Two levels, so that NAME is replaced before ## joins it. */
#define DOLVENIX_EMBED_JOIN_(a, b) a##b
#define DOLVENIX_EMBED_SIZE_(name) DOLVENIX_EMBED_JOIN_(name, _size)
/* In C++17 on: an array and its count as a view, dolvenix::text(NAME,
   NAME_size), and from C++20 as bytes, dolvenix::bytes(NAME, NAME_size).
   Nothing allocates. */
#if defined(__cplusplus) && (__cplusplus >= 201703L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))
#include <string_view>
#if defined(__has_include)
#if __has_include(<span>) && (__cplusplus >= 202002L || (defined(_MSVC_LANG) && _MSVC_LANG >= 202002L))
#include <span>
#endif
#endif
/* The views need C++17, and are views of a C array: clang's -Weverything
   would report both, in every file that includes this one. */
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wc++98-compat"
#if __has_warning("-Wunsafe-buffer-usage")
#pragma clang diagnostic ignored "-Wunsafe-buffer-usage"
#endif
#if __has_warning("-Wunsafe-buffer-usage-in-container")
#pragma clang diagnostic ignored "-Wunsafe-buffer-usage-in-container"
#endif
#endif
/* Each library or program keeps its own copy of the views, where they are
   not inlined: exported, they would be bound to the first library's, which
   may have been built against another version of this header. */
#if defined(__GNUC__) && (defined(__ELF__) || defined(__APPLE__))
#define DOLVENIX_EMBED_LOCAL_ __attribute__((visibility("hidden")))
#else
#define DOLVENIX_EMBED_LOCAL_
#endif
namespace dolvenix {
DOLVENIX_EMBED_LOCAL_ inline std::string_view text(const char *data, size_t size) noexcept {
  return std::string_view(data, size);
}
#if defined(__cpp_lib_span)
DOLVENIX_EMBED_LOCAL_ inline std::span<const std::byte> bytes(const char *data, size_t size) noexcept {
  return std::span<const std::byte>(reinterpret_cast<const std::byte *>(data), size);
}
#endif
}  /* namespace dolvenix */
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#endif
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

/* In the file that defines the array, either way. Up to 4096, a page: beyond
   one, a program or library that is loaded at a page boundary keeps the
   alignment only where the loader honours it (glibc from 2.35), and PE/COFF
   objects stop at 8192. + 0: an ALIGN defined empty, as a build variable that
   came out empty defines it, is refused here with this message, not by the
   preprocessor. */
#if defined(DOLVENIX_EMBED_ALIGN) && (defined(DOLVENIX_EMBED_TEXT) || defined(DOLVENIX_EMBED_INCBIN))
#if DOLVENIX_EMBED_ALIGN + 0 < 1 || DOLVENIX_EMBED_ALIGN + 0 > 4096 \
    || ((DOLVENIX_EMBED_ALIGN + 0) & (DOLVENIX_EMBED_ALIGN + 0 - 1)) != 0
#error "dolvenix_embed.h: DOLVENIX_EMBED_ALIGN must be a power of two from 1 to 4096"
#endif
#endif

#ifdef DOLVENIX_EMBED_TEXT
#ifdef __cplusplus
/* Where char is signed, the text's 0x80 to 0xFF are narrowing conversions,
   which C++ rejects. */
#error "dolvenix_embed.h: the file that defines DOLVENIX_EMBED_TEXT must be compiled as C"
#else

#ifdef DOLVENIX_EMBED_ALIGN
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

#ifdef DOLVENIX_EMBED_INCBIN
/* The bytes go through the assembler, which reads the file as it stands:
   the compiler meets no initializer, so a file of any size costs about what
   its copy costs. The assembler source is a top-level asm of a C file, which
   the compiler driver assembles as it does every C file, with the same
   flags, the note of a stack that is not executable included. */
#if !defined(__GNUC__) || !defined(__SIZEOF_SIZE_T__) || !defined(__USER_LABEL_PREFIX__)
#error "dolvenix_embed.h: DOLVENIX_EMBED_INCBIN needs a compiler with a GNU-compatible assembler (gcc, clang): define DOLVENIX_EMBED_TEXT instead"
#endif
#ifndef DOLVENIX_EMBED_H_INCBIN_HELPERS
#define DOLVENIX_EMBED_H_INCBIN_HELPERS
#define DOLVENIX_EMBED_STRING2_(x) #x
#define DOLVENIX_EMBED_STRING_(x) DOLVENIX_EMBED_STRING2_(x)
#endif
/* The names as the assembler writes C's: Mach-O and 32-bit Windows put an
   underscore in front. */
#define DOLVENIX_EMBED_ARRAY_SYMBOL_ \
  DOLVENIX_EMBED_STRING_(__USER_LABEL_PREFIX__) DOLVENIX_EMBED_STRING_(DOLVENIX_EMBED_NAME)
#define DOLVENIX_EMBED_SIZE_SYMBOL_ DOLVENIX_EMBED_STRING_(__USER_LABEL_PREFIX__) \
  DOLVENIX_EMBED_STRING_(DOLVENIX_EMBED_SIZE_(DOLVENIX_EMBED_NAME))
/* NAME_size is a size_t of the target: its width, in its byte order. */
#if __SIZEOF_SIZE_T__ == 8
#define DOLVENIX_EMBED_SIZE_T_ ".quad"
#elif __SIZEOF_SIZE_T__ == 4
#define DOLVENIX_EMBED_SIZE_T_ ".long"
#elif __SIZEOF_SIZE_T__ == 2
#define DOLVENIX_EMBED_SIZE_T_ ".short"
#else
#error "dolvenix_embed.h: DOLVENIX_EMBED_INCBIN knows a size_t of 2, 4 or 8 bytes only"
#endif
#if !defined(__ELF__) && !(defined(__APPLE__) && defined(__MACH__)) && !(defined(_WIN32) || defined(__CYGWIN__))
#error "dolvenix_embed.h: DOLVENIX_EMBED_INCBIN knows the sections of ELF, COFF and Mach-O objects only: define DOLVENIX_EMBED_TEXT instead"
#endif

/* The array's assembler source, as the build's own LARGE sources have it:
   each object format's sections, the symbols' binding and visibility, the
   alignment and NAME_size, from the one template. On ELF the sections are
   pushed and popped, which leaves the compiler's own where they were; Mach-O
   and COFF have no such stack, and the compiler's next section is .text. */
#include "dolvenix_embed_incbin.h"

#undef DOLVENIX_EMBED_ARRAY_SYMBOL_
#undef DOLVENIX_EMBED_SIZE_SYMBOL_
#undef DOLVENIX_EMBED_SIZE_T_
#undef DOLVENIX_EMBED_INCBIN
#endif

#undef DOLVENIX_EMBED_QUALIFIER_
#undef DOLVENIX_EMBED_ALIGN
#undef DOLVENIX_EMBED_CONST
#undef DOLVENIX_EMBED_NAME
