# dolvenix_embed(<target> <file> [NAME <identifier>] [CONST] [ALIGN <bytes>] [LARGE])
#
# Compiles the bytes of <file> into <target> as `char NAME[]` (the bytes and a
# final 0) and `const size_t NAME_size` (the byte count), declared for C and
# C++ in "NAME.h". NAME defaults to the file's name made into a C identifier.
# CONST makes it `const char NAME[]`, in read-only data; ALIGN puts it at a
# multiple of <bytes>, a power of two up to 4096. LARGE gives the file to the
# assembler instead, which reads it as it stands, for files that the text
# would take the compiler minutes and gigabytes to compile; where the
# compiler has no GNU-compatible assembler, the configure warns, and the text
# is used. Otherwise the array text is written at build time by the dolvenix
# tool: the target dolvenix::dolvenix
# (installed, or built in the same tree), or the tool named by
# DOLVENIX_EXECUTABLE, which a cross build sets to one that runs on the build
# machine. The installed dolvenix_embed.h makes the array from the text, as it
# does for other build systems.
#
# NAME and NAME_size are external names of the whole program, so one NAME
# stands for one file throughout the build. The rules are made at the end of
# the calling directory, when every custom command that may make the file is
# known.
#
# This file is also the build step, run by `cmake -P` with DOLVENIX_EMBED_PART
# set: see below. Included from a `cmake -P` script of its own, it only
# defines its functions.
cmake_policy(VERSION 3.20...3.25)

# <path> with <content>, written only where it differs, so that a configure
# or a step that changes nothing changes no time stamp, and nothing that
# depends on the file is made again.
function(_dolvenix_embed_write_changed path content)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${path}" "${content}")
  endif()
endfunction()

# A field of a list's item or of a part's line: its own ; and the [ ] and
# \ that a list reads are spelled out, and the % that spells them. A field
# without % is as it was.
function(_dolvenix_embed_field text out)
  string(REPLACE "%" "%25" text "${text}")
  string(REPLACE ";" "%3B" text "${text}")
  string(REPLACE "[" "%5B" text "${text}")
  string(REPLACE "]" "%5D" text "${text}")
  string(REPLACE "\\" "%5C" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_dolvenix_embed_unfield text out)
  string(REPLACE "%3B" ";" text "${text}")
  string(REPLACE "%5B" "[" text "${text}")
  string(REPLACE "%5D" "]" text "${text}")
  string(REPLACE "%5C" "\\" text "${text}")
  string(REPLACE "%25" "%" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The build step of a part of a target's calls: this file, run by `cmake -P`
# with DOLVENIX_EMBED_PART naming the part's list (written at the configure,
# a call a line, encoded as _dolvenix_embed_encode does) and
# DOLVENIX_EMBED_TOOL the tool. It writes each call's header and wrapper where
# they differ, runs the tool for each text that is not current, and touches
# the part's stamp last. One step for many calls: the configure of a
# custom command and a generated source for each call cost several times
# what the calls themselves do.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED DOLVENIX_EMBED_PART)
  string(REPLACE "%3B" ";" part "${DOLVENIX_EMBED_PART}")
  string(REPLACE "%24" "$" part "${part}")
  string(REPLACE "%25" "%" part "${part}")
  set(tool "${DOLVENIX_EMBED_TOOL}")

  # The first line is the directory of the generated files.
  file(READ "${part}" lines)
  string(REGEX MATCH "^([^\n]*)\n?(.*)$" lines "${lines}")
  set(dir "${CMAKE_MATCH_1}")
  set(lines "${CMAKE_MATCH_2}")
  _dolvenix_embed_unfield("${dir}" dir)
  string(REGEX REPLACE "[.]part[0-9]+$" "" made_dir "${part}")
  # No line holds a ;, [ or ] of its own (_dolvenix_embed_field).
  string(REPLACE "\n" ";" lines "${lines}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^|]*)[|]([^|]*)[|]([^|]*)[|]([^|]*)[|]([^|]*)$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(options "${CMAKE_MATCH_2}")
    set(file "${CMAKE_MATCH_3}")
    set(input "${CMAKE_MATCH_4}")
    set(incbin "${CMAKE_MATCH_5}")
    foreach(field IN ITEMS file input incbin)
      _dolvenix_embed_unfield("${${field}}" ${field})
    endforeach()
    # The header and the wrapper depend only on NAME, CONST, ALIGN and, for
    # LARGE, the file's path, so that they are the same bytes in any build
    # directory. dolvenix_embed.h declares the array, and with
    # DOLVENIX_EMBED_TEXT defined, defines it from the tool's text, silent
    # under strict flags, and hidden where the objects have visibility.
    set(qualifiers "")
    if(options MATCHES "(^|,)CONST(,|$)")
      string(APPEND qualifiers "#define DOLVENIX_EMBED_CONST\n")
    endif()
    if(options MATCHES "(^|,)ALIGN,([0-9]+)(,|$)")
      string(APPEND qualifiers "#define DOLVENIX_EMBED_ALIGN ${CMAKE_MATCH_2}\n")
    endif()
    _dolvenix_embed_write_changed("${dir}/${name}.h" "\
/* Written by dolvenix_embed: declares ${name}, the embedded bytes and a final
   0 that is not counted, and their count, const size_t ${name}_size, for C
   and C++ (see dolvenix_embed.h). */
#ifndef DOLVENIX_EMBED_${name}_H
#define DOLVENIX_EMBED_${name}_H

#define DOLVENIX_EMBED_NAME ${name}
${qualifiers}#include \"dolvenix_embed.h\"

#endif
")
    if(NOT incbin STREQUAL "")
      # LARGE: the assembler reads the file, which the configure made a
      # prerequisite of the object.
      _dolvenix_embed_write_changed("${dir}/${name}.c" "\
/* Written by dolvenix_embed: ${name} from the file below, which the
   assembler reads (LARGE). */
#define DOLVENIX_EMBED_INCBIN \"${incbin}\"
#include \"${name}.h\"
")
      continue()
    endif()
    _dolvenix_embed_write_changed("${dir}/${name}.c" "\
/* Written by dolvenix_embed: ${name} from the text dolvenix wrote. */
#define DOLVENIX_EMBED_TEXT \"${name}.inc\"
#include \"${name}.h\"
")
    set(text "${dir}/${name}.inc")
    # What the text was made from, the file and the tool, is in a file of
    # the NAME among the build's own files (it names paths of the build),
    # written after the text and removed before it is made again, so that it
    # never names what the text is not. A text is made again where that
    # differs, which follows a NAME from one step to another, or where the
    # file or the tool is newer than the text (or as new: a time stamp that
    # cannot tell is taken as a change).
    set(source "${input}\n${tool}\n")
    set(made_from "${made_dir}/${name}")
    set(made "")
    if(EXISTS "${made_from}")
      file(READ "${made_from}" made)
    endif()
    if(NOT made STREQUAL source OR NOT EXISTS "${text}" OR "${input}" IS_NEWER_THAN "${text}"
        OR "${tool}" IS_NEWER_THAN "${text}")
      message(STATUS "Embedding ${file} as ${name}")
      file(REMOVE "${made_from}")
      # The text goes to a temporary name, and takes the text's place only
      # after the tool succeeded and only where it differs.
      execute_process(
        COMMAND "${tool}" "${input}"
        OUTPUT_FILE "${text}.tmp"
        ERROR_VARIABLE errors
        RESULT_VARIABLE status)
      if(NOT status STREQUAL "0")
        # The tool's ERR line has no line end of its own. Nothing of the
        # text stays, so that no build takes it as current, and the stamp
        # goes too, so that a Makefile, which does not look at what the step
        # makes besides it, runs the step again.
        message(NOTICE "${errors}")
        file(REMOVE "${text}.tmp" "${text}" "${part}.done")
        message(FATAL_ERROR "dolvenix_embed: ${tool} failed (${status}) on ${input}")
      endif()
      if(EXISTS "${text}")
        file(SHA256 "${text}.tmp" new_hash)
        file(SHA256 "${text}" old_hash)
      else()
        set(new_hash new)
        set(old_hash "")
      endif()
      if(new_hash STREQUAL old_hash)
        file(REMOVE "${text}.tmp")
      else()
        file(RENAME "${text}.tmp" "${text}")
      endif()
      file(WRITE "${made_from}" "${source}")
    endif()
  endforeach()
  file(TOUCH "${part}.done")
  return()
endif()

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(DOLVENIX_EXECUTABLE "" CACHE FILEPATH
    "dolvenix for dolvenix_embed to run; empty: the dolvenix::dolvenix target")
endif()
# The header that makes the array from the tool's text: the file that
# includes this one names it, installed or in the source tree.
set_property(GLOBAL PROPERTY DOLVENIX_EMBED_HEADER "${dolvenix_embed_header}")

# The names that an array cannot have, each a GLOBAL property that holds the
# reason: one look-up per call, however many names there are. Given from the
# least to the most telling reason, so that of a name with two the more
# telling one stays.
function(_dolvenix_embed_reserve reason)
  foreach(name IN LISTS ARGN)
    string(REPLACE "@name@" "${name}" text "${reason}")
    set_property(GLOBAL PROPERTY DOLVENIX_EMBED_RESERVED_${name} "${text}")
  endforeach()
endfunction()

# The external names of the C library (C17, clause 7: its functions, and the
# objects and generic functions that may be external): C reserves them in
# every program, and the program's own calls to one would bind to the array.
# POSIX's are not here: POSIX reserves them only where its headers are
# included, and a clash with them is one with any other library's names.
_dolvenix_embed_reserve("is an external name of the C library, reserved in every program"
  # <complex.h>
  cacos cacosf cacosl casin casinf casinl catan catanf catanl ccos ccosf ccosl
  csin csinf csinl ctan ctanf ctanl cacosh cacoshf cacoshl casinh casinhf casinhl
  catanh catanhf catanhl ccosh ccoshf ccoshl csinh csinhf csinhl ctanh ctanhf ctanhl
  cexp cexpf cexpl clog clogf clogl cabs cabsf cabsl cpow cpowf cpowl csqrt csqrtf
  csqrtl carg cargf cargl cimag cimagf cimagl conj conjf conjl cproj cprojf cprojl
  creal crealf creall
  # <ctype.h>
  isalnum isalpha isblank iscntrl isdigit isgraph islower isprint ispunct isspace
  isupper isxdigit tolower toupper
  # <errno.h>, <fenv.h>, <inttypes.h>, <locale.h>
  errno feclearexcept fegetexceptflag feraiseexcept fesetexceptflag fetestexcept
  fegetround fesetround fegetenv feholdexcept fesetenv feupdateenv
  imaxabs imaxdiv strtoimax strtoumax wcstoimax wcstoumax setlocale localeconv
  # <math.h>
  acos acosf acosl asin asinf asinl atan atanf atanl atan2 atan2f atan2l cos cosf
  cosl sin sinf sinl tan tanf tanl acosh acoshf acoshl asinh asinhf asinhl atanh
  atanhf atanhl cosh coshf coshl sinh sinhf sinhl tanh tanhf tanhl exp expf expl
  exp2 exp2f exp2l expm1 expm1f expm1l frexp frexpf frexpl ilogb ilogbf ilogbl
  ldexp ldexpf ldexpl log logf logl log10 log10f log10l log1p log1pf log1pl log2
  log2f log2l logb logbf logbl modf modff modfl scalbn scalbnf scalbnl scalbln
  scalblnf scalblnl cbrt cbrtf cbrtl fabs fabsf fabsl hypot hypotf hypotl pow powf
  powl sqrt sqrtf sqrtl erf erff erfl erfc erfcf erfcl lgamma lgammaf lgammal
  tgamma tgammaf tgammal ceil ceilf ceill floor floorf floorl nearbyint nearbyintf
  nearbyintl rint rintf rintl lrint lrintf lrintl llrint llrintf llrintl round
  roundf roundl lround lroundf lroundl llround llroundf llroundl trunc truncf
  truncl fmod fmodf fmodl remainder remainderf remainderl remquo remquof remquol
  copysign copysignf copysignl nan nanf nanl nextafter nextafterf nextafterl
  nexttoward nexttowardf nexttowardl fdim fdimf fdiml fmax fmaxf fmaxl fmin fminf
  fminl fma fmaf fmal
  # <setjmp.h>, <signal.h>, <stdarg.h>
  setjmp longjmp signal raise va_copy va_end
  # <stdatomic.h>
  atomic_init atomic_thread_fence atomic_signal_fence atomic_is_lock_free
  atomic_store atomic_store_explicit atomic_load atomic_load_explicit
  atomic_exchange atomic_exchange_explicit atomic_compare_exchange_strong
  atomic_compare_exchange_strong_explicit atomic_compare_exchange_weak
  atomic_compare_exchange_weak_explicit atomic_fetch_add atomic_fetch_add_explicit
  atomic_fetch_sub atomic_fetch_sub_explicit atomic_fetch_or atomic_fetch_or_explicit
  atomic_fetch_xor atomic_fetch_xor_explicit atomic_fetch_and atomic_fetch_and_explicit
  atomic_flag_test_and_set atomic_flag_test_and_set_explicit atomic_flag_clear
  atomic_flag_clear_explicit
  # <stdio.h>
  remove rename tmpfile tmpnam fclose fflush fopen freopen setbuf setvbuf fprintf
  fscanf printf scanf snprintf sprintf sscanf vfprintf vfscanf vprintf vscanf
  vsnprintf vsprintf vsscanf fgetc fgets fputc fputs getc getchar putc putchar puts
  ungetc fread fwrite fgetpos fseek fsetpos ftell rewind clearerr feof ferror perror
  stdin stdout stderr
  # <stdlib.h>
  atof atoi atol atoll strtod strtof strtold strtol strtoll strtoul strtoull rand
  srand aligned_alloc calloc free malloc realloc abort atexit at_quick_exit exit
  getenv quick_exit system bsearch qsort abs labs llabs div ldiv lldiv mblen mbtowc
  wctomb mbstowcs wcstombs
  # <string.h>
  memcpy memmove strcpy strncpy strcat strncat memcmp strcmp strcoll strncmp
  strxfrm memchr strchr strcspn strpbrk strrchr strspn strstr strtok memset
  strerror strlen
  # <threads.h>
  call_once cnd_broadcast cnd_destroy cnd_init cnd_signal cnd_timedwait cnd_wait
  mtx_destroy mtx_init mtx_lock mtx_timedlock mtx_trylock mtx_unlock thrd_create
  thrd_current thrd_detach thrd_equal thrd_exit thrd_join thrd_sleep thrd_yield
  tss_create tss_delete tss_get tss_set
  # <time.h>, <uchar.h>
  clock difftime mktime time timespec_get asctime ctime gmtime localtime strftime
  mbrtoc16 c16rtomb mbrtoc32 c32rtomb
  # <wchar.h>
  fwprintf fwscanf swprintf swscanf vfwprintf vfwscanf vswprintf vswscanf vwprintf
  vwscanf wprintf wscanf fgetwc fgetws fputwc fputws fwide getwc getwchar putwc
  putwchar ungetwc wcstod wcstof wcstold wcstol wcstoll wcstoul wcstoull wcscpy
  wcsncpy wmemcpy wmemmove wcscat wcsncat wcscmp wcscoll wcsncmp wcsxfrm wmemcmp
  wcschr wcscspn wcspbrk wcsrchr wcsspn wcsstr wcstok wmemchr wcslen wmemset
  wcsftime btowc wctob mbsinit mbrlen mbrtowc wcrtomb mbsrtowcs wcsrtombs
  # <wctype.h>
  iswalnum iswalpha iswblank iswcntrl iswdigit iswgraph iswlower iswprint iswpunct
  iswspace iswupper iswxdigit iswctype wctype towlower towupper towctrans wctrans)
# Headers of the C library and of POSIX: "NAME.h" would not be the generated
# header wherever the system's comes first, and would hide the system's
# wherever it does not.
_dolvenix_embed_reserve("would name the header @name@.h, which is a header of the C library or POSIX"
  assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp
  signal stdalign stdarg stdatomic stdbit stdbool stdckdint stddef stdint stdio
  stdlib stdnoreturn string tgmath threads time uchar wchar wctype
  aio cpio dirent dlfcn fcntl fmtmsg fnmatch ftw glob grp iconv langinfo libgen
  monetary mqueue ndbm netdb nl_types poll pthread pwd regex sched search
  semaphore spawn strings stropts syslog tar termios trace ulimit unistd utime
  utmpx wordexp)
_dolvenix_embed_reserve("is the namespace of the C++ library" std)
_dolvenix_embed_reserve("is the program's entry point" main)
# What <stddef.h> defines in C23 and C++, and what GCC and Clang predefine as
# macros in their GNU modes.
_dolvenix_embed_reserve("is defined by <stddef.h>, which the header includes, or by the compiler"
  NULL offsetof size_t ptrdiff_t wchar_t max_align_t nullptr_t unreachable
  linux unix i386)
# Keywords of C up to C23 and of C++ up to C++20; the header is read by both.
_dolvenix_embed_reserve("is a keyword of C or C++"
  alignas alignof and and_eq asm auto bitand bitor bool break case catch char
  char8_t char16_t char32_t class co_await co_return co_yield compl concept const
  const_cast consteval constexpr constinit continue decltype default delete do
  double dynamic_cast else enum explicit export extern false float for friend
  goto if inline int long mutable namespace new noexcept not not_eq nullptr
  operator or or_eq private protected public register reinterpret_cast
  requires restrict return short signed sizeof static static_assert static_cast
  struct switch template this thread_local throw true try typedef typeid
  typename typeof typeof_unqual union unsigned using virtual void volatile
  wchar_t while xor xor_eq)

# Why <name> cannot be the name of an embedded array, or empty if it can.
# dolvenix_embed tests the same names in four tests of its own, and calls
# this only where they fail: a rule changed here changes there too.
function(_dolvenix_embed_check_name name out)
  # A file name has at most 255 bytes on the common file systems, and the
  # longest one made from NAME is the build step's NAME.inc.tmp: 255 - 8.
  # (The header and the wrapper are written under their own names, with no
  # temporary name of CMake's beside them: see the step at the top.)
  set(longest_name 247)
  # Most names are identifiers with no underscore at either end and none
  # doubled: the four rules about them in one test.
  if(NOT name MATCHES "^[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)*$")
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      set(problem "is not a C identifier (letters, digits and underscores, not starting with a digit)")
    elseif(name MATCHES "^_")
      set(problem "starts with an underscore: such names are reserved to the compiler and its library")
    elseif(name MATCHES "__")
      set(problem "holds a double underscore: such names are reserved in C++")
    else()
      set(problem "ends with an underscore, and ${name}_size would hold a double underscore, which C++ reserves")
    endif()
  else()
    get_property(problem GLOBAL PROPERTY DOLVENIX_EMBED_RESERVED_${name})
    if(NOT "${problem}" STREQUAL "")
    elseif(name MATCHES "^[Dd][Oo][Ll][Vv][Ee][Nn][Ii][Xx]_[Ee][Mm][Bb][Ee][Dd]$")
      set(problem "would name the header dolvenix_embed.h, which every generated header includes")
    else()
      string(LENGTH "${name}" length)
      if(length GREATER longest_name)
        set(problem "is longer than the ${longest_name} characters that the names of its generated files leave")
      else()
        set(problem "")
      endif()
    endif()
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# <text> made literal for a generator expression: `$<`, `>`, `,` and `;`
# are spelled as expressions that give them. A DEPENDS entry is a list item
# as well, where `;` is escaped instead.
function(_dolvenix_embed_literal text out)
  string(ASCII 1 mark)
  string(REPLACE "$<" "${mark}" text "${text}")
  string(REPLACE ">" "$<ANGLE-R>" text "${text}")
  string(REPLACE "," "$<COMMA>" text "${text}")
  if(ARGV2 STREQUAL "DEPENDS")
    string(REPLACE ";" "\\;" text "${text}")
  else()
    string(REPLACE ";" "$<SEMICOLON>" text "${text}")
  endif()
  string(REPLACE "${mark}" "$<1:$><" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# <path> for the command line of the step, which decodes it: CMake leaves
# $(...) in a command to Make as a variable, and splits lists at ;.
function(_dolvenix_embed_encode path out)
  string(REPLACE "%" "%25" path "${path}")
  string(REPLACE "$" "%24" path "${path}")
  string(REPLACE ";" "%3B" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# A call goes through small steps: the arguments are parsed, the NAME, the
# file name and the target's names are checked, and the call is kept for the
# end of the directory, where its path and program-wide names are checked and
# it becomes a line of a part's list, which the build step reads. A new
# option is a keyword of the parser, which puts it among the options, and a
# part of the step, which reads it back.

# What is wrong with the arguments, if anything: <arguments> are the call's
# after <target> and <file>, arg_* the caller's, as the parser made them.
function(_dolvenix_embed_refuse_arguments file arguments)
  if("ALIGN" IN_LIST arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "dolvenix_embed: ALIGN for ${file} needs a value: the alignment in bytes, "
      "a power of two from 1 to 4096")
  endif()
  set(usage "usage: dolvenix_embed(<target> <file> [NAME <identifier>] [CONST] [ALIGN <bytes>] [LARGE])")
  if(arg_UNPARSED_ARGUMENTS)
    list(LENGTH arg_UNPARSED_ARGUMENTS unknown)
    if(unknown GREATER 1)
      set(unknown "unknown arguments")
    else()
      set(unknown "unknown argument")
    endif()
    list(JOIN arg_UNPARSED_ARGUMENTS " " unparsed)
    message(FATAL_ERROR "dolvenix_embed: ${unknown} ${unparsed} for ${file}: ${usage}")
  endif()
  if(arg_KEYWORDS_MISSING_VALUES OR file STREQUAL "")
    message(FATAL_ERROR "dolvenix_embed: ${usage}")
  endif()
  # A keyword with a value given twice would take the last silently.
  foreach(keyword IN ITEMS NAME ALIGN)
    if(arguments MATCHES "(^|;)${keyword};(.*;)?${keyword}(;|$)")
      message(FATAL_ERROR "dolvenix_embed: ${keyword} is given twice for ${file}: give it once")
    endif()
  endforeach()
  # A page: beyond one, a program or library loaded at a page boundary keeps
  # the alignment only where the loader honours it. dolvenix_embed.h has the
  # same limit.
  if(DEFINED arg_ALIGN AND NOT arg_ALIGN MATCHES "${_dolvenix_embed_alignments}")
    if(arg_ALIGN MATCHES "^[1-9][0-9]*$" AND arg_ALIGN GREATER 4096)
      message(FATAL_ERROR "dolvenix_embed: ALIGN ${arg_ALIGN} for ${file} is past the largest, 4096 "
        "(a page): the loader keeps no larger alignment everywhere")
    endif()
    message(FATAL_ERROR "dolvenix_embed: ALIGN ${arg_ALIGN} for ${file} is not a power of two "
      "from 1 to 4096, written in decimal")
  endif()
endfunction()

# The NAME of the call: the one given, or the file's name made into a C
# identifier; refused with the reason when it cannot be an array's.
function(_dolvenix_embed_choose_name file given out)
  if(NOT given STREQUAL "")
    _dolvenix_embed_check_name("${given}" problem)
    if(problem)
      message(FATAL_ERROR "dolvenix_embed: NAME '${given}' for ${file} ${problem}: give it another NAME")
    endif()
    set(${out} "${given}" PARENT_SCOPE)
  else()
    get_filename_component(name "${file}" NAME)
    string(MAKE_C_IDENTIFIER "${name}" name)
    _dolvenix_embed_check_name("${name}" problem)
    if(problem)
      message(FATAL_ERROR "dolvenix_embed: the NAME that ${file} would have by default, '${name}', "
        "${problem}: give it a NAME")
    endif()
    set(${out} "${name}" PARENT_SCOPE)
  endif()
endfunction()

# The file name as the call gives it, before it is found.
function(_dolvenix_embed_check_file_name file)
  # CMake reads a backslash as a directory separator on every host.
  if(NOT CMAKE_HOST_WIN32 AND file MATCHES "[\\]")
    message(FATAL_ERROR "dolvenix_embed: cannot embed ${file}: CMake takes the backslash in its name "
      "for a directory separator; rename the file")
  endif()
endfunction()

# In one target the two names, and the generated files, which are one file
# where file names ignore case. Each NAME of a target is a property of it
# under the NAME in lower case, which holds the NAME, so that a NAME taken
# is one look-up away.
function(_dolvenix_embed_check_target_names target name file)
  string(TOLOWER "${name}" folded)
  get_property(taken TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded})
  get_property(taken_size TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded}_size)
  set(taken_base "")
  if(name MATCHES "^(.+)_size$")
    string(TOLOWER "${CMAKE_MATCH_1}" folded_base)
    get_property(taken_base TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded_base})
    if(NOT "${taken_base}" STREQUAL CMAKE_MATCH_1)
      set(taken_base "")
    endif()
  endif()
  if("${taken}" STREQUAL name OR "${taken_size}" STREQUAL "${name}_size" OR NOT "${taken_base}" STREQUAL "")
    message(FATAL_ERROR "dolvenix_embed: ${target} already has an embedded ${name} or ${name}_size: give ${file} another NAME")
  endif()
  if(NOT "${taken}" STREQUAL "")
    message(FATAL_ERROR "dolvenix_embed: NAME '${name}' for ${file} differs only in case from a NAME that ${target} "
      "already has, and their files would be one where file names ignore case: give it another NAME")
  endif()
  set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded} "${name}")
endfunction()

# The tool that the build step runs.
function(_dolvenix_embed_tool out)
  if(DOLVENIX_EXECUTABLE)
    if(NOT EXISTS "${DOLVENIX_EXECUTABLE}" OR IS_DIRECTORY "${DOLVENIX_EXECUTABLE}")
      message(FATAL_ERROR "dolvenix_embed: DOLVENIX_EXECUTABLE is '${DOLVENIX_EXECUTABLE}', which is not a program")
    endif()
    set(${out} "${DOLVENIX_EXECUTABLE}" PARENT_SCOPE)
  elseif(TARGET dolvenix::dolvenix)
    # The tool runs during the build, so it must be built for the build
    # machine: in a cross build the package or the tree gives one for the
    # target instead.
    get_target_property(runs_on dolvenix::dolvenix DOLVENIX_RUNS_ON)
    set(build_machine "${CMAKE_HOST_SYSTEM_NAME}-${CMAKE_HOST_SYSTEM_PROCESSOR}")
    if(NOT runs_on STREQUAL build_machine)
      message(FATAL_ERROR "dolvenix_embed: dolvenix::dolvenix is built for ${runs_on} and cannot run "
        "on this ${build_machine} build machine: set DOLVENIX_EXECUTABLE to a dolvenix built for it")
    endif()
    set(${out} "$<TARGET_FILE:dolvenix::dolvenix>" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "dolvenix_embed: no dolvenix tool: call find_package(dolvenix), "
      "bring dolvenix into the build, or set DOLVENIX_EXECUTABLE")
  endif()
endfunction()

# The directory of the target's generated files, made and put on its include
# path: at its first call.
function(_dolvenix_embed_target_dir target)
  # The headers are found after every other header, the system's too, where
  # the compiler can do it, so that none of them hides another header of the
  # same name. Elsewhere the directory comes after the target's own. The
  # directory is a property for a library that hands the headers on.
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/dolvenix_embed/${target}")
  set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_DIR "${dir}")
  _dolvenix_embed_literal("${dir}" dir_literal)
  set(gnu_like GNU,Clang,AppleClang,IntelLLVM,ARMClang)
  set(last "$<OR:$<COMPILE_LANG_AND_ID:C,${gnu_like}>,$<COMPILE_LANG_AND_ID:CXX,${gnu_like}>>")
  target_compile_options("${target}" PRIVATE "$<${last}:-idirafter${dir_literal}>")
  target_include_directories("${target}" AFTER PRIVATE "$<$<NOT:${last}>:${dir_literal}>")
endfunction()

# A call costs the configure the same whatever came before it, and as few
# commands as it can: each check is first a test or two that almost every
# call passes; where one does not pass, the function that tells why (above)
# runs, with the whole check. The rules are made at the end of the
# directory.
function(dolvenix_embed target file)
  # A call with no more than the target and the file (most calls) has
  # nothing to parse or refuse. Without a NAME given, the file's: a
  # backslash is a separator here, as for get_filename_component, and
  # elsewhere refused below.
  set(given "")
  if(ARGC EQUAL 2 AND NOT file STREQUAL "")
    set(options "")
    string(REGEX REPLACE "^.*[/\\]" "" name "${file}")
    string(MAKE_C_IDENTIFIER "${name}" name)
  else()
    cmake_parse_arguments(PARSE_ARGV 2 arg "CONST;LARGE" "NAME;ALIGN" "")
    _dolvenix_embed_arguments("${file}" "${ARGN}" options)
    set(given "${arg_NAME}")
    if(NOT given STREQUAL "")
      set(name "${given}")
    else()
      string(REGEX REPLACE "^.*[/\\]" "" name "${file}")
      string(MAKE_C_IDENTIFIER "${name}" name)
    endif()
  endif()
  # A target is checked, given its directory of generated files, and its
  # tool found (one DOLVENIX_EXECUTABLE gives one), once in a directory: the
  # directory property says so and holds the tool. An imported
  # dolvenix::dolvenix is seen only below the directory that found it. The
  # end of the directory forgets them, so that the first call after it (one
  # deferred past it) defers the end again.
  get_property(tool DIRECTORY PROPERTY "DOLVENIX_EMBED_READY_${target}_${DOLVENIX_EXECUTABLE}")
  if("${tool}" STREQUAL "")
    _dolvenix_embed_ready("${target}" tool)
  endif()
  # What _dolvenix_embed_check_name allows, in four tests.
  string(LENGTH "${name}" length)
  string(TOLOWER "${name}" folded)
  # CMAKE_MATCH_1 is the last part after an underscore, for below.
  if(name MATCHES "^[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)*$" AND length LESS 248)
    get_property(problem GLOBAL PROPERTY DOLVENIX_EMBED_RESERVED_${name})
  else()
    set(problem "not an identifier that the fast rule allows")
  endif()
  # A name that fails the four tests fails the whole check too: this stops
  # the configure, with the reason.
  if(NOT "${problem}" STREQUAL "" OR folded STREQUAL "dolvenix_embed")
    _dolvenix_embed_choose_name("${file}" "${given}" name)
  endif()
  # What _dolvenix_embed_check_target_names allows: a NAME whose lower case
  # or whose NAME_size in lower case the target has not, and which does not
  # end in _size.
  get_property(taken TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded} SET)
  get_property(taken_size TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded}_size SET)
  if(taken OR taken_size OR CMAKE_MATCH_1 STREQUAL "_size")
    _dolvenix_embed_check_target_names("${target}" "${name}" "${file}")
  else()
    set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded} "${name}")
  endif()

  # The call, kept for the end of the directory, which makes the rules of
  # all of them, in the order of the calls: its NAME, its file, and what it
  # shares with the calls around it, its target, tool and options, as one
  # item, in three lists that grow in place. Target names and NAMEs hold no
  # ; and an item none of its own. A file name with a backslash is checked
  # here, where its item is made.
  if("${file}${tool}" MATCHES "[][;%\\]")
    if(NOT CMAKE_HOST_WIN32 AND file MATCHES "[\\]")
      _dolvenix_embed_check_file_name("${file}")
    endif()
    _dolvenix_embed_field("${file}" file)
    _dolvenix_embed_field("${tool}" tool)
  endif()
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_PENDING_NAMES "${name}")
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_PENDING_FILES "${file}")
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_PENDING_KINDS "${target}|${options}|${tool}")
endfunction()

# The arguments of a call after <target> and <file>, <arguments>, as the
# caller's arg_* have them, checked, and its options as the step reads
# them, a , between two.
function(_dolvenix_embed_arguments file arguments options_out)
  set(_dolvenix_embed_alignments "^(1|2|4|8|16|32|64|128|256|512|1024|2048|4096)$")
  if(arg_UNPARSED_ARGUMENTS OR arg_KEYWORDS_MISSING_VALUES OR file STREQUAL ""
      OR (DEFINED arg_ALIGN AND NOT arg_ALIGN MATCHES "${_dolvenix_embed_alignments}")
      OR arguments MATCHES "(NAME|ALIGN);(.*;)?(NAME|ALIGN)(;|$)")
    _dolvenix_embed_refuse_arguments("${file}" "${arguments}")
  endif()
  set(options "")
  if(arg_CONST)
    list(APPEND options CONST)
  endif()
  if(DEFINED arg_ALIGN)
    list(APPEND options ALIGN "${arg_ALIGN}")
  endif()
  # Given twice, it is given.
  if(arg_LARGE)
    list(APPEND options LARGE)
  endif()
  string(REPLACE ";" "," options "${options}")
  set(${options_out} "${options}" PARENT_SCOPE)
endfunction()

# What a target's first call in a directory checks and makes: the target
# and its directory, the tool, and the end of the directory, deferred.
function(_dolvenix_embed_ready target out)
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "dolvenix_embed: there is no target '${target}'")
  endif()
  # The target's directory of generated files is named after the binary
  # directory that made it, and each binary directory is that of one source
  # directory: a target whose directory is this one's had a call before,
  # here, when C was enabled already.
  get_property(dir TARGET "${target}" PROPERTY DOLVENIX_EMBED_DIR)
  if(NOT dir STREQUAL "${CMAKE_CURRENT_BINARY_DIR}/dolvenix_embed/${target}")
    # A custom command gets its rule only in the directory of the target
    # that lists its output.
    get_target_property(target_dir "${target}" SOURCE_DIR)
    if(NOT target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      message(FATAL_ERROR "dolvenix_embed: call it in the directory that defines ${target} (${target_dir})")
    endif()
    get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    if(NOT "C" IN_LIST languages)
      message(FATAL_ERROR "dolvenix_embed: the array is compiled as C: enable C in project() or with enable_language(C)")
    endif()
    _dolvenix_embed_target_dir("${target}")
  endif()
  get_property(tool DIRECTORY PROPERTY "DOLVENIX_EMBED_TOOL_FOR_${DOLVENIX_EXECUTABLE}")
  if("${tool}" STREQUAL "")
    _dolvenix_embed_tool(tool)
    set_property(DIRECTORY PROPERTY "DOLVENIX_EMBED_TOOL_FOR_${DOLVENIX_EXECUTABLE}" "${tool}")
    set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_TOOLS_FOUND "DOLVENIX_EMBED_TOOL_FOR_${DOLVENIX_EXECUTABLE}")
  endif()
  set_property(DIRECTORY PROPERTY "DOLVENIX_EMBED_READY_${target}_${DOLVENIX_EXECUTABLE}" "${tool}")
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_TOOLS_FOUND "DOLVENIX_EMBED_READY_${target}_${DOLVENIX_EXECUTABLE}")
  get_property(deferred DIRECTORY PROPERTY DOLVENIX_EMBED_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_DEFERRED ON)
    cmake_language(DEFER CALL _dolvenix_embed_directory_end)
  endif()
  set(${out} "${tool}" PARENT_SCOPE)
endfunction()

# Where the file of a dolvenix_embed call is, and whether the build tools can
# follow it under its name: it is made a dependency as it is.
# _dolvenix_embed_directory_end finds a plain name the same way, for all
# calls at once, and calls this where a name is not plain: a rule changed
# here changes there too.
function(_dolvenix_embed_check_path file out)
  if(IS_ABSOLUTE "${file}")
    get_filename_component(input "${file}" ABSOLUTE)
  else()
    # A relative name that an OUTPUT of this directory gave is that file in
    # the build tree, as it is for DEPENDS.
    get_filename_component(input "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    get_source_file_property(generated "${input}" GENERATED)
    if(NOT generated)
      get_filename_component(input "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endif()
  set(path "${input}")
  if(CMAKE_HOST_WIN32)
    string(REGEX REPLACE "^[A-Za-z]:" "" path "${path}")
  endif()
  # <controls>, the control characters as a class, is the caller's.
  if(path MATCHES "${controls}")
    set(problem "it holds a control character, which no build file can hold")
  elseif(path MATCHES "[|]")
    set(problem "neither a rule of Ninja nor one of a Makefile can hold a | in a name")
  elseif(path MATCHES "[:;]" AND CMAKE_GENERATOR MATCHES "Makefiles")
    set(problem "a rule of a Makefile cannot hold a colon or a semicolon in a name (Ninja's can)")
  else()
    set(problem "")
  endif()
  if(problem)
    string(REGEX REPLACE "${controls}" "?" shown "${input}")
    message(FATAL_ERROR "dolvenix_embed: cannot embed ${shown}: ${problem}; rename the file")
  endif()
  set(${out} "${input}" PARENT_SCOPE)
endfunction()

# A NAME stands for one file in the whole build: two arrays of one name in
# one program are bound to one of them, without a word from the linker where
# libraries take part. Each name has a record: its role, target and file.
# _dolvenix_embed_directory_end records the two where neither is taken, and
# calls this where one is.
function(_dolvenix_embed_check_program_names target name input)
  set(input_field "${input}")
  if(input MATCHES "[][;%]" OR input MATCHES "[\\]")
    _dolvenix_embed_field("${input}" input_field)
  endif()
  foreach(role IN ITEMS array size)
    if(role STREQUAL "array")
      set(symbol "${name}")
    else()
      set(symbol "${name}_size")
    endif()
    get_property(owner GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${symbol})
    if(NOT "${owner}" STREQUAL "")
      list(GET owner 0 owner_role)
      list(GET owner 2 owner_input)
      if(NOT owner_role STREQUAL role OR NOT owner_input STREQUAL input_field)
        list(GET owner 1 owner_target)
        if(owner_input MATCHES "%")
          _dolvenix_embed_unfield("${owner_input}" owner_input)
        endif()
        if(owner_role STREQUAL "size")
          set(what "the size of the array")
        else()
          set(what "the array")
        endif()
        message(FATAL_ERROR "dolvenix_embed: ${symbol}, for ${input} in ${target}, is already "
          "${what} of ${owner_input} in ${owner_target}: a NAME is an external name of the whole "
          "program, so give one of the two files another NAME")
      endif()
    else()
      set_property(GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${symbol} "${role}" "${target}" "${input_field}")
    endif()
  endforeach()
endfunction()

# The installed dolvenix_embed.h beside the target's headers, which include
# it by its relative name, as it includes the text. A new installed header
# gives a new copy (configure_file reconfigures for it).
function(_dolvenix_embed_copy_header dir)
  get_property(embed_header GLOBAL PROPERTY DOLVENIX_EMBED_HEADER)
  if(NOT EXISTS "${embed_header}")
    message(FATAL_ERROR "dolvenix_embed: no dolvenix_embed.h at '${embed_header}': "
      "take dolvenix_embed from find_package(dolvenix) or the dolvenix tree")
  endif()
  configure_file("${embed_header}" "${dir}/dolvenix_embed.h" COPYONLY)
endfunction()

# What the tool's text of <mib> MiB costs a build: gcc 12 -O2 on x86-64,
# measured by bench/embed_large.py, at 1 and 16 MiB (clang 14 and 19 take
# about three quarters of it).
function(_dolvenix_embed_text_cost mib out)
  math(EXPR seconds "${mib} * 2")
  math(EXPR memory "${mib} * 170")
  set(${out} "about ${seconds} s and ${memory} MiB of compiler memory" PARENT_SCOPE)
endfunction()

# Whether the C compiler hands a top-level asm to a GNU-compatible
# assembler: gcc, and clang and the compilers made from it, unless they take
# MSVC's part.
function(_dolvenix_embed_assembler out)
  if(CMAKE_C_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang|IntelLLVM|ARMClang)$"
      AND NOT CMAKE_C_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# The note for a file of <bytes> that is big already at the configure, and
# not LARGE (_dolvenix_embed_directory_end says which are big): the user may
# not know that LARGE is there.
function(_dolvenix_embed_note_size file bytes)
  math(EXPR mib "(${bytes} + 524288) / 1048576")
  _dolvenix_embed_text_cost(${mib} cost)
  message(NOTICE "dolvenix_embed: ${file} is ${bytes} bytes (${mib} MiB): compiled from the tool's "
    "text it costs ${cost}; with LARGE the assembler reads the file, in a fraction of that.")
endfunction()

# <path> as the C string that holds the assembler's string: a byte that is
# not plainly a path's is an octal escape of the assembler, \ooo (always
# three digits, where \x would run on into the next), whose \ C writes \\.
# So a " or \ in a name, and a ?, which C reads in trigraphs, are the bytes
# they are.
function(_dolvenix_embed_assembler_string path out)
  set(plain "[A-Za-z0-9 /._+,=@~:-]")
  if(path MATCHES "^${plain}*$")
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  string(HEX "${path}" hex)
  string(LENGTH "${hex}" length)
  set(string "")
  set(i 0)
  while(i LESS length)
    string(SUBSTRING "${hex}" ${i} 2 byte)
    math(EXPR value "0x${byte}")
    set(character "")
    if(value GREATER 31 AND value LESS 127)
      string(ASCII ${value} character)
    endif()
    if(NOT character STREQUAL "" AND character MATCHES "^${plain}$")
      string(APPEND string "${character}")
    else()
      math(EXPR high "${value} / 64")
      math(EXPR middle "(${value} / 8) % 8")
      math(EXPR low "${value} % 8")
      string(APPEND string "\\\\${high}${middle}${low}")
    endif()
    math(EXPR i "${i} + 2")
  endwhile()
  set(${out} "${string}" PARENT_SCOPE)
endfunction()

# Nothing of a NAME that is no longer embedded stays where a build could
# still use it: each target's directory keeps a list of what it holds, a
# name a line, and the parts of the step beyond the last one are removed.
function(_dolvenix_embed_remove_stale target dir parts)
  get_property(lines DIRECTORY PROPERTY DOLVENIX_EMBED_FILES_${target})
  set(list_file "${dir}.files")
  set(part "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dolvenix_embed/${target}.part")
  while(EXISTS "${part}${parts}")
    file(REMOVE "${part}${parts}" "${part}${parts}.done")
    math(EXPR parts "${parts} + 1")
  endwhile()
  set(previous "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" previous)
  endif()
  if(previous STREQUAL lines)
    return()
  endif()
  if(NOT previous STREQUAL "")
    # The names are identifiers with a suffix: no ; or [ in them.
    string(REGEX REPLACE "\n$" "" current "${lines}")
    string(REPLACE "\n" ";" current "${current}")
    foreach(entry IN LISTS current)
      set(current_${entry} ON)
    endforeach()
    string(REGEX REPLACE "\n$" "" previous "${previous}")
    string(REPLACE "\n" ";" previous "${previous}")
    foreach(old IN LISTS previous)
      if(NOT DEFINED current_${old})
        file(REMOVE "${dir}/${old}" "${dir}/${old}.tmp")
      endif()
    endforeach()
  endif()
  file(WRITE "${list_file}" "${lines}")
endfunction()

# The rules of one part of a target's calls: the step of this file that
# writes their headers and wrappers and runs <tool> for their texts, whose
# stamp the wrappers wait for. <lines> are the part's calls, as the step
# reads them; <plain>, the caller's, says that no line has an encoded field.
function(_dolvenix_embed_add_part target dir part tool lines)
  # The part's list and its stamp, and the step's records of what each text
  # was made from, are the build's own, with its paths, beside CMake's.
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dolvenix_embed/${target}.part${part}")
  _dolvenix_embed_field("${dir}" dir_field)
  list(JOIN lines "\n" content)
  _dolvenix_embed_write_changed("${list_file}" "${dir_field}\n${content}")
  # The files the step writes, each NAME's header and wrapper, and the text
  # of each that is not LARGE (whose lines end with an empty field). In a
  # list, a ; of the directory is escaped.
  string(REPLACE ";" "\\;" listed_dir "${dir}")
  list(TRANSFORM lines REPLACE "[|].*" "" OUTPUT_VARIABLE names)
  list(TRANSFORM names PREPEND "${listed_dir}/" OUTPUT_VARIABLE stems)
  list(TRANSFORM stems APPEND ".h" OUTPUT_VARIABLE headers)
  list(TRANSFORM stems APPEND ".c" OUTPUT_VARIABLE wrappers)
  list(FILTER lines INCLUDE REGEX "[|]$")
  set(texts "")
  set(inputs "")
  if(lines)
    list(TRANSFORM lines REPLACE "[|].*" ".inc" OUTPUT_VARIABLE texts)
    list(TRANSFORM texts PREPEND "${listed_dir}/")
    # The files the tool reads, the fourth field; where <plain>, no field is
    # encoded, and no path is changed by the literal.
    list(TRANSFORM lines REPLACE "^[^|]*[|][^|]*[|][^|]*[|]([^|]*)[|]$" "\\1" OUTPUT_VARIABLE inputs)
    if(NOT plain)
      set(fields "${inputs}")
      set(inputs "")
      foreach(input IN LISTS fields)
        _dolvenix_embed_unfield("${input}" input)
        _dolvenix_embed_literal("${input}" input DEPENDS)
        list(APPEND inputs "${input}")
      endforeach()
    endif()
  endif()
  string(REPLACE ";" "\\;" stamp "${list_file}.done")
  # For _dolvenix_embed_remove_stale: the names hold no ; or newline.
  list(TRANSFORM names APPEND ".h\n")
  list(TRANSFORM stems REPLACE "^.*/([^/]*)$" "\\1.c\n" OUTPUT_VARIABLE listed)
  string(REPLACE ";" "" listed "${names}${listed}")
  if(texts)
    list(TRANSFORM texts REPLACE "^.*/([^/]*)$" "\\1\n" OUTPUT_VARIABLE listed_texts)
    string(REPLACE ";" "" listed_texts "${listed_texts}")
    string(APPEND listed "${listed_texts}")
  endif()
  set_property(DIRECTORY APPEND_STRING PROPERTY DOLVENIX_EMBED_FILES_${target} "${listed}")
  _dolvenix_embed_encode("${list_file}" part_argument)
  set(part_dependency "${list_file}")
  # A build directory that the literal or the encoding would change.
  if(list_file MATCHES "[$>,;%]")
    _dolvenix_embed_literal("${part_argument}" part_argument)
    _dolvenix_embed_literal("${list_file}" part_dependency DEPENDS)
  endif()
  # $<TARGET_FILE> in COMMAND orders the build of an in-tree tool first; in
  # DEPENDS it makes a rebuilt or reinstalled tool run again. The files are
  # plain dependencies: the build tools follow them under any name that
  # passed the checks, and one that a custom command makes is made first. A
  # missing file stops the build with the build tool's message, which names
  # it.
  set(rule
    OUTPUT "${stamp}"
    BYPRODUCTS ${headers} ${wrappers} ${texts}
    COMMAND "${CMAKE_COMMAND}" "-DDOLVENIX_EMBED_PART=${part_argument}" "-DDOLVENIX_EMBED_TOOL=${tool}"
      -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    COMMENT "Writing the embedded arrays of ${target}, part ${part}"
    VERBATIM
    DEPENDS "${part_dependency}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" "${tool}")
  if(NOT inputs MATCHES "[\\];")
    add_custom_command(${rule} ${inputs})
  else()
    # A file whose name holds a ; is one item of DEPENDS only in an argument
    # of its own, which a list cannot give: the call is written out, each
    # file in brackets.
    set(arguments "")
    foreach(input IN LISTS inputs)
      string(REPLACE ";" "\\;" input "${input}")
      string(APPEND arguments " [==[${input}]==]")
    endforeach()
    cmake_language(EVAL CODE "add_custom_command(\${rule} ${arguments})")
  endif()
  # The wrappers are the target's sources, and the stamp, which brings the
  # step into the target (a property of each wrapper would cost the
  # generate step more). The headers and texts are not sources, which the
  # compiler finds: the generate step costs about a tenth of a millisecond
  # for each source listed.
  target_sources("${target}" PRIVATE ${wrappers} "${stamp}")
endfunction()

# The parts of _dolvenix_embed_directory_end's loop that run for few calls,
# or that are the same in two places, as macros of its scope.

# Where the file is, and whether the build tools can follow it, where the
# names are not all plain: the whole check, which a few calls can afford.
macro(_dolvenix_embed_find_input)
  _dolvenix_embed_unfield("${file}" file)
  _dolvenix_embed_check_path("${file}" input)
  _dolvenix_embed_field("${input}" input_field)
  _dolvenix_embed_field("${file}" file_field)
  _dolvenix_embed_literal("${input}" input_literal DEPENDS)
endmacro()

# What the target, the tool and the options give, where they change.
macro(_dolvenix_embed_next_kind)
  set(current "${kind}")
  string(REGEX MATCH "^([^|]*)[|]([^|]*)[|](.*)$" kind "${kind}")
  set(target "${CMAKE_MATCH_1}")
  set(options "${CMAKE_MATCH_2}")
  set(tool "${CMAKE_MATCH_3}")
  if(tool MATCHES "%")
    _dolvenix_embed_unfield("${tool}" tool)
  endif()
  if(NOT DEFINED _dolvenix_embed_dir_${target})
    list(APPEND targets "${target}")
    # One directory per target: the same file embedded in two targets
    # gives two independent steps with outputs of their own.
    get_target_property(_dolvenix_embed_dir_${target} "${target}" DOLVENIX_EMBED_DIR)
    _dolvenix_embed_copy_header("${_dolvenix_embed_dir_${target}}")
    # A directory whose end comes twice (a call deferred past the first)
    # numbers on from the parts of the first.
    get_property(parts_${target} TARGET "${target}" PROPERTY DOLVENIX_EMBED_PARTS)
    if(NOT parts_${target})
      set(parts_${target} 0)
    endif()
  endif()
  set(dir "${_dolvenix_embed_dir_${target}}")
  # The calls of one target and one tool share parts, whatever their
  # options.
  list(FIND tools "${tool}" tool_index)
  if(tool_index EQUAL -1)
    list(LENGTH tools tool_index)
    list(APPEND tools "${tool}")
  endif()
  set(group "${target}_${tool_index}")
  if(DEFINED part_of_${group})
    set(part "${target}_${part_of_${group}}")
  else()
    _dolvenix_embed_next_part()
  endif()
  set(large OFF)
  if(options MATCHES "LARGE")
    set(large ON)
    _dolvenix_embed_assembler(assembler)
  endif()
endmacro()

# A call's line in the current part of its target and tool.
macro(_dolvenix_embed_text_call)
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_LINES_${part}
    "${name}|${options}|${file_field}|${input_field}|")
endmacro()

# A new part of the target, numbered on from its last, as <variable>.
macro(_dolvenix_embed_new_part variable)
  set(${variable} "${target}_${parts_${target}}")
  math(EXPR parts_${target} "${parts_${target}} + 1")
  list(APPEND parts "${${variable}}")
  set(tool_of_${${variable}} "${tool}")
endmacro()

# The next part of the current target and tool.
macro(_dolvenix_embed_next_part)
  set(part_of_${group} ${parts_${target}})
  _dolvenix_embed_new_part(part)
endmacro()

# A file that is big already at the configure: noted, in a part of its own.
macro(_dolvenix_embed_big_call)
  _dolvenix_embed_note_size("${file}" "${bytes}")
  _dolvenix_embed_new_part(own)
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_LINES_${own}
    "${name}|${options}|${file_field}|${input_field}|")
endmacro()

# LARGE: the wrapper that dolvenix_embed.h turns into a top-level asm of the
# file. The assembler reads the file, and the compiler's dependency output
# does not name it: it is a prerequisite of the object, and a file that a
# custom command makes is a source of the target, so that the command is
# made first. Without an assembler, the text.
macro(_dolvenix_embed_large_call)
  if(assembler)
    _dolvenix_embed_assembler_string("${input}" incbin)
    _dolvenix_embed_field("${incbin}" incbin)
    # OBJECT_DEPENDS reads no expressions.
    string(REPLACE ";" "\\;" dependency "${input}")
    set_property(SOURCE "${dir}/${name}.c" PROPERTY OBJECT_DEPENDS "${dependency}")
    get_source_file_property(generated "${input}" GENERATED)
    if(generated)
      set_source_files_properties("${input}" PROPERTIES HEADER_FILE_ONLY ON)
      target_sources("${target}" PRIVATE "${input}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_LINES_${part}
      "${name}|${options}|${file_field}|${input_field}|${incbin}")
  else()
    _dolvenix_embed_text_cost(1 cost)
    message(WARNING "dolvenix_embed: LARGE for ${file}: the C compiler (${CMAKE_C_COMPILER_ID}) has no "
      "GNU-compatible assembler to read the file, so it is compiled from the tool's text, which costs "
      "${cost} for each MiB")
    _dolvenix_embed_text_call()
  endif()
endmacro()

# Makes the rules of the directory's dolvenix_embed calls. The loop runs
# once for each call, so what it does it does in few commands: where the
# files are is found for all calls at once where their names are plain; the
# checks of _dolvenix_embed_check_path and
# _dolvenix_embed_check_program_names are first a test that almost every
# call passes, and the functions run where it does not; what depends on the
# target, tool and options is found where they change. The rules are made
# for a part of up to a hundred calls at a time.
function(_dolvenix_embed_directory_end)
  get_property(names DIRECTORY PROPERTY DOLVENIX_EMBED_PENDING_NAMES)
  get_property(files DIRECTORY PROPERTY DOLVENIX_EMBED_PENDING_FILES)
  get_property(kinds DIRECTORY PROPERTY DOLVENIX_EMBED_PENDING_KINDS)
  foreach(property IN ITEMS NAMES FILES KINDS)
    set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_PENDING_${property} "")
  endforeach()
  set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_DEFERRED "")
  get_property(tools_found DIRECTORY PROPERTY DOLVENIX_EMBED_TOOLS_FOUND)
  foreach(property IN LISTS tools_found)
    set_property(DIRECTORY PROPERTY "${property}" "")
  endforeach()
  set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_TOOLS_FOUND "")
  # A part's step runs the tool on each of its files in turn, and a build
  # runs parts side by side: a file that is big already at the configure
  # gets a part of its own.
  set(part_size 100)
  set(targets "")
  set(parts "")
  set(tools "")
  # For _dolvenix_embed_check_path, made once.
  string(ASCII 1 first_control)
  string(ASCII 31 last_control)
  string(ASCII 127 delete)
  set(controls "[${first_control}-${last_control}${delete}]")
  # What _dolvenix_embed_check_path refuses, in one expression; on Windows
  # the drive's colon is not refused, and the function itself looks.
  set(refused "${controls}|[|]")
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    string(APPEND refused "|[:;]")
  endif()
  if(CMAKE_HOST_WIN32)
    set(refused ".")
  endif()
  # What the field, the literal or the encoding would change, and what is
  # refused: a path with none of it takes the short way.
  set(unusual "${refused}|[][;%\\$>,]")
  # Most names are relative, with no . or .. part, no // and nothing that
  # the short way would not take: then the file is the name after the
  # source directory, or after the binary directory where an OUTPUT of
  # this directory gave it, as get_filename_component finds it.
  set(plain OFF)
  if(NOT "${files}" MATCHES "(^|;|/)[.][.]?(/|;|$)|//|/(;|$)|(^|;)(/|[A-Za-z]:)|[\\%]")
    list(TRANSFORM files PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" OUTPUT_VARIABLE in_source)
    list(TRANSFORM files PREPEND "${CMAKE_CURRENT_BINARY_DIR}/" OUTPUT_VARIABLE in_binary)
    # No item holds a ; of its own (it would be %3B).
    string(REPLACE ";" "/" joined "${in_source};${in_binary}")
    if(NOT joined MATCHES "${unusual}")
      set(plain ON)
    endif()
  endif()
  if(NOT plain)
    set(in_source "")
    set(in_binary "")
  endif()
  set(current "")
  # What runs for few calls is in the macros above, so that the loop reads
  # as what most calls do.
  # A part ends before every hundredth call (the marks), or where its
  # target and tool change.
  list(LENGTH names count)
  math(EXPR marked "(${count} - 1) / ${part_size}")
  string(REPEAT ";" ${part_size} mark)
  string(REPEAT "${mark}1" ${marked} marks)
  foreach(name file file_field kind input input_field input_literal in_binary_dir mark
      IN ZIP_LISTS names files files kinds in_source in_source in_source in_binary marks)
    if(plain)
      get_source_file_property(generated "${in_binary_dir}" GENERATED)
      # A plain name that an OUTPUT of this directory gave.
      if(generated)
        set(input "${in_binary_dir}")
        set(input_field "${input}")
        set(input_literal "${input}")
      endif()
    else()
      _dolvenix_embed_find_input()
    endif()
    if(NOT kind STREQUAL current)
      _dolvenix_embed_next_kind()
    elseif(mark)
      _dolvenix_embed_next_part()
    endif()
    # Neither name taken: what _dolvenix_embed_check_program_names records.
    get_property(owner GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${name})
    get_property(owner_size GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${name}_size)
    if("${owner}${owner_size}" STREQUAL "")
      set_property(GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${name} array "${target}" "${input_field}")
      set_property(GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${name}_size size "${target}" "${input_field}")
    else()
      _dolvenix_embed_check_program_names("${target}" "${name}" "${input}")
    endif()
    if(large)
      _dolvenix_embed_large_call()
    elseif(EXISTS "${input}" AND NOT IS_DIRECTORY "${input}")
      # Past 1 MiB the text costs the compiler seconds and hundreds of MB,
      # more than most sources of a program.
      file(SIZE "${input}" bytes)
      if(bytes GREATER 1048576)
        _dolvenix_embed_big_call()
      else()
        # As _dolvenix_embed_text_call does, in place: this runs for most
        # calls.
        set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_LINES_${part}
          "${name}|${options}|${file_field}|${input_field}|")
      endif()
    else()
      _dolvenix_embed_text_call()
    endif()
  endforeach()
  foreach(part IN LISTS parts)
    string(REGEX MATCH "^(.*)_([0-9]+)$" part "${part}")
    set(target "${CMAKE_MATCH_1}")
    set(number "${CMAKE_MATCH_2}")
    get_property(lines DIRECTORY PROPERTY DOLVENIX_EMBED_LINES_${part})
    set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_LINES_${part} "")
    if(NOT lines STREQUAL "")
      _dolvenix_embed_add_part("${target}" "${_dolvenix_embed_dir_${target}}" "${number}" "${tool_of_${part}}"
        "${lines}")
    endif()
  endforeach()
  foreach(target IN LISTS targets)
    set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_PARTS "${parts_${target}}")
    _dolvenix_embed_remove_stale("${target}" "${_dolvenix_embed_dir_${target}}" "${parts_${target}}")
  endforeach()
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_directory.cmake")
