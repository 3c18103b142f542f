#!/usr/bin/env python3
"""What the configure of a project refuses, and why: each row is a piece of the consumer's
CMakeLists.txt (tests/embed_consumer, included through EMBED_CASE), configured against the
installed package, which must fail with a message that holds the row's text.

  python3 tests/embed_refusals.py [Class]

A row, one a line: (key, generator, CMake snippet, part of the expected message). The generator
is "any" where the refusal does not depend on it (the rows run with Ninja), or "Make" for Unix
Makefiles. The message is compared with blanks and line ends made one blank. In snippet and
message, @data@ and @consumer@ stand for the paths of the consumer's data directory and of the
consumer, @long@ for 250 x's. A snippet of several commands puts one a line (\n). A new row goes
into the table of its kind; a new kind of refusal is a new class with a table of its own.
"""
import os

import embed_support as es

GENERATORS = {"any": "Ninja", "Make": "Unix Makefiles"}
LONG = "x" * 250


class RefusalRows:
    """The test of a table of refusals, `rows`: one subTest for each, named by its key."""
    rows = ()

    def test_refused(self):
        consumer = es.copy_consumer(self.path("consumer"))
        data = os.path.join(consumer, "data")
        self.assertEqual(len({row[0] for row in self.rows}), len(self.rows), "a key used twice")
        for key, generator, snippet, message in self.rows:
            with self.subTest(key):
                self.assertIn(generator, GENERATORS, "the generator of row %s" % key)
                snippet = snippet.replace("@long@", LONG)
                message = message.replace("@data@", data).replace("@consumer@", consumer)
                case = self.path(key + ".cmake")
                with open(case, "w", encoding="utf-8") as f:
                    f.write(snippet + "\n")
                # One tree for each generator, kept from row to row as a user's would be.
                tree = self.path("build-" + generator)
                command = ["cmake", "-S", consumer, "-B", tree, "-G", GENERATORS[generator],
                           "-DCMAKE_PREFIX_PATH=" + es.PREFIX, "-DEMBED_CASE=" + case]
                text = es.fail(command, self.path(key + ".log"), "the configure of " + snippet)
                self.assertIn(es.one_blank(message), es.one_blank(text),
                              "%s: the configure of %r failed with another message"
                              % (key, snippet))


class NameRefusalTest(RefusalRows, es.EmbedTest):
    """Default NAMEs that would be reserved, and explicit NAMEs that cannot be."""
    rows = (
        ("default_leading_digit", "any", 'dolvenix_embed(c_reader "data/3d model.obj")', "dolvenix_embed: data/3d model.obj has no NAME by default: its name starts with a digit, and a C identifier cannot: give it a NAME"),
        ("default_not_ascii", "any", "dolvenix_embed(c_reader data/été.bin)", "the NAME that data/été.bin would have by default, '__t___bin', starts with an underscore"),
        ("default_too_long", "any", "dolvenix_embed(c_reader data/@long@.bin)", "is longer than the 247 characters that the names of its generated files leave: give it a NAME"),
        ("leading_digit", "any", "dolvenix_embed(c_reader data/empty NAME 3d)", "NAME '3d' for data/empty is not a C identifier (letters, digits and underscores, not starting with a digit): give it another NAME"),
        ("hyphen", "any", "dolvenix_embed(c_reader data/empty NAME a-b)", "NAME 'a-b' for data/empty is not a C identifier"),
        ("underscore_keyword", "any", "dolvenix_embed(c_reader data/empty NAME _Bool)", "NAME '_Bool' for data/empty starts with an underscore: such names are reserved to the compiler and its library: give it another NAME"),
        ("underscore_atomic", "any", "dolvenix_embed(c_reader data/empty NAME _Atomic)", "NAME '_Atomic' for data/empty starts with an underscore"),
        ("underscore_upper", "any", "dolvenix_embed(c_reader data/empty NAME _Upper)", "NAME '_Upper' for data/empty starts with an underscore"),
        ("double_underscore_start", "any", "dolvenix_embed(c_reader data/empty NAME __x)", "NAME '__x' for data/empty starts with an underscore"),
        ("underscore_lower", "any", "dolvenix_embed(c_reader data/empty NAME _lower)", "NAME '_lower' for data/empty starts with an underscore"),
        ("double_underscore", "any", "dolvenix_embed(c_reader data/empty NAME x__y)", "NAME 'x__y' for data/empty holds a double underscore: such names are reserved in C++"),
        ("trailing_underscore", "any", "dolvenix_embed(c_reader data/empty NAME x_)", "NAME 'x_' for data/empty ends with an underscore, and x__size would hold a double underscore, which C++ reserves"),
        ("keyword_new", "any", "dolvenix_embed(c_reader data/empty NAME new)", "NAME 'new' for data/empty is a keyword of C or C++: give it another NAME"),
        ("keyword_bool", "any", "dolvenix_embed(c_reader data/empty NAME bool)", "NAME 'bool' for data/empty is a keyword of C or C++"),
        ("keyword_nullptr", "any", "dolvenix_embed(c_reader data/empty NAME nullptr)", "NAME 'nullptr' for data/empty is a keyword of C or C++"),
        ("keyword_typeof", "any", "dolvenix_embed(c_reader data/empty NAME typeof)", "NAME 'typeof' for data/empty is a keyword of C or C++"),
        ("macro_null", "any", "dolvenix_embed(c_reader data/empty NAME NULL)", "NAME 'NULL' for data/empty is defined by <stddef.h>, which the header includes, or by the compiler"),
        ("type_size_t", "any", "dolvenix_embed(c_reader data/empty NAME size_t)", "NAME 'size_t' for data/empty is defined by <stddef.h>"),
        ("macro_offsetof", "any", "dolvenix_embed(c_reader data/empty NAME offsetof)", "NAME 'offsetof' for data/empty is defined by <stddef.h>"),
        ("compiler_macro", "any", "dolvenix_embed(c_reader data/empty NAME linux)", "NAME 'linux' for data/empty is defined by <stddef.h>, which the header includes, or by the compiler"),
        ("entry_point", "any", "dolvenix_embed(c_reader data/empty NAME main)", "NAME 'main' for data/empty is the program's entry point"),
        ("own_header", "any", "dolvenix_embed(c_reader data/empty NAME Dolvenix_Embed)", "NAME 'Dolvenix_Embed' for data/empty would name the header dolvenix_embed.h, which every generated header includes"),
        ("directory_header", "any", "dolvenix_embed(c_reader data/empty NAME Dolvenix_Directory)", "NAME 'Dolvenix_Directory' for data/empty would name the header dolvenix_directory.h, which every set's header includes"),
        ("namespace_std", "any", "dolvenix_embed(c_reader data/empty NAME std)", "NAME 'std' for data/empty is the namespace of the C++ library"),
        ("default_library_header", "any", "dolvenix_embed(c_reader data/string)", "the NAME that data/string would have by default, 'string', would name the header string.h, which is a header of the C library or POSIX: give it a NAME"),
        ("library_header", "any", "dolvenix_embed(c_reader data/empty NAME errno)", "NAME 'errno' for data/empty would name the header errno.h, which is a header of the C library or POSIX"),
        ("keyword_volatile", "any", "dolvenix_embed(c_reader data/empty NAME volatile)", "NAME 'volatile' for data/empty is a keyword of C or C++: give it another NAME"),
        ("library_function", "any", "dolvenix_embed(c_reader data/empty NAME printf)", "NAME 'printf' for data/empty is an external name of the C library, reserved in every program: give it another NAME"),
        ("default_library_function", "any", "dolvenix_embed(c_reader data/malloc)", "the NAME that data/malloc would have by default, 'malloc', is an external name of the C library, reserved in every program: give it a NAME"),
        ("library_object", "any", "dolvenix_embed(c_reader data/empty NAME stdout)", "NAME 'stdout' for data/empty is an external name of the C library"),
    )


class TargetNameRefusalTest(RefusalRows, es.EmbedTest):
    """One target: a NAME twice, or a name its files share where case is ignored."""
    rows = (
        ("name_twice", "any", "dolvenix_embed(c_reader data/empty NAME all_bytes_bin)", "c_reader already has an embedded all_bytes_bin or all_bytes_bin_size: give data/empty another NAME"),
        ("size_name_taken", "any", "dolvenix_embed(c_reader data/empty NAME nothing_size)", "c_reader already has an embedded nothing_size"),
        ("default_name_twice", "any", "dolvenix_embed(c_reader data/small/icon-1.png)\ndolvenix_embed(c_reader data/large/icon-1.png)", "c_reader already has an embedded icon_1_png or icon_1_png_size: give data/large/icon-1.png another NAME (data/small/icon-1.png has icon_1_png)"),
        ("case_ignored", "any", "dolvenix_embed(c_reader data/empty NAME All_Bytes_Bin)", "NAME 'All_Bytes_Bin' for data/empty differs only in case from a NAME that c_reader already has, and their files would be one where file names ignore case: give it another NAME"),
    )


class TargetKindRefusalTest(RefusalRows, es.EmbedTest):
    """Targets that compile nothing of this build into themselves."""
    rows = (
        ("interface", "any", "add_library(headers_only INTERFACE)\ndolvenix_embed(headers_only data/empty)", "dolvenix_embed: headers_only is an INTERFACE library, which compiles no sources: embed the file into a target that does"),
        ("alias", "any", "add_executable(reader_alias ALIAS c_reader)\ndolvenix_embed(reader_alias data/empty)", "dolvenix_embed: reader_alias is an ALIAS of c_reader: give c_reader itself"),
        ("imported", "any", "add_library(prebuilt STATIC IMPORTED)\ndolvenix_embed(prebuilt data/empty)", "dolvenix_embed: prebuilt is an IMPORTED target, built outside this build: embed the file into a target that this build compiles"),
        ("custom", "any", "add_custom_target(custom_step)\ndolvenix_embed(custom_step data/empty)", "dolvenix_embed: custom_step is a custom target, which compiles no sources: embed the file into a target that does"),
    )


class ProgramNameRefusalTest(RefusalRows, es.EmbedTest):
    """The whole program: another file under a NAME taken, in any target or directory."""
    rows = (
        ("other_target", "any", "dolvenix_embed(cxx_reader data/empty NAME all_bytes_bin)", "dolvenix_embed: all_bytes_bin, for @data@/empty in cxx_reader, is already the array of @data@/all_bytes.bin in c_reader: a NAME is an external name of the whole program, so give one of the two files another NAME"),
        ("other_target_size", "any", "dolvenix_embed(c_reader data/empty NAME every_byte_size)", "every_byte_size, for @data@/empty in c_reader, is already the size of the array of @data@/all_bytes.bin in cxx_reader"),
        ("linked_library", "any", "add_library(library STATIC)\ndolvenix_embed(library elsewhere/data/all_bytes.bin)\ntarget_link_libraries(c_reader PRIVATE library)", "all_bytes_bin, for @consumer@/elsewhere/data/all_bytes.bin in library, is already the array of @data@/all_bytes.bin in c_reader"),
        ("other_target_large", "any", "dolvenix_embed(cxx_reader data/empty NAME large_bytes LARGE)", "large_bytes, for @data@/empty in cxx_reader, is already the array of @data@/all_bytes.bin in c_reader"),
        ("other_directory", "any", "add_subdirectory(elsewhere)", "all_bytes_bin, for @data@/all_bytes.bin in c_reader, is already the array of @consumer@/elsewhere/data/all_bytes.bin in elsewhere"),
    )


class FileNameRefusalTest(RefusalRows, es.EmbedTest):
    """File names that a build tool cannot follow."""
    rows = (
        ("backslash", "any", "dolvenix_embed(c_reader [==[data/back\\slash.bin]==] NAME back)", "cannot embed data/back\\slash.bin: CMake takes the backslash in its name for a directory separator; rename the file"),
        ("backslash_first", "any", "dolvenix_embed(c_reader [==[\\lead.bin]==] NAME lead)", "cannot embed \\lead.bin: CMake takes the backslash in its name for a directory separator; rename the file"),
        ("control_character", "any", 'string(ASCII 10 newline)\ndolvenix_embed(c_reader "data/new${newline}line" NAME newline)', "cannot embed @data@/new?line: it holds a control character, which no build file can hold; rename the file"),
        ("bar_ninja", "any", "dolvenix_embed(c_reader [==[data/a|b.bin]==] NAME bar)", "cannot embed @data@/a|b.bin: neither a rule of Ninja nor one of a Makefile can hold a | in a name; rename the file"),
        ("bar_make", "Make", "dolvenix_embed(c_reader [==[data/a|b.bin]==] NAME bar)", "cannot embed @data@/a|b.bin: neither a rule of Ninja nor one of a Makefile can hold a | in a name"),
        ("semicolon_make", "Make", "dolvenix_embed(c_reader [==[data/a;b.bin]==] NAME semicolon)", "cannot embed @data@/a;b.bin: a rule of a Makefile cannot hold a colon or a semicolon in a name (Ninja's can); rename the file"),
        ("colon_make", "Make", "dolvenix_embed(c_reader data/a:b.bin NAME colon)", "cannot embed @data@/a:b.bin: a rule of a Makefile cannot hold a colon or a semicolon in a name (Ninja's can); rename the file"),
    )


class OptionRefusalTest(RefusalRows, es.EmbedTest):
    """Options without their value or with a bad one: ALIGN takes a power of two up to 4096,
    CONST, LARGE and TEXT take none, LARGE and TEXT are not given together, and a misspelt one
    is named."""
    rows = (
        ("align_zero", "any", "dolvenix_embed(c_reader data/empty NAME refused ALIGN 0)", "ALIGN 0 for data/empty is not a power of two"),
        ("align_three", "any", "dolvenix_embed(c_reader data/empty NAME refused ALIGN 3)", "ALIGN 3 for data/empty is not a power of two"),
        ("align_leading_zero", "any", "dolvenix_embed(c_reader data/empty NAME refused ALIGN 016)", "ALIGN 016 for data/empty is not a power of two"),
        ("align_negative", "any", "dolvenix_embed(c_reader data/empty NAME refused ALIGN -4)", "ALIGN -4 for data/empty is not a power of two"),
        ("align_word", "any", "dolvenix_embed(c_reader data/empty NAME refused ALIGN page)", "ALIGN page for data/empty is not a power of two"),
        ("align_no_value", "any", "dolvenix_embed(c_reader data/empty NAME refused ALIGN)", "ALIGN for data/empty needs a value"),
        ("align_then_keyword", "any", "dolvenix_embed(c_reader data/empty NAME refused ALIGN CONST)", "ALIGN for data/empty needs a value"),
        ("align_past_largest", "any", "dolvenix_embed(c_reader data/empty NAME refused ALIGN 8192)", "ALIGN 8192 for data/empty is past the largest, 4096"),
        ("const_with_value", "any", "dolvenix_embed(c_reader data/empty NAME refused CONST yes)", "unknown argument yes for data/empty: usage: dolvenix_embed(<target> <file> [NAME <identifier>] [CONST] [ALIGN <bytes>] [LARGE | TEXT])"),
        ("large_and_text", "any", "dolvenix_embed(c_reader data/empty NAME refused TEXT CONST LARGE)", "dolvenix_embed: LARGE and TEXT for data/empty ask for the assembler and for the tool's text: give one of them"),
        ("large_misspelt", "any", "dolvenix_embed(c_reader data/empty NAME refused LARGEE)", "unknown argument LARGEE for data/empty: usage:"),
        ("misspelt", "any", "dolvenix_embed(c_reader data/empty CONSTT)", "dolvenix_embed: unknown argument CONSTT for data/empty: usage: dolvenix_embed(<target> <file> [NAME <identifier>] [CONST] [ALIGN <bytes>] [LARGE | TEXT])"),
        ("several_misspelt", "any", "dolvenix_embed(c_reader data/empty NAME unknown ALIGN 4 LARGEE ALIGNN)", "dolvenix_embed: unknown arguments LARGEE ALIGNN for data/empty: usage:"),
        ("name_given_twice", "any", "dolvenix_embed(c_reader data/empty NAME one NAME two)", "dolvenix_embed: NAME is given twice for data/empty: give it once"),
        ("align_given_twice", "any", "dolvenix_embed(c_reader data/empty NAME twice ALIGN 4 CONST ALIGN 8)", "dolvenix_embed: ALIGN is given twice for data/empty: give it once"),
        ("tool_is_a_directory", "any", 'set(DOLVENIX_EXECUTABLE "${CMAKE_CURRENT_SOURCE_DIR}/data")\ndolvenix_embed(c_reader data/empty NAME directory_tool)', "dolvenix_embed: DOLVENIX_EXECUTABLE is '@data@', which is not a program"),
        ("generator_is_a_directory", "any", 'set(DOLVENIX_EMBED_EXECUTABLE "${CMAKE_CURRENT_SOURCE_DIR}/data")\ndolvenix_embed(c_reader data/empty NAME directory_generator)', "dolvenix_embed: '@data@' is not a program: set DOLVENIX_EMBED_EXECUTABLE to a dolvenix-embed for this build machine"),
    )


if __name__ == "__main__":
    es.main()
