# The names that dolvenix_embed refuses for an array, with the reason of
# each, read by _dolvenix_embed_check_name (dolvenix_embed.cmake). A name
# added here changes no build step, which does not read this file.
include_guard(GLOBAL)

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

# The names reserved in any case: one a file of any case would stand for,
# where file names ignore case. Each is a GLOBAL property of the name in
# lower case.
function(_dolvenix_embed_reserve_in_any_case reason)
  foreach(name IN LISTS ARGN)
    string(TOLOWER "${name}" folded)
    set_property(GLOBAL PROPERTY DOLVENIX_EMBED_RESERVED_IN_ANY_CASE_${folded} "${reason}")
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
_dolvenix_embed_reserve_in_any_case("would name the header dolvenix_embed.h, which every generated header includes"
  dolvenix_embed)
_dolvenix_embed_reserve_in_any_case("would name the header dolvenix_directory.h, which every set's header includes"
  dolvenix_directory)
