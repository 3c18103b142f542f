# The names of dolvenix_embed and dolvenix_embed_directory: the rules of a
# NAME, the names that an array or a set cannot have, and the registry of
# the names of the whole program, which both calls claim their names in. A
# name added here changes no build step, which does not read this file.
include_guard(GLOBAL)

# The NAME rules that most names pass in one test each, the call's fast
# test and _dolvenix_embed_check_name's first: an identifier with no
# underscore at either end and none doubled (the four rules about them in
# one expression), and the longest NAME. A file name has at most 255 bytes
# on the common file systems, and the longest one made from NAME is the
# build step's NAME.inc.tmp: 255 - 8. (The header, the wrapper, the
# assembler source and the object go through NAME.h.tmp and the like, which
# are shorter: see src/embed.cc.)
set_property(GLOBAL PROPERTY DOLVENIX_EMBED_NAME_PATTERN "^[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)*$")
set_property(GLOBAL PROPERTY DOLVENIX_EMBED_LONGEST_NAME 247)

# Why <name> cannot be the name of an embedded array, or empty if it can.
function(_dolvenix_embed_check_name name out)
  get_property(plain GLOBAL PROPERTY DOLVENIX_EMBED_NAME_PATTERN)
  get_property(longest GLOBAL PROPERTY DOLVENIX_EMBED_LONGEST_NAME)
  string(LENGTH "${name}" length)
  if(name MATCHES "${plain}")
    string(TOLOWER "${name}" folded)
    get_property(reserved GLOBAL PROPERTY DOLVENIX_EMBED_RESERVED_${folded})
    list(FIND reserved "${name}" exactly)
    list(FIND reserved "*" in_any_case)
    set(problem "")
    if(exactly GREATER -1)
      math(EXPR exactly "${exactly} + 1")
      list(GET reserved ${exactly} problem)
    elseif(length GREATER longest)
      set(problem "is longer than the ${longest} characters that the names of its generated files leave")
    elseif(in_any_case GREATER -1)
      math(EXPR in_any_case "${in_any_case} + 1")
      list(GET reserved ${in_any_case} problem)
    endif()
  elseif(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    set(problem "is not a C identifier (letters, digits and underscores, not starting with a digit)")
  elseif(name MATCHES "^_")
    set(problem "starts with an underscore: such names are reserved to the compiler and its library")
  elseif(name MATCHES "__")
    set(problem "holds a double underscore: such names are reserved in C++")
  else()
    set(problem "ends with an underscore, and ${name}_size would hold a double underscore, which C++ reserves")
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# The refusal of <name>, the NAME <given> or, where none is given, <file>'s
# by default, for <problem>, as _dolvenix_embed_check_name found it.
function(_dolvenix_embed_refuse_name file given name problem)
  if(NOT given STREQUAL "")
    message(FATAL_ERROR "dolvenix_embed: NAME '${given}' for ${file} ${problem}: give it another NAME")
  endif()
  # MAKE_C_IDENTIFIER puts an underscore in front of a leading digit: the
  # user's file starts with the digit, which is what the message says.
  get_filename_component(file_name "${file}" NAME)
  if(file_name MATCHES "^[0-9]")
    message(FATAL_ERROR "dolvenix_embed: ${file} has no NAME by default: its name starts with a digit, "
      "and a C identifier cannot: give it a NAME")
  endif()
  message(FATAL_ERROR "dolvenix_embed: the NAME that ${file} would have by default, '${name}', "
    "${problem}: give it a NAME")
endfunction()

# In one target the two names, and the generated files, which are one file
# where file names ignore case: refused where they clash, and taken where
# not. Each NAME of a target is a property of it under the NAME in lower
# case, which holds the NAME, so that a NAME taken is one look-up away.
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
    if("${taken}" STREQUAL name)
      set(owner "${name}")
    elseif(NOT "${taken_base}" STREQUAL "")
      set(owner "${taken_base}")
    else()
      string(REGEX REPLACE "_size$" "" owner "${taken_size}")
    endif()
    _dolvenix_embed_file_of_name("${owner}" owner_file)
    message(FATAL_ERROR "dolvenix_embed: ${target} already has an embedded ${name} or ${name}_size: give ${file} another NAME "
      "(${owner_file} has ${owner})")
  endif()
  if(NOT "${taken}" STREQUAL "")
    message(FATAL_ERROR "dolvenix_embed: NAME '${name}' for ${file} differs only in case from a NAME that ${target} "
      "already has, and their files would be one where file names ignore case: give it another NAME")
  endif()
  set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded} "${name}")
endfunction()

# The file whose array is <name>, for a refusal: as its call gave it, where
# the call waits for the end of this directory, or as an earlier end found
# it.
function(_dolvenix_embed_file_of_name name out)
  get_property(calls DIRECTORY PROPERTY DOLVENIX_EMBED_PENDING_CALLS)
  _dolvenix_embed_call_fields("${calls}" names files kinds)
  list(FIND names "${name}" index)
  set(record "")
  if(index GREATER -1)
    list(GET files ${index} file)
  else()
    get_property(record GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${name})
    list(GET record 2 file)
  endif()
  _dolvenix_embed_unescape_field("${file}" file)
  # A set's record holds its call's place.
  if(record MATCHES "^set;")
    list(GET record 3 set)
    set(file "the set ${set} (${file})")
  endif()
  set(${out} "${file}" PARENT_SCOPE)
endfunction()

# What a name that a set's call recorded is, from its record <owner>, for a refusal: the set, its call and its
# three names.
function(_dolvenix_embed_set_owner_words owner out)
  list(GET owner 1 owner_target)
  list(GET owner 2 owner_place)
  list(GET owner 3 owner_set)
  list(GET owner 5 owner_what)
  _dolvenix_embed_unescape_field("${owner_place}" owner_place)
  set(${out} "the ${owner_what} of the set ${owner_set} that dolvenix_embed_directory at "
    "${owner_place} gives ${owner_target} (${owner_set}, ${owner_set}_count and ${owner_set}_find)")
  string(CONCAT ${out} ${${out}})
  set(${out} "${${out}}" PARENT_SCOPE)
endfunction()

# The registry of the names of the whole program: each name that a call
# defines is a GLOBAL property, DOLVENIX_EMBED_SYMBOL_<name>, that holds its
# record: for a file's array and size, its role (array or size), target and
# file (a list field); for a set's table, count and look-up, `set`, its
# target, the call's place (a list field), the set, the hash of its
# contents (the folder and the scanner's arguments) and what the name is of
# the set. A NAME stands for one file in the whole build: two arrays of one
# name in one program are bound to one of them, without a word from the
# linker where libraries take part. Two calls that give one set the same
# contents may share its names, as one file under one NAME may be embedded
# in two targets: each target's copy is then the same, whichever of them a
# link binds to, and two of them in one link are a duplicate that the
# linker names.
#
# <command> (dolvenix_embed or dolvenix_embed_directory) of <target> claims
# the names of <name>: for a file, <input> is its path and <contents> its
# field; for a set, <input> is the call's place and <contents> what it
# holds. A name without a record is recorded; one recorded for the same
# file or set is shared; any other is refused, naming both calls. Most
# NAMEs of files are new, and the loop of _dolvenix_embed_file_rules
# records them at once, as this function would.
function(_dolvenix_embed_claim_names command target name input contents)
  if(command STREQUAL "dolvenix_embed")
    set(symbols "${name}" "${name}_size")
    set(roles array size)
    set(record "${target}" "${contents}")
  else()
    set(symbols "${name}" "${name}_count" "${name}_find")
    set(roles table count look-up)
    string(SHA256 contents "${contents}")
    _dolvenix_embed_escape_field("${input}" place_field)
    set(record "${target}" "${place_field}" "${name}" "${contents}")
  endif()
  foreach(symbol role IN ZIP_LISTS symbols roles)
    get_property(owner GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${symbol})
    if("${owner}" STREQUAL "")
      if(command STREQUAL "dolvenix_embed")
        set_property(GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${symbol} "${role}" ${record})
      else()
        set_property(GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${symbol} set ${record} "${role}")
      endif()
      continue()
    endif()
    list(GET owner 0 owner_role)
    list(GET owner 1 owner_target)
    list(GET owner 2 owner_input)
    if(owner_role STREQUAL "set")
      list(GET owner 3 owner_set)
      list(GET owner 4 owner_contents)
      if(command STREQUAL "dolvenix_embed_directory" AND owner_set STREQUAL name
          AND owner_contents STREQUAL contents)
        continue()
      endif()
      _dolvenix_embed_set_owner_words("${owner}" already)
      if(command STREQUAL "dolvenix_embed_directory" AND owner_set STREQUAL name)
        string(APPEND already ", from other files or options")
      endif()
    elseif(command STREQUAL "dolvenix_embed" AND owner_role STREQUAL role AND owner_input STREQUAL contents)
      continue()
    else()
      _dolvenix_embed_unescape_field("${owner_input}" owner_input)
      set(already "the array of ${owner_input} in ${owner_target}")
      if(owner_role STREQUAL "size")
        set(already "the size of ${already}")
      endif()
    endif()
    if(command STREQUAL "dolvenix_embed_directory")
      message(FATAL_ERROR "dolvenix_embed_directory: the set ${name} of ${target} (${input}) would define "
        "${symbol}, which is already ${already}: a set's NAME, like a file's, is an external name of "
        "the whole program, so give one of the two another NAME")
    elseif(owner_role STREQUAL "set")
      message(FATAL_ERROR "dolvenix_embed: ${symbol}, for ${input} in ${target}, is already "
        "${already}: a NAME is an external name of the whole program, so give the file or the "
        "set another NAME")
    else()
      message(FATAL_ERROR "dolvenix_embed: ${symbol}, for ${input} in ${target}, is already "
        "${already}: a NAME is an external name of the whole program, so give one of the two "
        "files another NAME")
    endif()
  endforeach()
endfunction()

# The names that an array cannot have, each in a GLOBAL property of the name
# in lower case, which holds the names of that lower case reserved and the
# reason of each, a name and its reason a pair of items: one look-up per
# call, however many names there are, which a name of no reserved name's
# lower case passes. Given from the least to the most telling reason, so
# that of a name with two the more telling one stays. A name reserved in any
# case, one that a file of any case would stand for where file names ignore
# case, is * (IN_ANY_CASE).
function(_dolvenix_embed_reserve reason)
  cmake_parse_arguments(PARSE_ARGV 1 reserve "IN_ANY_CASE" "" "")
  foreach(name IN LISTS reserve_UNPARSED_ARGUMENTS)
    string(REPLACE "@name@" "${name}" text "${reason}")
    string(TOLOWER "${name}" folded)
    if(reserve_IN_ANY_CASE)
      set(name "*")
    endif()
    get_property(reserved GLOBAL PROPERTY DOLVENIX_EMBED_RESERVED_${folded})
    list(FIND reserved "${name}" index)
    if(index GREATER -1)
      math(EXPR reason_index "${index} + 1")
      list(REMOVE_AT reserved ${index} ${reason_index})
    endif()
    list(APPEND reserved "${name}" "${text}")
    set_property(GLOBAL PROPERTY DOLVENIX_EMBED_RESERVED_${folded} "${reserved}")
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
_dolvenix_embed_reserve("would name the header dolvenix_embed.h, which every generated header includes"
  IN_ANY_CASE dolvenix_embed)
_dolvenix_embed_reserve("would name the header dolvenix_directory.h, which every set's header includes"
  IN_ANY_CASE dolvenix_directory)
