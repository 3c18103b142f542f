#!/usr/bin/env python3
"""The names dolvenix_embed refuses, checked whole, and the boundary values it accepts.

The lists below are this test's own, written from the languages' and the C library's
references, not taken from cmake/dolvenix_embed.cmake: every keyword of C (to C23) and C++ (to
C++20), every header of the C library and of POSIX that "NAME.h" would shadow, and every external
name of the C library (C17, clause 7). One `cmake -P` run asks the NAME check about all of them.
Then the boundary values, built for real against the installed package, with Ninja and Make:
the longest NAME, ALIGN 1 and CONST given twice; one character more is refused by the rule.

    DOLVENIX_SOURCE_DIR=. DOLVENIX_PREFIX=build/test-install python3 tests/embed_names.py
"""
import os

import embed_support as es

MODULE = os.path.realpath(os.path.join(es.SOURCE_DIR, "cmake", "dolvenix_embed.cmake"))

C_KEYWORDS = """auto break case char const continue default do double else enum extern float for goto if
inline int long register restrict return short signed sizeof static struct switch typedef union
unsigned void volatile while alignas alignof bool constexpr false nullptr static_assert thread_local
true typeof typeof_unqual""".split()
CXX_KEYWORDS = """alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
char16_t char32_t class compl concept const consteval constexpr constinit const_cast continue
co_await co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast requires return short
signed sizeof static static_assert static_cast struct switch template this thread_local throw true
try typedef typeid typename union unsigned using virtual void volatile wchar_t while xor
xor_eq""".split()
# What <stddef.h> gives, which the generated header includes, and the GNU modes' own macros.
DEFINED = "NULL offsetof size_t ptrdiff_t wchar_t max_align_t nullptr_t unreachable linux unix i386".split()
C_HEADERS = """assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal
stdalign stdarg stdatomic stdbit stdbool stdckdint stddef stdint stdio stdlib stdnoreturn string
tgmath threads time uchar wchar wctype""".split()
# The headers POSIX names at the top of the include path (those in sys/, arpa/ and net*/ are not
# NAME.h).
POSIX_HEADERS = """aio cpio dirent dlfcn fcntl fmtmsg fnmatch ftw glob grp iconv langinfo libgen
monetary mqueue ndbm netdb nl_types poll pthread pwd regex sched search semaphore spawn strings
stropts syslog tar termios trace ulimit unistd utime utmpx wordexp""".split()


def _with_float_forms(names):
    """C17 gives most functions of <math.h> and <complex.h> three times: double, f and l."""
    return [name + suffix for name in names.split() for suffix in ("", "f", "l")]


# The external names of C17's library clauses, header by header: functions, and the objects and
# generic functions that may be external. Macros that are only macros (assert, va_start, isnan,
# the type-generic <tgmath.h>) are not external names and are left out.
C_LIBRARY = {
    "complex.h": _with_float_forms("""cacos casin catan ccos csin ctan cacosh casinh catanh ccosh
        csinh ctanh cexp clog cabs cpow csqrt carg cimag conj cproj creal"""),
    "ctype.h": """isalnum isalpha isblank iscntrl isdigit isgraph islower isprint ispunct isspace
        isupper isxdigit tolower toupper""".split(),
    "errno.h": ["errno"],
    "fenv.h": """feclearexcept fegetexceptflag feraiseexcept fesetexceptflag fetestexcept
        fegetround fesetround fegetenv feholdexcept fesetenv feupdateenv""".split(),
    "inttypes.h": "imaxabs imaxdiv strtoimax strtoumax wcstoimax wcstoumax".split(),
    "locale.h": ["setlocale", "localeconv"],
    "math.h": _with_float_forms("""acos asin atan atan2 cos sin tan acosh asinh atanh cosh sinh
        tanh exp exp2 expm1 frexp ilogb ldexp log log10 log1p log2 logb modf scalbn scalbln cbrt
        fabs hypot pow sqrt erf erfc lgamma tgamma ceil floor nearbyint rint lrint llrint round
        lround llround trunc fmod remainder remquo copysign nan nextafter nexttoward fdim fmax
        fmin fma"""),
    "setjmp.h": ["setjmp", "longjmp"],
    "signal.h": ["signal", "raise"],
    "stdarg.h": ["va_copy", "va_end"],
    "stdatomic.h": ["atomic_init", "atomic_thread_fence", "atomic_signal_fence", "atomic_is_lock_free",
                    "atomic_flag_test_and_set", "atomic_flag_test_and_set_explicit",
                    "atomic_flag_clear", "atomic_flag_clear_explicit"]
                   + [f"atomic_{operation}{explicit}"
                      for operation in ("store", "load", "exchange", "compare_exchange_strong",
                                        "compare_exchange_weak", "fetch_add", "fetch_sub",
                                        "fetch_or", "fetch_xor", "fetch_and")
                      for explicit in ("", "_explicit")],
    "stdio.h": """remove rename tmpfile tmpnam fclose fflush fopen freopen setbuf setvbuf fprintf
        fscanf printf scanf snprintf sprintf sscanf vfprintf vfscanf vprintf vscanf vsnprintf
        vsprintf vsscanf fgetc fgets fputc fputs getc getchar putc putchar puts ungetc fread
        fwrite fgetpos fseek fsetpos ftell rewind clearerr feof ferror perror stdin stdout
        stderr""".split(),
    "stdlib.h": """atof atoi atol atoll strtod strtof strtold strtol strtoll strtoul strtoull rand
        srand aligned_alloc calloc free malloc realloc abort atexit at_quick_exit exit getenv
        quick_exit system bsearch qsort abs labs llabs div ldiv lldiv mblen mbtowc wctomb
        mbstowcs wcstombs""".split(),
    "string.h": """memcpy memmove strcpy strncpy strcat strncat memcmp strcmp strcoll strncmp
        strxfrm memchr strchr strcspn strpbrk strrchr strspn strstr strtok memset strerror
        strlen""".split(),
    "threads.h": ["call_once"]
                 + ["cnd_" + f for f in "broadcast destroy init signal timedwait wait".split()]
                 + ["mtx_" + f for f in "destroy init lock timedlock trylock unlock".split()]
                 + ["thrd_" + f for f in "create current detach equal exit join sleep yield".split()]
                 + ["tss_" + f for f in "create delete get set".split()],
    "time.h": """clock difftime mktime time timespec_get asctime ctime gmtime localtime
        strftime""".split(),
    "uchar.h": ["mbrtoc16", "c16rtomb", "mbrtoc32", "c32rtomb"],
    "wchar.h": """fwprintf fwscanf swprintf swscanf vfwprintf vfwscanf vswprintf vswscanf vwprintf
        vwscanf wprintf wscanf fgetwc fgetws fputwc fputws fwide getwc getwchar putwc putwchar
        ungetwc wcstod wcstof wcstold wcstol wcstoll wcstoul wcstoull wcscpy wcsncpy wmemcpy
        wmemmove wcscat wcsncat wcscmp wcscoll wcsncmp wcsxfrm wmemcmp wcschr wcscspn wcspbrk
        wcsrchr wcsspn wcsstr wcstok wmemchr wcslen wmemset wcsftime btowc wctob mbsinit mbrlen
        mbrtowc wcrtomb mbsrtowcs wcsrtombs""".split(),
    "wctype.h": """iswalnum iswalpha iswblank iswcntrl iswdigit iswgraph iswlower iswprint
        iswpunct iswspace iswupper iswxdigit iswctype wctype towlower towupper towctrans
        wctrans""".split(),
}

KEYWORD = "is a keyword of C or C++"
DEFINED_REASON = "is defined by <stddef.h>, which the header includes, or by the compiler"
LIBRARY = "is an external name of the C library, reserved in every program"
LONGEST = 247  # 255 bytes a file name, less ".inc.tmp", the longest file made from a NAME


def header_reason(name):
    return f"would name the header {name}.h, which is a header of the C library or POSIX"


def expected_refusals():
    """Every listed name with the reason it is refused for: of a name with two reasons, the more
    telling one (a keyword before what <stddef.h> defines, a header before a library name)."""
    expected = {}
    for reason, names in [(LIBRARY, [n for names in C_LIBRARY.values() for n in names]),
                          (None, C_HEADERS + POSIX_HEADERS),
                          (DEFINED_REASON, DEFINED),
                          (KEYWORD, C_KEYWORDS + CXX_KEYWORDS)]:
        for name in names:
            expected[name] = reason or header_reason(name)
    expected["main"] = "is the program's entry point"
    expected["std"] = "is the namespace of the C++ library"
    for name in ["dolvenix_embed", "Dolvenix_Embed", "DOLVENIX_EMBED"]:
        expected[name] = "would name the header dolvenix_embed.h, which every generated header includes"
    for name in ["dolvenix_directory", "Dolvenix_Directory", "DOLVENIX_DIRECTORY"]:
        expected[name] = "would name the header dolvenix_directory.h, which every set's header includes"
    return expected


# Names next to the refused ones that are fine: C tells case apart, and a suffix makes a new name.
ACCEPTED = ["Printf", "printf2", "print", "logo", "volatile_data", "time_h", "stdio_h", "Main",
            "std2", "NULLABLE", "exit_screen", "strings_table", "dolvenix_embedded", "dolvenix_directory_x", "x",
            "a_b_c", "x" * LONGEST]
IDENTIFIER_RULES = {
    "3d": "is not a C identifier (letters, digits and underscores, not starting with a digit)",
    "a-b": "is not a C identifier",
    "": "is not a C identifier",
    "_x": "starts with an underscore",
    "__": "starts with an underscore",
    "a__b": "holds a double underscore",
    "a_": "ends with an underscore, and a__size would hold a double underscore",
    "x" * (LONGEST + 1): f"is longer than the {LONGEST} characters that the names of its generated files leave",
}

CHECK_SCRIPT = """\
include("${MODULE}")
file(STRINGS "${NAMES}" names)
set(answers "")
foreach(name IN LISTS names)
  if(name STREQUAL "<empty>")
    set(name "")
  endif()
  _dolvenix_embed_check_name("${name}" problem)
  string(APPEND answers "${problem}\\n")
endforeach()
file(WRITE "${ANSWERS}" "${answers}")
"""


class NameCheckTest(es.EmbedTest):
    """The NAME check itself, over every name of the lists at once."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        names = list(expected_refusals()) + ACCEPTED + list(IDENTIFIER_RULES)
        names_file = os.path.join(cls.scratch, "names")
        with open(names_file, "w") as f:
            f.write("".join((name or "<empty>") + "\n" for name in names))
        script = os.path.join(cls.scratch, "check.cmake")
        with open(script, "w") as f:
            f.write(CHECK_SCRIPT)
        answers_file = os.path.join(cls.scratch, "answers")
        es.succeed(["cmake", f"-DMODULE={MODULE}", f"-DNAMES={names_file}", f"-DANSWERS={answers_file}",
                    "-P", script], answers_file + ".log", "the NAME check")
        with open(answers_file) as f:
            cls.answers = dict(zip(names, f.read().split("\n")))

    def test_every_listed_name_is_refused_for_its_reason(self):
        for name, reason in expected_refusals().items():
            with self.subTest(name=name):
                self.assertEqual(self.answers[name], reason)

    def test_names_beside_them_are_accepted(self):
        for name in ACCEPTED:
            with self.subTest(name=name[:20]):
                self.assertEqual(self.answers[name], "")

    def test_identifier_rules(self):
        for name, reason in IDENTIFIER_RULES.items():
            with self.subTest(name=name[:20]):
                self.assertTrue(self.answers[name].startswith(reason),
                                f"{name[:20]!r}: {self.answers[name]!r} does not start with {reason!r}")

    def test_including_the_file_from_a_script_runs_no_step(self):
        # The file's own cmake -P step would write a part's files and run the tool: included, it
        # must only define.
        script = os.path.join(self.scratch, "include_only.cmake")
        with open(script, "w") as f:
            f.write(f'include("{MODULE}")\nmessage("defined only")\n')
        text = es.succeed(["cmake", "-DDOLVENIX_EMBED_PART=" + os.path.join(self.scratch, "no-part"),
                           "-P", script], script + ".log", "including the file")
        self.assertIn("defined only", text)


class BoundaryBuildTest(es.EmbedTest):
    """The values at the edge of what is accepted configure and build, and one past is refused."""

    def test_longest_name_align_1_and_const_twice_build(self):
        name = "n" * LONGEST
        data = bytes(range(256)) + b"\x00tail"
        calls = f"dolvenix_embed(program data/bytes.bin NAME {name} ALIGN 1 CONST CONST)\n"
        main_c = (f'#include <stdio.h>\n#include "{name}.h"\n'
                  "int main(void)\n{\n    size_t i;\n"
                  f"    for (i = 0; i <= {name}_size; ++i)\n"
                  f'        printf("%02x", (unsigned char){name}[i]);\n'
                  '    printf("\\n");\n    return 0;\n}\n')
        for generator, cmake_generator in es.GENERATORS.items():
            with self.subTest(generator=generator):
                root = self.path("longest-" + generator)
                es.write_project(root, calls, main_c, {"bytes.bin": data})
                build = root + "-build"
                es.configure(root, build, cmake_generator, cc=None, flags=None,
                             options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX])
                es.build(build)
                program = os.path.join(build, "program")
                printed = es.program_output([program], program + ".err", program)
                self.assertEqual(printed, [(data + b"\0").hex()])

    def test_one_character_more_is_refused_by_the_rule(self):
        root = self.path("longer")
        name = "n" * (LONGEST + 1)
        es.write_project(root, f"dolvenix_embed(program data/bytes.bin NAME {name})\n",
                         "int main(void) { return 0; }\n", {"bytes.bin": b"x"})
        build = root + "-build"
        message = es.one_blank(es.fail(es.configure_command(root, build, cc=None, flags=None,
                                                            options=["-DCMAKE_PREFIX_PATH=" + es.PREFIX]),
                                       build + ".configure.log", "the configure of a NAME too long"))
        self.assertIn(f"NAME '{name}' for data/bytes.bin is longer than the {LONGEST} characters that the names "
                      "of its generated files leave: give it another NAME", message)


if __name__ == "__main__":
    es.main()
